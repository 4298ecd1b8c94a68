/*
 * Small C-string helpers for GBK or ASCII text. All four split functions share ForEachToken, which
 * steps through the text by GBK character and passes each token's bounds to a callback that stores
 * it as a string, a view or a set entry. half2Full widens ASCII into full-width GBK, and GetInfo
 * uses it to form its key. The trimming functions and Chomp change the caller's buffer in place.
 */
#include "common/text/text_utils.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "common/text/gbk_char.h"

namespace qz {

namespace {

// Length of the character at p in a C string whose p[0] is not its end, so
// p[1] (at worst the terminator, never a trail byte) can be read.
size_t CharLength(const char* p) { return GbkCharLen(p, 2); }

// Calls add(begin, end) for each maximal run of characters that are not delimiters. Only a
// one-byte character is tested against delimiters, so a trail byte such as 0x7C in a GBK pair
// never matches "|".
template <typename Add>
void ForEachToken(const char* text, const char* delimiters, Add add) {
    if (!text) return;
    const char* token = nullptr;
    for (const char* p = text;; ) {
        // The terminator counts as a delimiter so the last token is flushed before returning;
        // "a,,b" split on "," gives "a" and "b".
        bool at_end = *p == '\0';
        size_t len = at_end ? 0 : CharLength(p);
        bool is_delimiter = at_end || (len == 1 && delimiters && std::strchr(delimiters, *p));
        if (is_delimiter) {
            // A token longer than kMaxSplitToken bytes is dropped whole, not cut.
            if (token && static_cast<size_t>(p - token) <= kMaxSplitToken) add(token, p);
            token = nullptr;
            if (at_end) return;
        } else if (!token) {
            token = p;
        }
        p += len;
    }
}

}  // namespace

void SplitString(const char* text, const char* delimiters, std::vector<std::string>& tokens) {
    tokens.clear();
    ForEachToken(text, delimiters, [&tokens](const char* begin, const char* end) { tokens.emplace_back(begin, end); });
}

void SplitStringViews(const char* text, const char* delimiters, std::vector<std::string_view>& tokens) {
    tokens.clear();
    ForEachToken(text, delimiters, [&tokens](const char* begin, const char* end) {
        tokens.emplace_back(begin, static_cast<size_t>(end - begin));
    });
}

void SplitStringEx(const char* text, const char* delimiters, std::set<std::string>& tokens) {
    tokens.clear();
    ForEachToken(text, delimiters, [&tokens](const char* begin, const char* end) { tokens.emplace(begin, end); });
}

void SplitStr(const char* text, const char* delimiters, std::vector<std::string>& tokens) {
    tokens.clear();
    if (!text) return;
    std::string_view whole(text);
    // Cutting with GbkPrefixLength keeps the last character whole: when byte 102398 is a lead
    // byte, the copy ends before it rather than holding half a pair.
    const std::string copy(whole.substr(0, GbkPrefixLength(whole, kMaxSplitStrText)));
    ForEachToken(copy.c_str(), delimiters, [&tokens](const char* begin, const char* end) {
        if (static_cast<size_t>(end - begin) <= kMaxSplitStrToken) tokens.emplace_back(begin, end);
    });
}

char* Chomp(char* text) {
    if (!text) return text;
    size_t len = std::strlen(text);
    // The line feed is tested first, so "x\r\n" loses both bytes but "x\n\r" keeps its line feed.
    if (len > 0 && text[len - 1] == '\n') text[--len] = '\0';
    if (len > 0 && text[len - 1] == '\r') text[--len] = '\0';
    return text;
}

bool isDigital(const char* text) {
    if (!text) return true;
    for (; *text; ++text)
        if (*text < '0' || *text > '9') return false;
    return true;
}

void TrimLine(char* text) {
    if (!text) return;
    size_t end = std::strlen(text);
    while (end > 0 && IsBlank(text[end - 1])) --end;
    // end is settled before begin moves, so begin never passes it; for "  a " end is 3 and begin
    // 2.
    size_t begin = 0;
    while (begin < end && IsBlank(text[begin])) ++begin;
    // The source and destination can overlap here, so memmove is needed.
    std::memmove(text, text + begin, end - begin);
    text[end - begin] = '\0';
}

void TrimBegEnd(char* text) { TrimLine(text); }

void half2Full(const char* text, char* dest, int size) {
    if (!dest) return;
    // The check comes before a two-byte write, so pos can reach limit + 1; with the terminator,
    // dest needs size / 2 + 2 bytes.
    const size_t limit = size > 0 ? static_cast<size_t>(size) / 2 : 0;
    size_t pos = 0;
    for (const char* p = text; p && *p && pos < limit;) {
        auto byte = static_cast<unsigned char>(*p);
        if (byte < 0x80) {
            // For example "A" (0x41) becomes A3 C1.
            dest[pos++] = static_cast<char>(0xA3);
            dest[pos++] = static_cast<char>(byte + 0x80);
            ++p;
        } else {
            size_t len = CharLength(p);
            std::memcpy(dest + pos, p, len);
            pos += len;
            p += len;
        }
    }
    dest[pos] = '\0';
}

void GetInfo(const char* line, std::string& key, std::string& rest, int& number) {
    // The key is formed in a work area of this size, which limits its length.
    constexpr int kWorkSize = 1024;
    // Sized as half2Full requires, so the key holds at most 513 bytes.
    char work[kWorkSize / 2 + 2];
    if (!line) return;
    const char* blank = std::strchr(line, ' ');
    if (!blank) {
        half2Full(line, work, kWorkSize);
        key = work;
        return;
    }
    // Only the text before the first blank is widened: "ab 12 rest" gives key A3 E1 A3 E2, number
    // 12 and rest "rest".
    half2Full(std::string(line, blank).c_str(), work, kWorkSize);
    key = work;
    const char* p = blank;
    while (*p == ' ') ++p;
    number = std::atoi(p);
    const char* next = std::strchr(p, ' ');
    if (!next) return;
    while (*next == ' ') ++next;
    rest = next;
}

std::string TrimBlanks(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return std::string();
    // find_last_not_of cannot fail here, because a non-blank byte stands at first.
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace qz
