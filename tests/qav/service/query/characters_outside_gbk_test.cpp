// Queries holding a character that GBK has no form for: which characters
// those are, and where the refusal says the first one stands.
#include <gtest/gtest.h>

#include <string>

#include "qav/service/query/characters_outside_gbk.h"

namespace {

std::string Refusal(const std::string& character, const char* code, int position) {
    const std::string at = std::to_string(position);
    return "{\"error\":\"the query holds the character \\\"" + character + "\\\" (" + code + ") at character " + at +
           ", which GBK, the code page of the corpus, cannot hold; it is not run\",\"position\":" + at + "}";
}

TEST(CharactersOutsideGbk, TheFirstIsNamedWithItsPlaceInCharacters) {
    const struct {
        const char* what;
        std::string query;
        std::string refusal;
    } cases[] = {
        {"a character beyond U+FFFF", "上海😀 => count", Refusal("😀", "U+1F600", 3)},
        {"the first of two", "a😀b\u0E01", Refusal("😀", "U+1F600", 2)},
        {"a character of the BMP without a form", "\u0E01上海", Refusal("\u0E01", "U+0E01", 1)},
        {"a control character without a form", "ab\xC2\x80", Refusal("\xC2\x80", "U+0080", 3)},
        {"in a program", "return '\U00020000'\n", Refusal("\U00020000", "U+20000", 9)},
        {"after a broken byte, counted as one", "\xFF" "a😀", Refusal("😀", "U+1F600", 3)},
        // Characters GBK holds, exactly or by a look-alike, and ASCII.
        {"the euro sign of one byte", "€ 上海", ""},
        {"a capital GBK has only in lower case", "\u00C0", ""},
        {"a compatibility ideograph", "\uF900", ""},
        {"the last private-use character", "\uE864", ""},
        {"ASCII, a NUL included", std::string("a\0b\n", 4), ""},
        {"nothing", "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.refusal, qav::RefuseCharactersOutsideGbk(c.query)) << c.what;
}

}  // namespace
