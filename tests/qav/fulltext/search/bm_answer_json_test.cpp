// Full-text answers stay valid JSON once converted from GBK to UTF-8,
// whatever bytes a value holds.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "../build/build_fixture.h"
#include "common/text/encoding.h"
#include "qav/fulltext/search/bm_json_text.h"
#include "qav/fulltext/search/bm_search.h"

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The answer as the service sends it: converted to UTF-8, then parsed.
JsonPtr ParsedAsSent(const std::string& gbk) {
    // The buffer allows three bytes per GBK byte plus one, and is cut to the length the converter
    // returns before cJSON parses it.
    std::string utf8(gbk.size() * 3 + 1, '\0');
    utf8.resize(static_cast<size_t>(gbk_to_utf8(gbk.c_str(), utf8.data(), static_cast<int>(utf8.size()))));
    return JsonPtr(cJSON_Parse(utf8.c_str()), cJSON_Delete);
}

TEST(AnswerJson, EveryValueStaysOneStringThroughTheConversion) {
    // In the expected titles, a lead byte with no valid trail byte becomes a space. A pair whose
    // trail byte is a backslash converts as one character with nothing added.
    const struct {
        const char* name;
        std::string value, utf8;
    } cases[] = {
        {"a lone lead byte at the end", "x/n \x81", "x/n  "},
        {"a lead byte before a quote", "\x81\"a", " \"a"},
        {"a character whose trail byte is a backslash", "\x81\x5C" "a", "\xE4\xB9\x97" "a"},
        {"quote, backslash and controls", "a\"b\\c\t\x01", "a\"b\\c\t\x01"},
        {"a lead byte before DEL", "\x81\x7F", " \x7F"},
    };
    for (const auto& c : cases) {
        // The value must stay one JSON string through conversion, and the "after" member checks
        // that the string closed where it should.
        const JsonPtr json = ParsedAsSent("{\"title\":" + qav::JsonQuoted(c.value) + ",\"after\":\"x\"}");
        ASSERT_NE(json, nullptr) << c.name;
        const cJSON* title = cJSON_GetObjectItem(json.get(), "title");
        ASSERT_TRUE(cJSON_IsString(title)) << c.name;
        EXPECT_EQ(std::string(title->valuestring), c.utf8) << c.name;
        EXPECT_STREQ(cJSON_GetObjectItem(json.get(), "after")->valuestring, "x") << c.name;
    }
}

// Escaping within a room never splits a character or an escape.
TEST(AnswerJson, ACutValueEndsOnAWholeCharacter) {
    // The value is a two-byte character whose trail byte is a backslash, then a quote, then "ab".
    const std::string value = "\x81\x5C\"ab";
    // Room counts escaped bytes. Rooms 0 and 1 fit nothing, since the character needs 2. Rooms 2
    // and 3 fit only the character, since the escaped quote needs 2 more. Room 4 adds the quote, 5
    // adds "a", and 9 holds all 6 bytes.
    const struct {
        size_t room;
        std::string escaped;
    } cases[] = {{0, ""}, {1, ""}, {2, "\x81\x5C"}, {3, "\x81\x5C"}, {4, "\x81\x5C\\\""}, {5, "\x81\x5C\\\"a"},
                   {9, "\x81\x5C\\\"ab"}};
    for (const auto& c : cases) EXPECT_EQ(qav::JsonEscaped(value, c.room), c.escaped) << c.room;
}

// Texts stored in an index that holds odd bytes (its field text file changed
// after the build) answer pages that parse.
TEST(AnswerJson, PagesOfOddFieldTextsParse) {
    qav_bm_test::TestBuild build;
    ASSERT_EQ(build.Run(qav_bm_test::TestConfig({"title"}, {"id"}, 1),
                        {"#Global id=D1\n#Group name=title\nItem:abcd\nTable\n"}),
              1)
        << build.log;
    // Checksums.txt is removed before the text file is rewritten, and the start is still expected
    // to load.
    std::filesystem::remove(build.file("Checksums.txt"));
    // The stored text becomes a character with a backslash trail byte, then "d", then a lone lead
    // byte at the end.
    qztest::WriteFile(build.file("Data_0.ori"), "\x81\x5C" "d\x81");
    qav::CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    ASSERT_TRUE(search.BMSearchInit());
    qav::CBMRet& slot = search.Slot(1);
    // The slot gets one posting left at its defaults, which the test expects to reach the only
    // record, D1.
    qav::bm::Posting record;
    slot.Append(record);

    // Both outputs, GetOrgBuffJSON and GetOrgBuff, must parse to the converted character, "d", and
    // a space where the lone lead byte stood.
    for (int output = 0; output < 2; ++output) {
        search.m_WebOut.clear();
        if (output == 0) search.GetOrgBuffJSON(slot.handle(), 10, 0, "");
        if (output == 1) search.GetOrgBuff(slot.handle(), 10, 0, "");
        const JsonPtr json = ParsedAsSent(search.m_WebOut);
        ASSERT_NE(json, nullptr) << output << ": " << search.m_WebOut;
        const cJSON* document = cJSON_GetArrayItem(cJSON_GetObjectItem(json.get(), "res"), 0);
        EXPECT_STREQ(cJSON_GetObjectItem(document, "title")->valuestring, "\xE4\xB9\x97" "d ") << output;
        EXPECT_STREQ(cJSON_GetObjectItem(document, "id")->valuestring, "D1") << output;
    }
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    qav::g_nEngineType = qav::kEngineStructured;
}

