// The JSON objects of the configuration file and of the start-up entries,
// written in GBK by hand.
#pragma once

#include <cjson/cJSON.h>

#include <memory>

namespace zel {

using ConfigJson = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The parsed object of a GBK JSON text; null when text is null or does not
// parse. A name whose last character ends in the byte 0x5C (誠, 謀) reads as
// that character, not as an escape of what follows it, and the doubled
// backslash older files had to write after such a character still stands.
ConfigJson ParseConfigJson(const char* text);

}  // namespace zel
