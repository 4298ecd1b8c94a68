// Pieces of the JSON-like texts of the full-text outputs.
#pragma once

#include <cstdint>
#include <string>

namespace qav {

// GBK text as the inside of a JSON string that stays one string when the
// answer is converted to UTF-8: quotes, backslashes and control characters
// escaped, two-byte characters kept whole (a trail byte that is a backslash
// included), and a lead byte without its trail byte made a blank. With a
// room, the escaped text of the longest head of text that fits in room bytes.
std::string JsonEscaped(const std::string& text, size_t room = SIZE_MAX);

// JsonEscaped(text) in quotes.
std::string JsonQuoted(const std::string& text);

// A text that takes pieces up to a byte limit: the piece that would pass it
// is cut there, and later pieces add nothing.
class BoundedText {
public:
    explicit BoundedText(size_t limit) : m_nLimit(limit) {}
    void Append(const std::string& piece);
    std::string Take() { return std::move(m_Text); }
    size_t size() const { return m_Text.size(); }

private:
    std::string m_Text;
    size_t m_nLimit;
};

}  // namespace qav
