// New sentences a host hands the lattice: each one a new analysis, refused
// whole when it cannot be built, never a unit without characters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/lattice/error_msg.h"

namespace zel {
namespace {

// Each test gets a fresh lattice handle from ZEL_LatticeInit and ends it with ZEL_Term; the
// helpers below read the handle's answers back as strings.
class SentenceInput : public ::testing::Test {
protected:
    void SetUp() override { handle = ZEL_LatticeInit(); }
    void TearDown() override { ZEL_Term(handle); }
    std::string Text() { return Call([&](char* o, int s) { return ZEL_GetText(handle, o, s); }); }
    std::string Word(const char* reference) {
        return Call([&](char* o, int s) { return ZEL_GetWord(handle, reference, o, s); });
    }
    std::string Relations() {
        // The buffer is static, so every call to Relations reuses it and reads whatever the latest
        // ZEL_GetRelations call left there.
        static char out[ZEL_LIST_ANSWER_BYTES];
        ZEL_GetRelations(handle, nullptr, out);
        return out;
    }
    template <typename F>
    std::string Call(F f) {
        // The vector starts zero-filled, so a call that writes nothing reads back as "". Only the
        // text up to the first NUL is kept; f's return value is ignored.
        std::vector<char> out(200000);
        f(out.data(), static_cast<int>(out.size()));
        return out.data();
    }
    void* handle = nullptr;
};

TEST_F(SentenceInput, ANewSentenceStartsANewAnalysis) {
    struct Case {
        const char* first;
        const char* second;
        const char* text;
    };
    // The second sentence inside the first, equal to it, or a JSON form of
    // a part of it: nothing of the first analysis stays.
    for (const Case& c : {Case{"删除 文件 和 目录", R"({"Units":["文件"],"POS":["n"]})", "文件"},
                          Case{"删除文件", "删除文件", "删除文件"},
                          Case{R"({"Units":["删除","文件"]})", R"({"Units":["删除","文件"]})", "删除文件"}}) {
        // The first sentence is loaded and given a relation and a grid key. Setting the second
        // sentence must then drop both, even when the two texts are equal.
        ASSERT_EQ(ZEL_SetText(handle, c.first), 1) << c.first;
        ASSERT_EQ(ZEL_AddRelation(handle, "(1,1)", "(3,1)", "VOB"), 1) << c.first;
        ASSERT_EQ(ZEL_AddGridKV(handle, "Seen", "yes"), 1);
        ASSERT_EQ(ZEL_SetText(handle, c.second), 1) << c.second;
        EXPECT_EQ(Text(), c.text) << c.second;
        EXPECT_EQ(Relations(), "") << c.second;
        EXPECT_EQ(Call([&](char* o, int s) { return ZEL_GetGridKVs(handle, "Seen", o, s); }), "[]") << c.second;
    }
    // A structure added to the sentence is still annotated in place.
    ASSERT_EQ(ZEL_SetText(handle, "删除文件"), 1);
    // The structure is laid over the existing text instead of replacing it, so its noun 文件 is
    // found at (3,2) of 删除文件.
    ASSERT_EQ(ZEL_AddStructure(handle, R"({"Units":["文件"],"POS":["n"]})"), 1);
    EXPECT_EQ(Text(), "删除文件");
    EXPECT_EQ(Call([&](char* o, int s) { return ZEL_GetUnitsByKV(handle, "POS=n", o, s); }), "[\"(3,2)\"]");
}

TEST_F(SentenceInput, TextWithoutValidCharactersEmptiesTheLattice) {
    ASSERT_EQ(ZEL_SetText(handle, "删除文件"), 1);
    // An empty text is accepted with 1 but leaves the lattice with no text and no units.
    EXPECT_EQ(ZEL_SetText(handle, ""), 1);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(Call([&](char* o, int s) { return ZEL_GetUnits(handle, o, s); }), "[]");

    ASSERT_EQ(ZEL_SetText(handle, "删除文件"), 1);
    // The bytes 0xFF 0xFE form no character, so the call answers 0. The earlier sentence is still
    // gone, and the reason is logged.
    EXPECT_EQ(ZEL_SetText(handle, "\xff\xfe"), 0);
    EXPECT_EQ(Text(), "");
    EXPECT_NE(std::string(MessageLog()).find("ZEL_SetText: the text holds no character"), std::string::npos);
}

TEST_F(SentenceInput, ATooLongJsonSentenceIsRefused) {
    // 6,000 words of five characters: 60,000 GBK bytes.
    std::string json = R"({"Units":[)";
    // 6,000 words × 5 characters × 2 GBK bytes gives 60,000 bytes, past the 51,199 limit. The
    // 5,000 words below give 50,000 bytes and fit.
    for (int i = 0; i < 6000; ++i) json += std::string(i ? "," : "") + "\"删除文件夹\"";
    json += "]}";
    ASSERT_EQ(ZEL_SetText(handle, "删除文件"), 1);
    EXPECT_EQ(ZEL_SetText(handle, json.c_str()), 0);
    EXPECT_EQ(Text(), "");
    EXPECT_NE(std::string(MessageLog()).find("JSON sentence refused: a sentence longer than 51,199 GBK bytes"),
              std::string::npos);
    // One of 5,000 such words (50,000 bytes) is taken.
    json = R"({"Units":[)";
    for (int i = 0; i < 5000; ++i) json += std::string(i ? "," : "") + "\"删除文件夹\"";
    json += "]}";
    EXPECT_EQ(ZEL_SetText(handle, json.c_str()), 1);
    // 5,000 five-character words make 25,000 characters. Counting from 0, the range from 24,995 to
    // the end (-1) is exactly the last word.
    EXPECT_EQ(Call([&](char* o, int s) { return ZEL_GetTextByRange(handle, 24995, -1, o, s); }), "删除文件夹");
}

// A JSON sentence whose units hold no character is refused as such.
TEST_F(SentenceInput, AJsonSentenceWithoutCharactersIsRefusedAsEmpty) {
    // The three forms are no units, only empty units, and a unit holding just a blank; each counts
    // as having no character. Only log text added after `before` is searched, so an older message
    // cannot satisfy the check.
    for (const char* json : {R"({"Units":[],"POS":[]})", R"({"Units":["",""]})", R"({"Units":[" "]})"}) {
        ASSERT_EQ(ZEL_SetText(handle, "删除文件"), 1);
        const size_t before = std::string(MessageLog()).size();
        EXPECT_EQ(ZEL_SetText(handle, json), 0) << json;
        EXPECT_EQ(Text(), "") << json;
        const std::string added = std::string(MessageLog()).substr(before);
        EXPECT_NE(added.find("JSON sentence refused: a sentence without characters"), std::string::npos) << added;
    }
}

TEST_F(SentenceInput, AWordGbkCannotHoldIsARealUnit) {
    // 𠀀 lies beyond U+FFFF and has no GBK form, yet it stays a unit of its own, written □. The
    // empty unit adds no character.
    ASSERT_EQ(ZEL_SetText(handle, R"({"Units":["删除","𠀀","","文件"],"POS":["v","n","n","n"]})"), 1);
    EXPECT_EQ(Text(), "删除□文件");
    const std::string nouns = Call([&](char* o, int s) { return ZEL_GetUnitsByKV(handle, "POS=n", o, s); });
    // Unit ids read as (index of the last character from 0, length). In 删除□文件 the □ is (2,1), and
    // 文件 ends at character 4, giving (4,2).
    EXPECT_EQ(nouns, "[\"(2,1)\",\"(4,2)\"]");
    EXPECT_EQ(Word("(2,1)") + Word("(4,2)"), "□文件");
    // From=2&To=2 confirms that the □ unit covers character 2 alone.
    EXPECT_EQ(ZEL_IsUnit(handle, "(2,1)", "From=2&To=2"), 1);
}

TEST_F(SentenceInput, JsonSentencesReadTheSameWithoutTheWholeTextInGbk) {
    // Valid UTF-8 is parsed as it stands; a stray byte after the object
    // sends the same sentence through the GBK form of the whole text.
    const char* sentences[] = {
        R"({"Units":["删除","\u6587\u4ef6"],"POS":["v","n"]})",
        R"({"Units":["删除","𠀀","文件"],"POS":["v","n","n"]})",
        "{\"Units\":[\"删\xC2\xA0除\",\"文件\"],\"POS\":[\"v\",\"n\"]}",  // U+00A0: not in GBK
        "{\"Units\":[\"删除\",\xC2\xA0\"文件\"],\"POS\":[\"v\",\"n\"]}",
        R"({"Type":"Chunk","Units":["删除/v 文件/n","目录/n"],"ST":"源"})",
        R"({"Units":["删除","文件"],"Groups":[{"HeadID":0,"Group":[{"SubID":1,"Role":"宾语"}]}]})",
    };
    // dump gathers the text, every grid key, the keys of each unit (found by scanning the "(...)"
    // ids in the unit list) and the relations. Any difference between the two readings of a
    // sentence therefore shows up in the string.
    auto dump = [&] {
        std::string all = Text() + " " + Call([&](char* o, int s) { return ZEL_GetGridKVs(handle, "", o, s); });
        const std::string units = Call([&](char* o, int s) { return ZEL_GetUnits(handle, o, s); });
        for (size_t at = units.find('('); at != std::string::npos; at = units.find('(', at + 1)) {
            const std::string id = units.substr(at, units.find(')', at) - at + 1);
            all += " " + id + Call([&](char* o, int s) { return ZEL_GetUnitKVs(handle, id.c_str(), "", o, s); });
        }
        return all + Relations();
    };
    for (const char* sentence : sentences) {
        ASSERT_EQ(ZEL_SetText(handle, sentence), 1) << sentence;
        const std::string direct = dump();
        // A trailing 0xFF byte makes the text invalid UTF-8 and sends it through the GBK form of
        // the whole text. The result must match the direct reading exactly.
        ASSERT_EQ(ZEL_SetText(handle, (std::string(sentence) + "\xFF").c_str()), 1) << sentence;
        EXPECT_EQ(dump(), direct) << sentence;
        // Requiring 文件 in the output keeps two equally empty dumps from passing the comparison.
        EXPECT_NE(direct.find("文件"), std::string::npos) << direct;
    }
}

}  // namespace
}  // namespace zel
