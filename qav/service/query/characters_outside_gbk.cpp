/*
 * Walks a UTF-8 query one character at a time and returns a JSON refusal for the first character
 * that GBK cannot hold. Each valid sequence is decoded to its code point and checked against the
 * UCS-2-to-GBK table. Broken bytes are stepped over but still counted, so the reported position
 * stays aligned with the characters as written.
 */
#include "qav/service/query/characters_outside_gbk.h"

#include <cstdint>
#include <cstdio>

#include "common/text/cp936_tables.h"
#include "common/text/utf8_check.h"
#include "qav/service/query/json_string.h"

namespace qav {

namespace {

// The code point of a valid UTF-8 sequence of size bytes.
uint32_t CodePoint(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    if (sequence.size() == 1) return lead;
    // The lead byte keeps its low 7-n bits for an n-byte sequence, and each later byte adds 6
    // bits; for E4 B8 AD, 0x4 becomes 0x138 and then 0x4E2D.
    uint32_t code = lead & (0x7F >> sequence.size());
    for (size_t i = 1; i < sequence.size(); ++i) code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    return code;
}

// ASCII is GBK's own; the conversion table holds every other character GBK
// has a form for, exactly or by a look-alike.
bool HasGbkForm(uint32_t code) { return code < 0x80 || (code <= 0xFFFF && qz::g_ucs2gbk[code] != 0); }

}  // namespace

std::string RefuseCharactersOutsideGbk(std::string_view utf8Query) {
    size_t position = 0;
    for (size_t at = 0; at < utf8Query.size();) {
        // A negative size marks broken bytes, which are stepped over without decoding; they still
        // advance position, so later characters keep their place.
        const int size = qz::Utf8SequenceAt(utf8Query, at);
        ++position;
        if (size < 0) {
            at += static_cast<size_t>(-size);
            continue;
        }
        const std::string_view character = utf8Query.substr(at, static_cast<size_t>(size));
        const uint32_t code = CodePoint(character);
        at += static_cast<size_t>(size);
        if (HasGbkForm(code)) continue;
        char codeName[16];
        // Code points above 0xFFFF print with more than four hex digits, which still fit the 16
        // bytes.
        std::snprintf(codeName, sizeof codeName, "U+%04X", static_cast<unsigned>(code));
        std::string refusal = "{\"error\":";
        AppendJsonString(refusal, "the query holds the character \"" + std::string(character) + "\" (" + codeName +
                                      ") at character " + std::to_string(position) +
                                      ", which GBK, the code page of the corpus, cannot hold; it is not run");
        refusal += ",\"position\":" + std::to_string(position) + "}";
        return refusal;
    }
    return {};
}

}  // namespace qav
