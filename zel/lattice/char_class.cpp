#include "zel/lattice/char_class.h"

#include <cstring>
#include <string>
#include <vector>

#include "zel/lattice/gbk_step.h"

namespace zel {

namespace {

unsigned char Byte(const char* p) { return static_cast<unsigned char>(*p); }

// The euro sign, the one character of the code page above ASCII that takes a
// single byte, takes its two-byte place A2E3 when widened: dropped, it would
// leave every later column one character behind the sentence.
constexpr unsigned char kEuroByte = 0x80;
constexpr unsigned char kWideEuro[] = {0xA2, 0xE3};
// The tilde's place in the full-width row, A3FE, holds the full-width macron
// "￣" (as A3A4 holds "￥", which is why "$" takes A1E7): a widened "~" is the
// full-width tilde "～" instead, and narrows back to "~".
constexpr unsigned char kWideTilde[] = {0xA1, 0xAB};

bool IsDoubleBytePair(unsigned char first, unsigned char second) {
    return first >= 0x81 && first <= 0xFE && second >= 0x40 && second <= 0xFE;
}

// The numerals 零一二三四五六七八九十百千万亿. Every Chinese character of a
// sentence asks: its lead byte picks the one or two second bytes to compare.
bool IsNumeral(unsigned char b0, unsigned char b1) {
    switch (b0) {
        case 0xB0: return b1 == 0xCB || b1 == 0xD9;  // 八 百
        case 0xB6: return b1 == 0xFE;                // 二
        case 0xBE: return b1 == 0xC5;                // 九
        case 0xC1: return b1 == 0xE3 || b1 == 0xF9;  // 零 六
        case 0xC6: return b1 == 0xDF;                // 七
        case 0xC7: return b1 == 0xA7;                // 千
        case 0xC8: return b1 == 0xFD;                // 三
        case 0xCA: return b1 == 0xAE;                // 十
        case 0xCB: return b1 == 0xC4;                // 四
        case 0xCD: return b1 == 0xF2;                // 万
        case 0xCE: return b1 == 0xE5;                // 五
        case 0xD2: return b1 == 0xBB || b1 == 0xDA;  // 一 亿
        default: return false;
    }
}

}  // namespace

bool NormalizeOneSentence(const char* in, char* out, int size) {
    // Kept per thread: a sentence no longer than an earlier one allocates
    // nothing.
    thread_local std::string work;
    work.clear();
    bool twoByteOnly = true;
    for (const char* p = in; p && *p && work.size() < kSentenceSize - 1;) {
        size_t bytes = GbkCharBytes(p);
        if (bytes == 0) break;
        twoByteOnly = twoByteOnly && bytes == 2;
        if (bytes == 2) {
            // A run of two-byte characters is taken at once, as far as the
            // area holds whole characters.
            const char* run = p;
            const size_t room = kSentenceSize - 1 - work.size();
            while (static_cast<size_t>(p - run) + 2 <= room && GbkCharBytes(p) == 2) p += 2;
            if (p == run) break;
            work.append(run, static_cast<size_t>(p - run));
            continue;
        } else if (*p != ' ') {
            work += (*p >= 'a' && *p <= 'z') ? static_cast<char>(*p - 'a' + 'A') : *p;
        }
        p += bytes;
    }
    if (work.empty()) {
        if (size > 0) out[0] = '\0';
        return false;
    }
    // Most sentences are two-byte characters alone, which the widening
    // copies as they stand while they fit.
    if (twoByteOnly && work.size() + 2 <= static_cast<size_t>(size)) {
        std::memcpy(out, work.c_str(), work.size() + 1);
        return true;
    }
    Banjiao2Quanjiao(work.c_str(), out, size);
    return true;
}

const char* NormalizedSentence(const char* in, bool* any) {
    thread_local std::vector<char> area(kSentenceSize);
    const bool found = NormalizeOneSentence(in, area.data(), static_cast<int>(area.size()));
    if (any) *any = found;
    return area.data();
}

namespace {

// Blanks, control bytes and 0x7F are dropped; any other single byte is
// widened to one two-byte character.
bool TakesColumn(const char* p, size_t bytes) {
    return bytes == 2 || (Byte(p) > 0x20 && Byte(p) < 0x7F) || Byte(p) == kEuroByte;
}

}  // namespace

int NormalizedColumns(const char* text) {
    int columns = 0;
    for (const char* p = text; p && *p;) {
        const size_t bytes = GbkCharBytes(p);
        if (bytes == 0) break;
        if (TakesColumn(p, bytes)) ++columns;
        p += bytes;
    }
    return columns;
}

std::vector<std::string_view> ColumnCharacters(std::string_view text) {
    std::vector<std::string_view> characters;
    for (size_t at = 0; at < text.size() && text[at] != '\0';) {
        const size_t bytes = at + 1 < text.size() ? GbkCharBytes(text.data() + at) : IsGbkLead(Byte(&text[at])) ? 0 : 1;
        if (bytes == 0) break;
        if (TakesColumn(text.data() + at, bytes)) characters.push_back(text.substr(at, bytes));
        at += bytes;
    }
    return characters;
}

bool Banjiao2Quanjiao(const char* in, char* out, int size) {
    if (size <= 0) return true;
    size_t limit = size >= 2 ? static_cast<size_t>(size) - 2 : 0;
    size_t j = 0;
    auto put = [&](unsigned char a, unsigned char b) {
        out[j++] = static_cast<char>(a);
        out[j++] = static_cast<char>(b);
    };
    for (const char* p = in; *p && j < limit;) {
        unsigned char b = Byte(p);
        size_t bytes = GbkCharBytes(p);
        if (bytes == 0) break;
        if (bytes == 2)
            put(b, Byte(p + 1));
        else if (b == ' ')
            put(0xA1, 0xA1);
        else if (b == '$')
            put(0xA1, 0xE7);
        else if (b == '~')
            put(kWideTilde[0], kWideTilde[1]);
        else if (b > 0x20 && b < 0x7F)
            put(0xA3, static_cast<unsigned char>(b + 0x80));
        else if (b == kEuroByte)
            put(kWideEuro[0], kWideEuro[1]);
        // control bytes and 0x7F are dropped alone
        p += bytes;
    }
    out[j] = '\0';
    return true;
}

bool Quanjiao2Banjiao(const char* in, char* out, int size) {
    if (size <= 0) return false;
    bool whole = true;
    size_t j = 0;
    const size_t limit = static_cast<size_t>(size) - 1;
    for (const char* p = in; *p && j < limit;) {
        unsigned char b0 = Byte(p), b1 = Byte(p + 1);
        if (!IsDoubleBytePair(b0, b1)) {
            // Copied through as a single byte; a lone lead byte at the end
            // is dropped.
            whole = false;
            if (IsGbkLead(b0) && !b1) break;
            out[j++] = static_cast<char>(b0);
            ++p;
            continue;
        }
        if (b0 == 0xA1 && b1 == 0xE7)
            out[j++] = '$';
        else if (b0 == 0xA1 && b1 == 0xA1)
            out[j++] = ' ';
        else if (b0 == kWideTilde[0] && b1 == kWideTilde[1])
            out[j++] = '~';
        else if (b0 == 0xA3 && b1 >= 0xA1)
            out[j++] = static_cast<char>(b1 - 0x80);
        else if (j + 2 <= limit) {
            out[j++] = static_cast<char>(b0);
            out[j++] = static_cast<char>(b1);
        } else {
            break;
        }
        p += 2;
    }
    out[j] = '\0';
    return whole;
}

int half2Full(const char* in, char* out, int size) {
    int length = static_cast<int>(std::strlen(in));
    if (size < 2 || length == 0) {
        if (size > 0) out[0] = '\0';
        return length;
    }
    const size_t limit = static_cast<size_t>(size) / 2;
    size_t j = 0;
    for (const char* p = in; *p && j < limit; ++p) {
        unsigned char b = Byte(p);
        if (b < 0x80) {
            if (j + 2 > static_cast<size_t>(size) - 1) break;
            out[j++] = static_cast<char>(0xA3);
            out[j++] = static_cast<char>(b + 0x80);
        } else {
            out[j++] = static_cast<char>(b);
        }
    }
    out[j] = '\0';
    return length;
}

CharClass CharClassOf(const char* ch) {
    unsigned char b0 = Byte(ch), b1 = b0 ? Byte(ch + 1) : 0;
    if (b0 == 0xA1) return b1 == 0xA3 ? kClassPunc : kClassChar;
    if (b0 == 0xA2) return kClassNum;
    if (b0 == 0xA3) {
        if ((b1 >= 0xC1 && b1 <= 0xDA) || (b1 >= 0xE1 && b1 <= 0xFA)) return kClassEng;
        if (b1 >= 0xB0 && b1 <= 0xB9) return kClassNum;
        if (b1 == 0xA1 || b1 == 0xAC || b1 == 0xBF) return kClassPunc;
        return kClassChar;
    }
    if (b0 < 0xB0) return kClassChar;
    if (IsNumeral(b0, b1)) return kClassNum;
    if (b0 >= 0xF8) return kClassChar;
    if (b1 >= 0xA1 && b1 <= 0xFE) return kClassHZ;
    return kClassChar;
}

const char* CharClassName(CharClass charClass) {
    static const char* const kNames[kCharClassCount] = {"Num", "Eng", "Punc", "HZ", "Char"};
    return kNames[charClass];
}

const char* GetCharType(const char* ch) { return CharClassName(CharClassOf(ch)); }

bool IsBiaoDian(const char* ch) {
    unsigned char b0 = Byte(ch), b1 = b0 ? Byte(ch + 1) : 0;
    if (b0 == 0xA1 || b0 == 0xA2) return b1 >= 0xA1 && b1 <= 0xFE;
    if (b0 == 0xA3) return (b1 >= 0xA1 && b1 <= 0xAF) || (b1 >= 0xBA && b1 <= 0xBF);
    return false;
}

bool IsBiaodian_QJ(const unsigned char* ch) {
    if (ch[0] == 0xA1 || ch[0] == 0xA2) return ch[1] != 0;
    if (ch[0] == 0xA3) return (ch[1] >= 0xA1 && ch[1] <= 0xAF) || (ch[1] >= 0xBA && ch[1] <= 0xBF);
    return false;
}

bool IsDian_QJ(const unsigned char* ch) { return ch[0] == 0xA3 && ch[1] == 0xAE; }

bool IsNotHZ(const unsigned char* ch) { return ch[0] < 0xB0; }

bool IsNumber_QJ(const unsigned char* ch) { return ch[0] == 0xA3 && ch[1] >= 0xB0 && ch[1] <= 0xB9; }

void ReverseSent(char* text) {
    size_t units = std::strlen(text) / 2;
    std::string work;
    work.reserve(units * 2);
    for (size_t i = units; i-- > 0;) work.append(text + 2 * i, 2);
    std::memcpy(text, work.c_str(), work.size() + 1);
}

}  // namespace zel
