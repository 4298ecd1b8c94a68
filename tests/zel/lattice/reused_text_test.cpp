/*
 * Tests SetReusedText, which must make a std::string equal to any given text, even one lying
 * inside the string itself. Also tests MoveShortText, which must leave a buffer exactly as memmove
 * would, for every length up to 24 and for overlapping moves in either direction.
 */
#include "zel/lattice/reused_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace zel {
namespace {

TEST(ReusedText, TakesTheNewTextWhateverItsLength) {
    struct Case {
        const char* before;
        const char* text;
    };
    // Cases cover equal, shorter and longer texts, empty on either side, and a 38-byte pair of
    // equal length.
    const Case cases[] = {
        {"(12,3)", "(45,6)"},  // same length: copied in place
        {"(12,3)", "(1,3)"},   // shorter
        {"(1,3)", "(12,3)"},   // longer
        {"", ""},
        {"Word", ""},
        {"", "Word"},
        {"a long text that does not fit in place", "a long text that does not fit in plac!"},
    };
    for (const Case& c : cases) {
        std::string to = c.before;
        SetReusedText(to, c.text);
        EXPECT_EQ(to, c.text) << c.before;
    }
}

TEST(ReusedText, TakesATextLyingInTheStringItself) {
    std::string to = "abcdef";
    SetReusedText(to, std::string_view(to).substr(0, 6));
    EXPECT_EQ(to, "abcdef");
    // "cde" is read from inside to itself, so it must be taken before the string shrinks.
    SetReusedText(to, std::string_view(to).substr(2, 3));
    EXPECT_EQ(to, "cde");
}

TEST(ReusedText, MovesEveryLengthAsMemmoveDoesAlsoOverlapping) {
    // Lengths across every way of copying (up to 3, 4 to 7, 8 to 16,
    // longer), moved forward, in place and backward within one buffer.
    for (size_t length = 0; length <= 24; ++length) {
        for (int shift : {-3, 0, 3}) {
            char expected[40], moved[40];
            // Every byte differs ('A' + i), so any misplaced or clobbered byte shows in the
            // comparison.
            for (size_t i = 0; i < sizeof expected; ++i) expected[i] = moved[i] = static_cast<char>('A' + i);
            // The destination is 5, 8 or 11; the longest move ends at byte 35, inside the 40-byte
            // buffers.
            const size_t from = 8, to = static_cast<size_t>(8 + shift);
            std::memmove(expected + to, expected + from, length);
            MoveShortText(moved + to, moved + from, length);
            EXPECT_EQ(std::string(moved, sizeof moved), std::string(expected, sizeof expected))
                << "length " << length << " shift " << shift;
        }
    }
}

}  // namespace
}  // namespace zel
