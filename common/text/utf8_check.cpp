#include "common/text/utf8_check.h"

#include <cstdint>

#include "common/text/byte_words.h"

namespace qz {

namespace {

// Length of the valid sequence at text[at], 0 when none starts there.
size_t SequenceLength(std::string_view text, size_t at) {
    const int length = Utf8SequenceAt(text, at);
    return length > 0 ? static_cast<size_t>(length) : 0;
}

}  // namespace

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes) return text.size();
    size_t end = maxBytes;
    while (end > 0 && IsUtf8ContinuationByte(text[end])) --end;
    return end;
}

int Utf8SequenceAt(std::string_view text, size_t at) {
    const uint8_t lead = static_cast<uint8_t>(text[at]);
    if (lead < 0x80) return 1;
    int length = 0;
    uint8_t low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    } else {
        return -1;
    }
    for (int k = 1; k < length; ++k) {
        const size_t i = at + static_cast<size_t>(k);
        if (i >= text.size()) return -k;
        const uint8_t byte = static_cast<uint8_t>(text[i]);
        if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return -k;
    }
    return length;
}

bool IsValidUtf8(std::string_view text) {
    const char* const data = text.data();
    const size_t size = text.size();
    for (size_t at = 0; at < size;) {
        // Answers are mostly ASCII: eight bytes without a high bit are eight
        // sequences.
        if (at + 8 <= size && !words::HasHighByte(words::Load(data + at))) {
            at += 8;
            continue;
        }
        const uint8_t lead = static_cast<uint8_t>(data[at]);
        if (lead < 0x80) {
            ++at;
            continue;
        }
        // Most Chinese characters: three bytes after a lead that bounds its
        // trail bytes no closer than any trail byte is bounded.
        if (lead >= 0xE1 && lead <= 0xEF && lead != 0xED && at + 2 < size && IsUtf8ContinuationByte(data[at + 1]) &&
            IsUtf8ContinuationByte(data[at + 2])) {
            at += 3;
            continue;
        }
        const size_t length = SequenceLength(text, at);
        if (length == 0) return false;
        at += length;
    }
    return true;
}

std::string ValidUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string valid;
    valid.reserve(text.size() + 16);
    for (size_t at = 0; at < text.size();) {
        const size_t length = SequenceLength(text, at);
        if (length == 0) {
            valid += "\xEF\xBF\xBD";
            ++at;
        } else {
            valid.append(text, at, length);
            at += length;
        }
    }
    return valid;
}

}  // namespace qz
