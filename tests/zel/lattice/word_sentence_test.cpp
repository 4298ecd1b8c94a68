#include "zel/lattice/word_sentence.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/json_input.h"
#include "zel/lattice/lattice.h"

namespace zel {
namespace {

using Strings = std::vector<std::string>;

// The strings of an array member as the full parser hands them on: C
// strings, so a decoded NUL ends one.
Strings ParserStrings(const cJSON* json, const char* key) {
    Strings out;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItemCaseSensitive(json, key)) out.emplace_back(item->valuestring);
    return out;
}

// Texts in the common form: the reader takes each and reads the strings the
// full parser reads.
TEST(WordSentence, ReadsWhatTheParserReads) {
    const char* texts[] = {
        R"({"Units":["中国","发展"],"POS":["ns","v"]})",
        R"({"POS":["ns","v"],"Units":["中国","发展"]})",
        " \t\r\n{ \"Units\" : [ \"中国\" , \"发展\" ] , \"POS\" : [\"ns\",\"v\"] } \n",
        "\x01{\"Units\":[\"a\"]}\x1f",
        R"({"Units":[]})",
        R"({"Units":[],"POS":[]})",
        R"({"Units":["", "x"],"POS":["n"]})",
        R"({"Units":["a\"b","c\\d","e\/f","\b\f\n\r\t"]})",
        R"({"Units":["\u4e2d\u56FD","\u00e9\u0041","\u20AC"]})",
        R"({"Units":["\ud83d\ude00","x\uD834\uDD1Ey"]})",
        R"({"Units":["ab\u0000cd","\u0000"],"POS":["n\u0000v","v"]})",
        R"({"Unit\u0073":["中"]})",
        "{\"Units\":[\"tab\tinside\"]}",
    };
    WordSentence words;
    for (const char* text : texts) {
        ASSERT_TRUE(words.Read(text)) << text;
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(text), cJSON_Delete);
        ASSERT_TRUE(json) << text;
        Strings units, tags;
        for (size_t i = 0; i < words.UnitCount(); ++i) units.emplace_back(words.UnitAt(i));
        for (size_t i = 0; i < words.TagCount(); ++i) tags.emplace_back(words.TagAt(i));
        EXPECT_EQ(units, ParserStrings(json.get(), "Units")) << text;
        EXPECT_EQ(tags, ParserStrings(json.get(), "POS")) << text;
        EXPECT_EQ(words.HasTags(), cJSON_GetObjectItemCaseSensitive(json.get(), "POS") != nullptr) << text;
    }
    ASSERT_TRUE(words.Read(R"({"Units":["\ud83d\ude00","\u00e9"]})"));
    EXPECT_STREQ(words.UnitAt(0), "\xF0\x9F\x98\x80");
    EXPECT_STREQ(words.UnitAt(1), "\xC3\xA9");
}

// Everything else is left to the full parser, valid JSON or not.
TEST(WordSentence, LeavesOtherTextsToTheParser) {
    const char* texts[] = {
        // other members, kinds of value or shapes
        R"({"Units":["中国"],"Type":"Chunk"})",
        R"({"Units":["中国"],"Tag":["n"]})",
        R"({"Chunk":["中国"]})",
        R"({"Units":["中国",1]})",
        R"({"Units":[null]})",
        R"({"Units":"中国"})",
        R"({"Units":["中国"],"POS":"n"})",
        R"({"POS":["n"]})",
        R"({"Units":["a"],"Units":["b"]})",
        R"({"units":["a"]})",
        R"({})",
        R"(["中国"])",
        "\xEF\xBB\xBF{\"Units\":[\"a\"]}",
        R"({"Units":["a"]} trailing)",
        // escapes the reader does not decode itself
        R"({"Units":["\uZZZZ"]})",
        R"({"Units":["\u12"]})",
        R"({"Units":["\udc00"]})",
        R"({"Units":["\ud800x"]})",
        R"({"Units":["\ud800\u0041"]})",
        R"({"Units":["\x"]})",
        // not JSON
        R"({"Units":["a",]})",
        R"({"Units":["a"],})",
        R"({"Units":["a")",
        R"({"Units":["a)",
        R"({"Units" ["a"]})",
        "",
        "plain text",
    };
    WordSentence words;
    for (const char* text : texts) EXPECT_FALSE(words.Read(text)) << text;
}

