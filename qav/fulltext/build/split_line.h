// Word splitting of the full-text input: "word/tag" tokens separated by
// blanks, tabs or line feeds, and the "key=value;..." items of a document's
// information line.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qav/index/base/config.h"

namespace qav::bm {

// Words of a text line. A token's word is the text before its last "/" (the
// whole token when it has none), cut to 2,047 bytes. A token is skipped when
// its word is empty, is a number (only "0123456789." bytes) while dropNumbers
// is on, or when its tag or word is in a stop set.
std::vector<std::string> SplitLine(std::string_view text, const StrSet& stopWords, const StrSet& stopTags,
                                   bool dropNumbers);

// 0 when text holds only the bytes "0123456789." (the empty text too), -1
// otherwise: the numbers "DelNumber" drops.
int IsNum(std::string_view text);

// Replaces info by the "key=value" items of text, separated by ";" (split at
// the first "="; items without "=" are ignored, a repeated key keeps its last
// value). False when text holds no item at all.
bool GetLineInfo(std::string_view text, std::map<std::string, std::string>& info);

// Bytes of a text that SplitLineEx looks at, its end included.
constexpr size_t kSplitLineExBytes = 102400;
// The number after the first occurrence of pattern in the first 102,399
// bytes of text (atoll of the text after the occurrence's first byte) into
// number, the text before it into name; false, both untouched, when the
// pattern does not occur there.
bool SplitLineEx(std::string_view text, std::string_view pattern, std::string* name, int64_t* number);
// True when b agrees with a byte by byte up to and including a's first
// blank (all of a, when it has none).
bool IsSameWord(std::string_view a, std::string_view b);

}  // namespace qav::bm
