/*
 * Checks the GBK width and class helpers against tables of inputs and expected bytes. It covers
 * widening single-byte text into two-byte forms and narrowing it back, sentence normalisation and
 * its column count, the type name of a two-byte character, and reversal by two-byte units. Results
 * are compared as NUL-terminated text, so each expected string states only what comes before the
 * first NUL.
 */
#include "zel/lattice/char_class.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

// Full gives Banjiao2Quanjiao a zero-filled buffer of size bytes and returns the text up to the
// first NUL, so the callee need not report a length.
std::string Full(const std::string& in, int size = 51200) {
    std::string out(static_cast<size_t>(size), '\0');
    Banjiao2Quanjiao(in.c_str(), out.data(), size);
    // Returning out itself would keep the trailing zero padding, and no expected string would
    // compare equal.
    return out.c_str();
}

TEST(CharClass, HalfToFullWidth) {
    const std::pair<std::string, std::string> cases[] = {
        {"a$ b", "\xA3\xE1\xA1\xE7\xA1\xA1\xA3\xE2"},
        {"a\x01" "b", "\xA3\xE1\xA3\xE2"},          // control byte dropped
        {"a\x7F" "bc", "\xA3\xE1\xA3\xE2\xA3\xE3"}, // 0x7F drops only itself
        {"\x80" "5", "\xA2\xE3\xA3\xB5"},           // the euro sign takes a column
        {"a~", "\xA3\xE1\xA1\xAB"},                  // the full-width tilde, not A3FE's macron
        {"\xB0\xA1x", "\xB0\xA1\xA3\xF8"},
        {"x\xB0", "\xA3\xF8"},                      // lone lead byte dropped
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(Full(in), out) << in;
    // A room of 6 leaves 4 written bytes, which is two widened letters, so c and d are not
    // written.
    EXPECT_EQ(Full("abcd", 6), "\xA3\xE1\xA3\xE2");  // stops at size - 2
}

TEST(CharClass, FullToHalfWidthCopiesWhatItDoesNotConvert) {
    struct Case {
        std::string in, out;
        bool whole;
    };
    // whole is the return value. In these cases it is false only where a single-byte character is
    // copied or a lone lead byte is dropped; a two-byte character copied unchanged still gives
    // true.
    const Case cases[] = {
        {"\xA3\xC1\xA1\xA1\xA1\xE7", "A $", true},
        {"\xA1\xAB\xA3\xFE", "~~", true},
        {"\xA3\xC1x\xB0\xA1", "Ax\xB0\xA1", false},
        {"\xB0\xA1\xA3\xB1", "\xB0\xA1" "1", true},
        {"\xA3\xC1\xB0", "A", false},
        {"", "", true},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(Quanjiao2Banjiao(c.in.c_str(), out, sizeof out), c.whole) << c.in;
        EXPECT_EQ(std::string(out), c.out) << c.in;
    }
}

TEST(CharClass, NormalizeDropsBlanksAndUpperCases) {
    char out[64];
    EXPECT_TRUE(NormalizeOneSentence("ab c", out, sizeof out));
    EXPECT_STREQ(out, "\xA3\xC1\xA3\xC2\xA3\xC3");
    EXPECT_TRUE(NormalizeOneSentence("\xB0" "a", out, sizeof out));  // trail byte kept as is
    EXPECT_STREQ(out, "\xB0" "a");
    EXPECT_FALSE(NormalizeOneSentence("   ", out, sizeof out));
    EXPECT_STREQ(out, "");
    // The blank is dropped and the control byte still counts as text, so the call returns true
    // even though widening leaves nothing.
    EXPECT_TRUE(NormalizeOneSentence(" \x01", out, sizeof out));  // dropped only when widened
    EXPECT_STREQ(out, "");
}

// A text of two-byte characters alone is its own normalised form, cut as
// the widening cuts it to the room given, whatever that room; any other text
// is widened once blanks are dropped and letters upper-cased.
TEST(CharClass, NormalizedTextIsCutAsTheWideningCutsIt) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xB0\xA1\xA1\xA3\xA3\xC1", "\xB0\xA1\xA1\xA3\xA3\xC1"},
        {"\xB0\xA1 a", "\xB0\xA1" "A"},
    };
    for (const auto& [text, widenedFrom] : cases) {
        // Sizes 1 to 10 cut both texts before, inside and after each two-byte character, and they
        // also give more room than the longest result needs.
        for (int size = 1; size <= 10; ++size) {
            // Both buffers start as "?", so a call that writes nothing is caught unless the other
            // also writes nothing; 16 bytes exceed every size tried.
            char normalized[16] = "?", widened[16] = "?";
            NormalizeOneSentence(text, normalized, size);
            Banjiao2Quanjiao(widenedFrom, widened, size);
            EXPECT_STREQ(normalized, widened) << text << " " << size;
        }
    }
}

