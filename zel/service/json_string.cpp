#include "zel/service/json_string.h"

#include <cstdint>

namespace zel {
namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The byte range the second byte of a sequence led by lead must lie in
// (later bytes are always 0x80-0xBF), and the sequence's length; 0 for a
// byte that begins none.
struct Lead {
    uint8_t low, high;
    int length;
};

Lead LeadOf(uint8_t lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {0x80, 0xBF, 2};
    if (lead == 0xE0) return {0xA0, 0xBF, 3};
    if (lead == 0xED) return {0x80, 0x9F, 3};
    if (lead >= 0xE1 && lead <= 0xEF) return {0x80, 0xBF, 3};
    if (lead == 0xF0) return {0x90, 0xBF, 4};
    if (lead >= 0xF1 && lead <= 0xF3) return {0x80, 0xBF, 4};
    if (lead == 0xF4) return {0x80, 0x8F, 4};
    return {0, 0, 0};
}

// The length of the well-formed sequence text[at..] begins with; otherwise
// -n, n the bytes that belong to the broken sequence (at least 1).
int SequenceAt(std::string_view text, size_t at) {
    const Lead lead = LeadOf(static_cast<uint8_t>(text[at]));
    if (lead.length == 0) return -1;
    for (int k = 1; k < lead.length; ++k) {
        if (at + static_cast<size_t>(k) >= text.size()) return -k;
        const uint8_t byte = static_cast<uint8_t>(text[at + static_cast<size_t>(k)]);
        const uint8_t low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
        if (byte < low || byte > high) return -k;
    }
    return lead.length;
}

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
        out.append(text, plain, at - plain);
        if (c < 0x80) {
            AppendEscaped(out, c);
            ++at;
        } else {
            const int length = SequenceAt(text, at);
            if (length > 0) {
                out.append(text, at, static_cast<size_t>(length));
                at += static_cast<size_t>(length);
            } else {
                out += kReplacement;
                at += static_cast<size_t>(-length);
            }
        }
        plain = at;
    }
    out.append(text, plain, at - plain);
    out += '"';
}

}  // namespace zel
