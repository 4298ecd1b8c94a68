#include "qav/fulltext/search/bm_json_text.h"

#include <algorithm>
#include <cstdio>

#include "common/text/gbk_char.h"

namespace qav {

namespace {

// Writes the escaped form of the character at text[i] into piece (room for
// 8 bytes); returns the bytes of text it covers.
size_t EscapeCharacter(const std::string& text, size_t i, char* piece, size_t* length) {
    // A two-byte character goes whole: its trail byte may be a backslash,
    // which must not be doubled.
    if (qz::GbkCharLen(text.data() + i, text.size() - i) == 2) {
        piece[0] = text[i];
        piece[1] = text[i + 1];
        *length = 2;
        return 2;
    }
    const auto byte = static_cast<unsigned char>(text[i]);
    const char* escape = nullptr;
    switch (text[i]) {
        case '"': escape = "\\\""; break;
        case '\\': escape = "\\\\"; break;
        case '\n': escape = "\\n"; break;
        case '\r': escape = "\\r"; break;
        case '\t': escape = "\\t"; break;
        default: break;
    }
    if (escape) {
        *length = std::snprintf(piece, 8, "%s", escape);
    } else if (byte < 0x20) {
        *length = std::snprintf(piece, 8, "\\u%04x", static_cast<unsigned>(byte));
    } else if (byte >= 0x81 && byte <= 0xFE) {
        // A lead byte without its trail byte would take the byte after it (a
        // closing quote) into one character when the answer is converted to
        // UTF-8: it becomes the blank the converter makes of it.
        piece[0] = ' ';
        *length = 1;
    } else {
        piece[0] = text[i];
        *length = 1;
    }
    return 1;
}

// Bytes from i on that go out as they are: whole two-byte characters and
// single bytes that need no escape and no blank.
size_t PlainRun(const std::string& text, size_t i) {
    const size_t start = i;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x81 && byte <= 0xFE) {
            if (qz::GbkCharLen(text.data() + i, text.size() - i) != 2) break;
            i += 2;
        } else if (byte >= 0x20 && byte != '"' && byte != '\\') {
            ++i;
        } else {
            break;
        }
    }
    return i - start;
}

}  // namespace

std::string JsonEscaped(const std::string& text, size_t room) {
    std::string out;
    out.reserve(std::min(text.size(), room));
    char piece[8];
    size_t length = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t run = PlainRun(text, i);
        if (run > 0) {
            const size_t fits = qz::GbkPrefixLength(std::string_view(text).substr(i, run), room - out.size());
            out.append(text, i, fits);
            if (fits < run) break;
            i += run;
            continue;
        }
        const size_t step = EscapeCharacter(text, i, piece, &length);
        if (length > room - out.size()) break;
        out.append(piece, length);
        i += step;
    }
    return out;
}

std::string JsonQuoted(const std::string& text) { return "\"" + JsonEscaped(text) + "\""; }

void BoundedText::Append(const std::string& piece) {
    if (m_Text.size() >= m_nLimit) return;
    m_Text.append(piece, 0, m_nLimit - m_Text.size());
}

}  // namespace qav