// A document information key or field name whose character ends in a
// backslash byte (乗 is 81 5C in GBK, 誠 D5 5C) stays one name in the
// answers, and in the object filled for a host, which holds UTF-8.
TEST(AnswerJson, NamesWhoseTrailByteIsABackslashParse) {
    const std::string key = "\x81\x5C", field = "\xDF\x5C", other = "\xD5\x5C";  // 乗, 運, 誠
    qav_bm_test::TestBuild build;
    // The configuration's JSON escapes the backslash byte.
    ASSERT_EQ(build.Run(qav_bm_test::TestConfig({field + "\\"}, {"id", key + "\\", other + "\\"}, 1),
                        {"#Global id=D1;" + key + "=v;" + other + "=" + other + "\n#Group name=" + field +
                         "\nItem:abcd\nTable\n"}),
              1)
        << build.log;
    qav::CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    qav::g_pBMEngine = &engine;
    qav::CBMSearch search;
    ASSERT_TRUE(search.BMSearchInit());
    qav::CBMRet& slot = search.Slot(1);
    // Again a default posting stands for the single record D1.
    slot.Append(qav::bm::Posting{});

    // Three views of one record are checked: the page in m_WebOut, DocumentJson wrapped in a "res"
    // array, and the object GetDocInfoBuffJSON fills for a host, printed and wrapped the same way.
    search.GetOrgBuffJSON(slot.handle(), 10, 0, "");
    const int64_t documentKey = qav::bm::DocKey(slot[0].shard, slot[0].docOffset);
    const std::string document = search.DocumentJson(documentKey, "");
    const JsonPtr object(cJSON_CreateObject(), cJSON_Delete);
    ASSERT_TRUE(search.GetDocInfoBuffJSON(documentKey, "", object.get()));
    const std::unique_ptr<char, decltype(&cJSON_free)> printed(cJSON_PrintUnformatted(object.get()), cJSON_free);
    const JsonPtr hosts(cJSON_Parse(("{\"res\":[" + std::string(printed.get()) + "]}").c_str()), cJSON_Delete);
    // Only the first two go through ParsedAsSent; the host object is parsed as printed, since it
    // already holds UTF-8.
    const JsonPtr sent[] = {ParsedAsSent(search.m_WebOut), ParsedAsSent("{\"res\":[" + document + "]}")};
    for (const cJSON* json : {sent[0].get(), sent[1].get(), hosts.get()}) {
        ASSERT_NE(json, nullptr) << search.m_WebOut << "\n" << document << "\n" << printed.get();
        const cJSON* found = cJSON_GetArrayItem(cJSON_GetObjectItem(json, "res"), 0);
        // Each name must come back converted as one key: the information key with "v", the field
        // with its text "abcd", and the other key with its own converted value.
        EXPECT_STREQ(cJSON_GetObjectItem(found, "\xE4\xB9\x97")->valuestring, "v");
        EXPECT_STREQ(cJSON_GetObjectItem(found, "\xE9\x81\x8B")->valuestring, "abcd");
        EXPECT_STREQ(cJSON_GetObjectItem(found, "\xE8\xAA\xA0")->valuestring, "\xE8\xAA\xA0");
        EXPECT_STREQ(cJSON_GetObjectItem(found, "id")->valuestring, "D1");
    }
    search.BMSearchExit();
    qav::g_pBMEngine = nullptr;
    // The engine type is reset to structured so later tests start from the same setting.
    qav::g_nEngineType = qav::kEngineStructured;
}

}  // namespace
