/*
 * Tests of the text helpers that the full-text input readers use, each driven by a table of
 * independent cases. SplitLine turns tagged text into words, dropping stop words, stop tags and,
 * on request, what IsNum calls numbers, and cuts long words on a character boundary. GetLineInfo
 * parses "key=value" items, and FieldText joins a field's lines under a byte limit. SplitLineEx
 * and IsSameWord are reached from outside the namespace by their full names. Multi-byte text is
 * built with qztest::Gbk and printed on failure through qztest::Utf8.
 */
#include "qav/fulltext/build/split_line.h"

#include <gtest/gtest.h>

#include "qav/fulltext/build/input_reader.h"
#include "support/test_support.h"

namespace qav::bm {
namespace {

using Words = std::vector<std::string>;

TEST(SplitLine, KeepsWordsBeforeTheLastSlashAndDropsFilteredTokens) {
    const StrSet stopWords = {qztest::Gbk("的")};
    const StrSet stopTags = {"x"};
    // The tag is whatever follows the last slash, so "a/b/n" keeps "a/b". A word is dropped by its
    // own tag, never by its text: "x" with no slash survives although "x" is a stop tag.
    const struct { std::string text; bool dropNumbers; Words words; } cases[] = {
        {"full text\tsearch", true, {"full", "text", "search"}},
        {"a/b/n c/v", true, {"a/b", "c"}},
        {"2020/m 3.14 3a . x", true, {"3a", "x"}},
        {"2020/m 3.14", false, {"2020", "3.14"}},
        {"/x /n a//n", false, {"a/"}},  // empty words are never words
        {qztest::Gbk("我/r 的/uj ，/x 书/n"), true, {qztest::Gbk("我"), qztest::Gbk("书")}},
        // The euro sign is one byte: its "/" and the blank after it stay theirs.
        {qztest::Gbk("5€/m €/x €符号/n 5€ 约合"), false,
         {qztest::Gbk("5€"), qztest::Gbk("€符号"), qztest::Gbk("5€"), qztest::Gbk("约合")}},
        {"  a   b ", true, {"a", "b"}},
        {"", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitLine(c.text, stopWords, stopTags, c.dropNumbers), c.words) << qztest::Utf8(c.text);
}

TEST(SplitLine, IsNumTellsTheNumbersThatDelNumberDrops) {
    // 0 marks a number that a true dropNumbers removes. The empty string and a lone "." count as
    // numbers, while a sign, a comma or a letter gives -1.
    const struct { const char* text; int result; } cases[] = {
        {"2020", 0}, {"3.14", 0}, {".", 0}, {"", 0}, {"3a", -1}, {"-1", -1}, {"1,000", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(IsNum(c.text), c.result) << c.text;
}

TEST(SplitLine, CutsLongWordsOnACharacterBoundary) {
    const std::string han = qztest::Gbk("字");
    std::string token = "a";
    // The token is 1 + 1,100 × 2 = 2,201 bytes. The kept 2,047 bytes are "a" plus 1,023 whole
    // two-byte characters.
    for (int i = 0; i < 1100; ++i) token += han;
    const Words words = SplitLine(token + "/n", {}, {}, true);
    ASSERT_EQ(words.size(), 1u);
    EXPECT_EQ(words[0], token.substr(0, 2047));  // "a" and 1,023 characters
}

TEST(GetLineInfo, ReadsKeyValueItems) {
    std::map<std::string, std::string> info = {{"old", "1"}};
    // The later "id" wins, "flag" without "=" is skipped, only the first "=" splits "url", and the
    // earlier "old" entry is cleared.
    EXPECT_TRUE(GetLineInfo("id=D001;date=2020;flag;id=D002;url=a=b", info));
    EXPECT_EQ(info, (std::map<std::string, std::string>{{"id", "D002"}, {"date", "2020"}, {"url", "a=b"}}));
    // With no item found the call fails and still leaves the map empty.
    EXPECT_FALSE(GetLineInfo(";;", info));
    EXPECT_TRUE(info.empty());
}

TEST(FieldText, DropsSingleBlanksWidensTabsAndJoinsLines) {
    const struct { std::vector<std::vector<std::string>> lists; std::string text; } cases[] = {
        {{{"full text search"}}, "fulltextsearch"},
        {{{"a  b"}}, "a b"},
        {{{"a\tb"}}, "a    b"},
        {{{"a b", "c d"}, {"e"}}, "ab<br/>cde"},
        {{{qztest::Gbk("中 文")}}, qztest::Gbk("中文")},
        {{{qztest::Gbk("5€  元")}}, qztest::Gbk("5€ 元")},
    };
    for (const auto& c : cases) EXPECT_EQ(FieldText(c.lists), c.text);
}

TEST(FieldText, StopsAtTheLimitWithoutSplittingACharacter) {
    // Each line is 60,001 bytes, so "<br/>" sits at bytes 60,001 to 60,005. The second line's "a"
    // is at 60,006, and an even remainder after it means no two-byte pair was split.
    const std::string line = "a" + std::string(60000, '\xB0');  // "a" then 30,000 two-byte characters
    const std::string text = FieldText({{line, line}});
    EXPECT_LE(text.size(), kMaxFieldTextBytes);
    EXPECT_GT(text.size(), kMaxFieldTextBytes - 2);
    EXPECT_EQ(text.substr(60001, 5), "<br/>");
    EXPECT_EQ((text.size() - 60006 - 1) % 2, 0u);
}

}  // namespace
}  // namespace qav::bm

namespace {

TEST(SplitLineEx, TakesTheNameBeforeAndTheNumberAfterThePattern) {
    const struct {
        const char* text;
        const char* pattern;
        bool found;
        const char* name;
        int64_t number;
    } cases[] = {
        {"doc 17", " ", true, "doc", 17},
        {"a=b=42", "=", true, "a", 0},   // the number is read after the first byte: "b=42"
        {"key::9", "::", true, "key", 0},  // ":9" is no number
        {"key:9", ":", true, "key", 9},
        {"no pattern here", "#", false, "kept", 0},
        {"", " ", false, "kept", 0},
    };
    for (const auto& c : cases) {
        // Presetting "kept" shows that a miss leaves the name untouched. The number is checked
        // only on a match.
        std::string name = "kept";
        int64_t number = -1;
        EXPECT_EQ(qav::bm::SplitLineEx(c.text, c.pattern, &name, &number), c.found) << c.text;
        EXPECT_EQ(name, c.name) << c.text;
        if (c.found) {
            EXPECT_EQ(number, c.number) << c.text;
        }
    }
    // Only the first 102,399 bytes are looked at.
    std::string name;
    int64_t number = 0;
    // 102,399 "a" bytes push the blank past the window. With 102,397 of them, " 5" ends exactly at
    // byte 102,399.
    EXPECT_FALSE(qav::bm::SplitLineEx(std::string(102399, 'a') + " 5", " ", &name, &number));
    EXPECT_TRUE(qav::bm::SplitLineEx(std::string(102397, 'a') + " 5", " ", &name, &number));
    EXPECT_EQ(number, 5);
}

TEST(IsSameWord, ComparesUpToTheFirstBlankOfTheFirstLine) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"word 1 2", "word 7", true},
        {"word 1", "words 1", false},
        {"word 1", "word", false},
        {"word", "word", true},
        {"word", "word 1", false},
        {" x", " y", true},
    };
    // " x" and " y" both have an empty first word, so they compare equal.
    for (const auto& c : cases) EXPECT_EQ(qav::bm::IsSameWord(c.a, c.b), c.same) << c.a << " | " << c.b;
}

}  // namespace
