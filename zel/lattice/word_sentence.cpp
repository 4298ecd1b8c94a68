#include "zel/lattice/word_sentence.h"

#include <cstring>

namespace zel {

namespace {

// Blanks as the full parser skips them: every byte from 1 to 32.
void SkipBlanks(const char*& p) {
    while (*p && static_cast<unsigned char>(*p) <= 32) ++p;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Four hex digits after "\u"; false for anything else (the full parser
// reads a bad digit as a zero code, which this reader leaves to it).
bool Hex4(const char* p, unsigned& code) {
    code = 0;
    for (int i = 0; i < 4; ++i) {
        const int digit = HexDigit(p[i]);
        if (digit < 0) return false;
        code = code << 4 | static_cast<unsigned>(digit);
    }
    return true;
}

void PutUtf8(char*& out, unsigned code) {
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | code >> 6);
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | code >> 12);
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | code >> 18);
        *out++ = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
}

// A "\uXXXX" sequence at p (a high surrogate with its low one); p passes it.
bool ReadCodeEscape(const char*& p, char*& out) {
    unsigned code = 0;
    if (!Hex4(p + 2, code) || (code >= 0xDC00 && code <= 0xDFFF)) return false;
    p += 6;
    if (code >= 0xD800 && code <= 0xDBFF) {
        unsigned low = 0;
        if (p[0] != '\\' || p[1] != 'u' || !Hex4(p + 2, low) || low < 0xDC00 || low > 0xDFFF) return false;
        code = 0x10000 + ((code & 0x3FF) << 10 | (low & 0x3FF));
        p += 6;
    }
    PutUtf8(out, code);
    return true;
}

char SimpleEscape(char c) {
    switch (c) {
        case 'b': return '\b';
        case 'f': return '\f';
        case 'n': return '\n';
        case 'r': return '\r';
        case 't': return '\t';
        case '"':
        case '\\':
        case '/': return c;
        default: return '\0';
    }
}

}  // namespace

bool WordSentence::ReadString(const char*& p) {
    if (*p != '"') return false;
    ++p;
    // Read sets aside room for every string of the text (see there).
    char* out = text_.data() + used_;
    while (*p != '"') {
        if (!*p) return false;
        if (*p != '\\') {
            *out++ = *p++;
        } else if (p[1] == 'u') {
            if (!ReadCodeEscape(p, out)) return false;
        } else {
            const char c = SimpleEscape(p[1]);
            if (!c) return false;
            *out++ = c;
            p += 2;
        }
    }
    ++p;
    *out++ = '\0';
    used_ = static_cast<size_t>(out - text_.data());
    return true;
}

bool WordSentence::ReadStrings(const char*& p, std::vector<size_t>& starts) {
    SkipBlanks(p);
    if (*p != '[') return false;
    ++p;
    SkipBlanks(p);
    if (*p == ']') {
        ++p;
        return true;
    }
    while (true) {
        SkipBlanks(p);
        starts.push_back(used_);
        if (!ReadString(p)) return false;
        SkipBlanks(p);
        if (*p == ']') {
            ++p;
            return true;
        }
        if (*p++ != ',') return false;
    }
}

bool WordSentence::Read(const char* utf8) {
    // A string's decoded bytes and its NUL never outnumber its bytes in the
    // text with its quotes: the room for all of them is set aside at once.
    text_.resize(std::strlen(utf8) + 1);
    used_ = 0;
    units_.clear();
    tags_.clear();
    hasTags_ = false;
    bool hasUnits = false;
    const char* p = utf8;
    SkipBlanks(p);
    if (*p++ != '{') return false;
    do {
        SkipBlanks(p);
        const size_t keyAt = used_;
        if (!ReadString(p)) return false;
        // Keys compare as the parser's C strings do.
        const char* key = text_.data() + keyAt;
        const bool units = std::strcmp(key, "Units") == 0;
        const bool tags = std::strcmp(key, "POS") == 0;
        used_ = keyAt;
        if ((!units && !tags) || (units && hasUnits) || (tags && hasTags_)) return false;
        SkipBlanks(p);
        if (*p++ != ':') return false;
        if (!ReadStrings(p, units ? units_ : tags_)) return false;
        (units ? hasUnits : hasTags_) = true;
        SkipBlanks(p);
    } while (*p++ == ',');
    if (p[-1] != '}' || !hasUnits) return false;
    SkipBlanks(p);
    return *p == '\0';
}

}  // namespace zel
