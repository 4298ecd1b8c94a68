// The JSON answers of the exported functions: escapes, UTF-8 from GBK, and
// bytes that are not UTF-8, written as the JSON library writes them.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/service/answer_rules.h"

namespace zel {
namespace {

using qztest::Gbk;

TEST(JsonAnswers, TrickyTextsAreEscapedOrReplaced) {
    const struct {
        std::string text;
        const char* json;
    } cases[] = {
        {"a\"b\\c/d", R"j(["a\"b\\c/d"])j"},
        {std::string("\x01\x1f\x7f\b\t\n\f\r", 8), "[\"\\u0001\\u001f\x7f\\b\\t\\n\\f\\r\"]"},
        {std::string("x\0y", 3), R"j(["x\u0000y"])j"},
        {"北京\xF0\x9F\x98\x80", "[\"北京\xF0\x9F\x98\x80\"]"},
        // Cut off by the end, by a plain byte, by another lead byte.
        {"\xE4\xB8", "[\"\xEF\xBF\xBD\"]"},
        {"\xE4\xB8" "A", "[\"\xEF\xBF\xBD" "A\"]"},
        {"\xE4\xE4\xB8\xAD", "[\"\xEF\xBF\xBD中\"]"},
        // Overlong, surrogate, past U+10FFFF, a lone continuation byte.
        {"\xC0\xAF", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
        {"\xED\xA0\x80", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
        {"\xF4\x90\x80\x80", "[\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\"]"},
        {"\x80", "[\"\xEF\xBF\xBD\"]"},
        {"", R"j([""])j"},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonList({c.text}), c.json) << c.json;

    EXPECT_EQ(JsonList(std::vector<std::string>()), "[]");
    EXPECT_EQ(JsonLists({{}, {"(1,2)", "\""}}), R"j([[],["(1,2)","\""]])j");
    EXPECT_EQ(JsonListMap(std::map<std::string, std::vector<std::string>>()), "{}");
    EXPECT_EQ(JsonListMap({{"b", {}}, {"a\n", {"1", "2"}}}), R"j({"a\n":["1","2"],"b":[]})j");
    // GBK in, UTF-8 out; a count past the values stops at their end.
    EXPECT_EQ(JsonListGbk({Gbk("名词"), "n\t\"", "x"}, 2), "[\"名词\",\"n\\t\\\"\"]");
    EXPECT_EQ(JsonListGbk({"a"}, 5), R"j(["a"])j");
    EXPECT_EQ(JsonListGbk({"a"}, -1), "[]");
    EXPECT_EQ(JsonListMapGbk({{Gbk("词"), {Gbk("北京"), ""}}, {"POS", {"n\\"}}}),
              "{\"POS\":[\"n\\\\\"],\"词\":[\"北京\",\"\"]}");
}

// Texts of random bytes, weighted to the ones escapes and UTF-8 care about,
// read the same as the JSON library writes them with invalid bytes replaced.
TEST(JsonAnswers, WrittenAsTheJsonLibraryWritesThem) {
    auto reference = [](const nlohmann::json& value) {
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    };
    static const char kBytes[] = "\0\x01\x1f \"\\/aZ\x7f\x80\xa0\xbf\xc0\xc2\xdf\xe0\xe4\xed\xef\xf0\xf4\xf5\xff"
                                 "\xb0\xa1\xd6\xd0";
    const std::string bytes(kBytes, sizeof kBytes - 1);
    std::mt19937 random(62);
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::string> texts(1 + random() % 4);
        for (std::string& text : texts) {
            const size_t length = random() % 9;
            for (size_t i = 0; i < length; ++i)
                text += random() % 3 ? bytes[random() % bytes.size()] : static_cast<char>(random() % 256);
        }
        ASSERT_EQ(JsonList(texts), reference(texts));
        std::vector<std::string> utf8;
        std::map<std::string, std::vector<std::string>> gbkMap, utf8Map;
        for (const std::string& text : texts) {
            utf8.push_back(ToUtf8(text));
            gbkMap[text] = texts;
        }
        for (const auto& [key, values] : gbkMap) {
            std::vector<std::string>& converted = utf8Map[ToUtf8(key)];
            for (const std::string& value : values) converted.push_back(ToUtf8(value));
        }
        ASSERT_EQ(JsonListGbk(texts, static_cast<int>(texts.size())), reference(utf8));
        ASSERT_EQ(JsonListMapGbk(gbkMap), reference(utf8Map));
    }
}

}  // namespace
}  // namespace zel
