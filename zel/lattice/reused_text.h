// Texts rewritten in records that are kept for reuse sentence after
// sentence (key-value records, identifier texts): the new text mostly has
// the length of the old one, and is then copied over it in place instead of
// through the library's general assignment, whose checks cost several times
// the copy of a few bytes.
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace zel {

inline void SetReusedText(std::string& to, std::string_view text) {
    if (to.size() == text.size()) {
        // The text may lie in the string itself.
        if (!text.empty()) std::memmove(&to[0], text.data(), text.size());
        return;
    }
    to.assign(text.data(), text.size());
}

}  // namespace zel