TEST(CharClass, NormalizedColumnsCountTheNormalisedCharacters) {
    const std::pair<std::string, int> cases[] = {
        {"ab c", 3}, {"\xB0\xA1x", 2}, {"a\x01\x7F" "b", 2}, {"\x80" "5\x80", 3}, {"x\xB0", 1}, {"\xB0" "a", 1},
        {"  ", 0}, {"", 0},
    };
    for (const auto& [text, columns] : cases) {
        EXPECT_EQ(NormalizedColumns(text.c_str()), columns) << text;
        // Every normalised character takes two bytes, so "ab c" with 3 columns gives a 6-byte
        // sentence.
        EXPECT_EQ(std::string(NormalizedSentence(text.c_str())).size(), 2u * static_cast<size_t>(columns)) << text;
    }
}

TEST(CharClass, CharacterTypes) {
    const std::pair<const char*, const char*> cases[] = {
        {"\xC1\xE3", "Num"},  {"\xB0\xA1", "HZ"},  {"\xA1\xA2", "Char"}, {"\xA1\xA3", "Punc"},
        {"\xA3\xA1", "Punc"}, {"\xA3\xAC", "Punc"}, {"\xA3\xBF", "Punc"}, {"\xA3\xE1", "Eng"},
        {"\xA3\xC1", "Eng"},  {"\xA3\xB5", "Num"},  {"\xA2\xB1", "Num"},  {"\xF8\xA1", "Char"},
        {"\xB0\x40", "Char"}, {"\xD2\xDA", "Num"},
    };
    for (const auto& [ch, type] : cases) EXPECT_STREQ(GetCharType(ch), type) << ch;

    // The _QJ predicates take unsigned two-byte arrays with no terminator, unlike the const char*
    // calls.
    const unsigned char stop[] = {0xA3, 0xAE}, digit[] = {0xA3, 0xB7}, hz[] = {0xB0, 0xA1};
    EXPECT_TRUE(IsDian_QJ(stop));
    EXPECT_TRUE(IsNumber_QJ(digit));
    EXPECT_FALSE(IsNumber_QJ(stop));
    EXPECT_TRUE(IsNotHZ(stop));
    EXPECT_FALSE(IsNotHZ(hz));
    EXPECT_TRUE(IsBiaoDian("\xA3\xAC"));
    EXPECT_FALSE(IsBiaoDian("\xA3\xB0"));
    EXPECT_TRUE(IsBiaodian_QJ(stop));
}

// The fifteen Chinese numerals (GBK) are "Num"; the characters beside each in
// the code table are not.
TEST(CharClass, ChineseNumeralsAndTheirNeighbours) {
    const std::string numerals =
        "\xC1\xE3\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE\xB0\xD9\xC7\xA7\xCD\xF2\xD2\xDA";
    for (size_t at = 0; at < numerals.size(); at += 2) {
        std::string character = numerals.substr(at, 2);
        EXPECT_STREQ(GetCharType(character.c_str()), "Num") << at;
        for (const int step : {-1, 1}) {
            std::string beside = character;
            // Moving the trail byte by one gives the character on each side in the code table;
            // casting through unsigned char does the sum on the 0..255 value.
            beside[1] = static_cast<char>(static_cast<unsigned char>(beside[1]) + step);
            EXPECT_STRNE(GetCharType(beside.c_str()), "Num") << at << " " << step;
        }
    }
}

TEST(CharClass, HalfToFullSimple) {
    char out[16];
    EXPECT_EQ(half2Full("ab", out, sizeof out), 2);
    EXPECT_STREQ(out, "\xA3\xE1\xA3\xE2");
    // With size 8, only 4 bytes (two characters) are written, yet the return stays 6, the length
    // of the input.
    EXPECT_EQ(half2Full("abcdef", out, 8), 6);
    EXPECT_STREQ(out, "\xA3\xE1\xA3\xE2");  // up to size / 2 bytes
}

TEST(CharClass, ReverseSentSwapsTwoByteUnits) {
    char text[] = "\xB0\xA1\xB0\xA2\xB0\xA3x";
    // The trailing single byte x is dropped, and the three two-byte units come back in reverse
    // order.
    ReverseSent(text);
    EXPECT_STREQ(text, "\xB0\xA3\xB0\xA2\xB0\xA1");
}

}  // namespace
}  // namespace zel