// The whole index of a lattice: every key with its values.
std::map<std::string, Strings> Index(const CLattice& lattice) {
    std::map<std::string, Strings> index;
    lattice.keyValues->CollectKVInfoEx(index);
    return index;
}

// A sentence in the common form builds the lattice the full parser's tree
// builds (a member the reader does not take sends the same sentence there).
TEST(WordSentence, BuildsTheLatticeOfTheParsedSentence) {
    struct Case {
        const char* common;
        const char* parsed;
    };
    const Case cases[] = {
        {R"({"Units":["中国","发展","很","快"],"POS":["ns","v","d","a"]})",
         R"({"Units":["中国","发展","很","快"],"POS":["ns","v","d","a"],"Other":1})"},
        {R"({"Units":["要","有","礼貌", ""],"POS":["v","v","n","x"]})",
         R"({"Other":1,"Units":["要","有","礼貌", ""],"POS":["v","v","n","x"]})"},
        {R"({"Units":["Debian","的\u9879\u76ee","，"],"POS":["eng"]})",
         R"({"Units":["Debian","的\u9879\u76ee","，"],"POS":["eng"],"Other":1})"},
        {R"({"Units":[]})", R"({"Units":[],"Other":1})"},
        // a tag beyond ASCII, and a word longer than most
        {R"({"Units":["中国","中华人民共和国国务院办公厅秘书局文电处理中心"],"POS":["名词","nt"]})",
         R"({"Units":["中国","中华人民共和国国务院办公厅秘书局文电处理中心"],"POS":["名词","nt"],"Other":1})"},
    };
    for (const Case& c : cases) {
        CLattice common, parsed;
        int from = -1, to = -1, parsedFrom = -1, parsedTo = -1;
        bool built = false, parsedBuilt = false;
        ASSERT_TRUE(InputJsonUtf8(&common, c.common, from, to, built)) << c.common;
        ASSERT_TRUE(InputJsonUtf8(&parsed, c.parsed, parsedFrom, parsedTo, parsedBuilt)) << c.parsed;
        EXPECT_EQ(built, parsedBuilt) << c.common;
        EXPECT_EQ(from, parsedFrom) << c.common;
        EXPECT_EQ(to, parsedTo) << c.common;
        EXPECT_EQ(common.normSentence, parsed.normSentence) << c.common;
        EXPECT_EQ(Index(common), Index(parsed)) << c.common;
    }
}

// A sentence that is not strict UTF-8 is no JSON sentence, in the common
// form or not, wherever the bad bytes lie: the host's text is then built as
// plain text.
TEST(WordSentence, InvalidUtf8IsNoSentence) {
    const char* bad[] = {
        "\xC0\xAF",               // an overlong "/"
        "\xED\xA0\x80",           // a surrogate
        "\xB8\xAD",               // a trail byte first
        "\xE4\xB8",               // a character cut by the closing quote
        "\xE4\\u4e2d",           // a lead byte before an escape
        "\xE4\xB8\xAD\xF5\x80",  // past the last lead byte
    };
    for (const char* word : bad) {
        for (const std::string& text : {R"({"Units":["中",")" + std::string(word) + R"("],"POS":["n","n"]})",
                                         R"({"Units":["中"],"POS":["n",")" + std::string(word) + R"("]})",
                                         R"({"Other":1,"Units":[")" + std::string(word) + R"("]})"}) {
            CLattice lattice;
            int from = -1, to = -1;
            bool built = false;
            EXPECT_FALSE(InputJsonUtf8(&lattice, text.c_str(), from, to, built)) << text;
        }
    }
}

}  // namespace
}  // namespace zel
