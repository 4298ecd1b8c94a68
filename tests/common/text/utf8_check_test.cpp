// Strict UTF-8 checks of answers and requests, with the bad byte anywhere
// in a long run of ASCII, which the check skips a word at a time.
#include <gtest/gtest.h>

#include <string>

#include "common/text/utf8_check.h"

namespace {

using namespace std::string_literals;

TEST(Utf8Check, StrictFormsAreTold) {
    struct Case {
        std::string text;
        bool valid;
    } cases[] = {
        {"", true},
        {"plain ASCII text longer than one word", true},
        {"\xE4\xB8\xAD\xE5\x9B\xBD and \xF0\x9F\x98\x80", true},
        {"nul\0inside"s, true},
        {"\xC0\xAF", false},            // overlong "/"
        {"\xE0\x80\xAF", false},        // overlong, three bytes
        {"\xED\xA0\x80", false},        // a surrogate
        {"\xF4\x90\x80\x80", false},    // past U+10FFFF
        {"\xE4\xB8", false},            // cut at the end
        {"\xB8\xAD", false},            // a trail byte first
        {"\xFF", false},
        {"\xE1\x80\x80\xEC\xBF\xBF\xEE\x80\x80\xEF\xBF\xBF\xED\x9F\xBF", true},  // three-byte ends
        {"\xE4\xB8\x41", false},     // an ASCII byte for the last trail byte
        {"\xE4\x41\xAD", false},     // ... for the first
        {"\xE4\xB8\xAD\xE4", false},  // cut after a whole character
        {"\xE4\xB8\xC0", false},     // a lead byte for a trail byte
    };
    for (const Case& c : cases) EXPECT_EQ(qz::IsValidUtf8(c.text), c.valid) << c.text;
}

TEST(Utf8Check, ABadByteAnywhereInALongRunIsFound) {
    const std::string ascii(24, 'a');
    for (size_t at = 0; at < ascii.size(); ++at) {
        std::string text = ascii;
        text[at] = '\xC0';
        EXPECT_FALSE(qz::IsValidUtf8(text)) << at;
        EXPECT_EQ(qz::ValidUtf8(text), ascii.substr(0, at) + "\xEF\xBF\xBD" + ascii.substr(at + 1)) << at;
        text[at] = '\xC3';  // starts a two-byte character with the 'a' after it: still bad
        EXPECT_FALSE(qz::IsValidUtf8(text)) << at;
    }
    EXPECT_TRUE(qz::IsValidUtf8(ascii + "\xC3\xA9" + ascii));
}

TEST(Utf8Check, ACutTextEndsWhereACharacterEnds) {
    const std::string text = "a\xE4\xB8\xAD\xF0\x9F\x98\x80";  // a, a 3-byte and a 4-byte character
    const struct {
        size_t maxBytes;
        size_t length;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {4, 4}, {7, 4}, {8, 8}, {100, 8}};
    for (const auto& c : cases) EXPECT_EQ(qz::Utf8PrefixLength(text, c.maxBytes), c.length) << c.maxBytes;
}

}  // namespace
