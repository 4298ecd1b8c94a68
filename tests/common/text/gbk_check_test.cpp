#include "common/text/gbk_check.h"

#include <gtest/gtest.h>

#include <string>

#include "common/text/gbk_char.h"
#include "support/test_support.h"

namespace {

// Many GBK texts are also well-formed UTF-8 (系统 in GBK, CF B5 CD B3, reads
// as two Greek letters): such a text is GBK. Only one that is not GBK, or
// that holds Chinese as UTF-8 writes it, is refused.
TEST(GbkCheck, ATextIsRefusedOnlyWhereItIsNotGbkOrHoldsUtf8Chinese) {
    const struct {
        std::string text;
        size_t line, byte;
        bool utf8;
    } cases[] = {
        {"SetText('\xCF\xB5\xCD\xB3')\n", 0, 0, false},   // 系统 in GBK, also UTF-8
        {"x\n\xC3\xA9\n", 0, 0, false},                    // two-byte UTF-8 alone pairs up as GBK
        {qztest::Gbk("中文系统\n"), 0, 0, false},
        {"x\n\xE7\xB3\xBB\xE7\xBB\x9F\n", 2, 0, true},     // 系统 in UTF-8
        {"\xCF\xB5\n\xE4\xB8\xAD\n", 1, 0, true},          // the first line beyond ASCII is named
        {"ab\x81\n", 1, 3, false},                         // a lead byte without its trail byte
    };
    for (const auto& c : cases) {
        const qz::GbkCheck check = qz::CheckGbkText(c.text);
        EXPECT_EQ(check.line, c.line) << c.text;
        EXPECT_EQ(check.byte, c.byte) << c.text;
        EXPECT_EQ(check.utf8, c.utf8) << c.text;
    }
}

// A character's bytes read one at a time, as a reference for the scan that
// passes ASCII eight bytes at a time.
size_t FirstBadByteReadSlowly(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t step = qz::GbkCharLen(text.data() + i, text.size() - i);
        if (step == 1 && lead >= 0x81 && lead <= 0xFE) return i;
        i += step;
    }
    return std::string::npos;
}

// The first bad byte is found wherever it lies against the eight-byte steps:
// after ASCII runs of every length, after characters that straddle a step,
// and in a trail position that only a character-by-character reading tells
// from a lead byte.
TEST(GbkCheck, FirstNonGbkByteWhereverItLies) {
    const struct {
        std::string text;
        size_t bad;
    } cases[] = {
        {"", std::string::npos},
        {"plain ascii text, longer than a word", std::string::npos},
        {"\x80\xFF ok", std::string::npos},                       // one-byte characters beyond ASCII
        {"abcdefg\xD6\xD0xyz", std::string::npos},                // a character across a step
        {"abcdefg\xD6", 7},                                        // a lead byte at the end
        {"abcdefgh\xD6\x7F", 8},                                  // 0x7F is no trail byte
        {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\x81\x30", std::string::npos},  // 0x81 as a trail byte
        {"\xD6\xD0\xD6\xD0\xD6\xD0\xD6\x20\x81", 6},
    };
    for (const auto& c : cases) EXPECT_EQ(qz::FirstNonGbkByte(c.text), c.bad) << c.text;

    // A bad lead byte at every place in lines of ASCII and of characters.
    for (const std::string unit : {std::string("a/b "), std::string("\xD6\xD0"), std::string("\xD6\xD0/x ")}) {
        std::string line;
        while (line.size() < 40) line += unit;
        for (size_t at = 0; at <= line.size(); ++at) {
            const std::string text = line.substr(0, at) + "\x81" + line.substr(at);
            EXPECT_EQ(qz::FirstNonGbkByte(text), FirstBadByteReadSlowly(text)) << at << " in " << line;
        }
    }
}

// Every one of the 3,755 commonest characters (B0A1 to D7F9), written
// alone and as a pair with its neighbour, is GBK text.
TEST(GbkCheck, TheCommonestCharactersAreGbk) {
    std::string previous = "\xB0\xA1";
    for (int lead = 0xB0; lead <= 0xD7; ++lead) {
        for (int trail = 0xA1; trail <= (lead == 0xD7 ? 0xF9 : 0xFE); ++trail) {
            const std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            EXPECT_EQ(qz::CheckGbkText(character).line, 0u) << lead << " " << trail;
            EXPECT_EQ(qz::CheckGbkText(previous + character).line, 0u) << lead << " " << trail;
            previous = character;
        }
    }
}

}  // namespace
