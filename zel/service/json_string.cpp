/*
 * Writes text as a quoted JSON string straight into an answer: runs of plain ASCII are copied in
 * one append, single bytes below 0x80 go through an escape switch, and bytes from 0x80 on are
 * checked as UTF-8 sequences, copied whole or replaced.
 */
#include "zel/service/json_string.h"

#include <cstdint>

#include "common/text/utf8_check.h"

namespace zel {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

void AppendEscaped(std::string& out, uint8_t c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '\b': out += "\\b"; return;
        case '\t': out += "\\t"; return;
        case '\n': out += "\\n"; return;
        case '\f': out += "\\f"; return;
        case '\r': out += "\\r"; return;
        default: break;
    }
    out += "\\u00";
    out += kHex[c >> 4];
    out += kHex[c & 0xF];
}

}  // namespace

void AppendJsonString(std::string& out, std::string_view text) {
    out += '"';
    size_t plain = 0;  // where the run of bytes copied as they are began
    size_t at = 0;
    while (at < text.size()) {
        const uint8_t c = static_cast<uint8_t>(text[at]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            ++at;
            continue;
        }
        // The pending plain run is flushed before the escape or sequence is written, so the output
        // keeps the input's order.
        out.append(text, plain, at - plain);
        if (c < 0x80) {
            AppendEscaped(out, c);
            ++at;
        } else {
            const int length = qz::Utf8SequenceAt(text, at);
            if (length > 0) {
                out.append(text, at, static_cast<size_t>(length));
                at += static_cast<size_t>(length);
            } else {
                out += kReplacement;
                // A negative length counts the ill-formed bytes that this one U+FFFD stands for.
                at += static_cast<size_t>(-length);
            }
        }
        plain = at;
    }
    out.append(text, plain, at - plain);
    out += '"';
}

}  // namespace zel
