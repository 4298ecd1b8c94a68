/*
 * Copies the GBK JSON text one character at a time and adds one backslash after each two-byte
 * character ending in 0x5C, so a parser that reads bytes sees the escape "\\" rather than an
 * escape of the next byte.
 */
#include "common/text/gbk_json.h"

#include "common/text/gbk_char.h"

namespace qz {

std::string EscapeGbkTrailBackslashes(std::string_view gbkJson, DoubledTrails doubled) {
    std::string text;
    text.reserve(gbkJson.size() + gbkJson.size() / 16);
    for (size_t at = 0; at < gbkJson.size();) {
        const size_t step = GbkCharLen(gbkJson.data() + at, gbkJson.size() - at);
        text.append(gbkJson, at, step);
        at += step;
        if (step != 2 || text.back() != '\\') continue;
        // Under kKeep, D5 5C 5C 22 comes out unchanged rather than as D5 5C 5C 5C 22: the
        // backslash already there is skipped, and one is added in its place.
        if (doubled == DoubledTrails::kKeep && at < gbkJson.size() && gbkJson[at] == '\\') {
            ++at;  // the hand-written double stands
        }
        text += '\\';
    }
    return text;
}

}  // namespace qz
