/*
 * Rewrites the text with qz::EscapeGbkTrailBackslashes and parses the result by length; a null
 * text gives an empty pointer that still carries cJSON_Delete.
 */
#include "zel/service/config_json.h"

#include <string>

#include "common/text/gbk_json.h"

namespace zel {

ConfigJson ParseConfigJson(const char* text) {
    if (!text) return ConfigJson(nullptr, &cJSON_Delete);
    const std::string json = qz::EscapeGbkTrailBackslashes(text, qz::DoubledTrails::kKeep);
    return ConfigJson(cJSON_ParseWithLength(json.data(), json.size()), &cJSON_Delete);
}

}  // namespace zel
