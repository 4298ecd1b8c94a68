// Texts rewritten in records that are kept for reuse sentence after
// sentence (key-value records, identifier texts): the new text mostly has
// the length of the old one, and is then copied over it in place instead of
// through the library's general assignment, whose checks cost several times
// the copy of a few bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zel {

// Copies n bytes from `from` to `to`, which may overlap: every byte is read
// before any is written. Texts of up to 16 bytes (identifier texts, tags,
// most words) are moved in two fixed-size loads and stores each instead of
// a call into the C library.
inline void MoveShortText(char* to, const char* from, size_t n) {
    if (n >= 8 && n <= 16) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4 && n < 8) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 16) {
        std::memmove(to, from, n);
    } else if (n >= 2) {
        // Two or three bytes (a two-byte character): a loop here became two
        // calls into the C library.
        uint16_t head, tail;
        std::memcpy(&head, from, 2);
        std::memcpy(&tail, from + n - 2, 2);
        std::memcpy(to, &head, 2);
        std::memcpy(to + n - 2, &tail, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

inline void SetReusedText(std::string& to, std::string_view text) {
    if (to.size() == text.size()) {
        // The text may lie in the string itself.
        if (!text.empty()) MoveShortText(&to[0], text.data(), text.size());
        return;
    }
    to.assign(text.data(), text.size());
}

}  // namespace zel
