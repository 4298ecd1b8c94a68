// The UTF-8 form of a GBK text as one string: what the system prints or
// answers names its texts (units, words, document names) in UTF-8.
#pragma once

#include <string>

namespace qz {

// A byte or pair without a character becomes a blank.
std::string Utf8OfGbk(const std::string& gbk);

}  // namespace qz
