#include "zel/lattice/json_input.h"

#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/unit_values.h"

namespace zel {
namespace {

using qztest::Gbk;

class JsonInput : public ::testing::Test {
protected:
    // The JSON text reaches the library in GBK.
    bool Input(const char* utf8) { return InputJson(&lattice, Gbk(utf8).c_str(), "JSON", from, to); }
    CUnit* Unit(const char* id) { return lattice.GetLatticeUnit(id); }

    CLattice lattice;
    int from = -1, to = -1;
};

TEST_F(JsonInput, UnitsWithTags) {
    ASSERT_TRUE(Input(R"({"Units":["中国","发展"],"POS":["ns","名词"]})"));
    EXPECT_EQ(lattice.normSentence, Gbk("中国发展"));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 3);
    ASSERT_NE(Unit("(1,2)"), nullptr);
    ASSERT_NE(Unit("(3,2)"), nullptr);
    EXPECT_EQ(Unit("(1,2)")->Word, Gbk("中国"));
    EXPECT_EQ(Values(*Unit("(1,2)"), "POS"), std::vector<std::string>{"ns"});
    EXPECT_EQ(Values(*Unit("(3,2)"), "POS"), std::vector<std::string>{Gbk("名词")});

    CLattice fresh;
    ASSERT_TRUE(InputJson(&fresh, Gbk(R"({"Units":["中国","发展"],"POS":["ns"]})").c_str(), "JSON", from, to));
    EXPECT_TRUE(Values(*fresh.GetLatticeUnit("(1,2)"), "POS").empty());
}

TEST_F(JsonInput, DependencyGroupsRecordRelations) {
    ASSERT_TRUE(Input(R"({"Units":["中国","发展"],"Deps":[{"Head":1,"Dep":[{"Key":"SBV VOB","Value":0}]}]})"));
    CUnit& head = *Unit("(3,2)");
    CUnit& dependent = *Unit("(1,2)");
    EXPECT_EQ(Values(head, "GroupID"), std::vector<std::string>{"1"});
    EXPECT_EQ(Values(dependent, "GroupID"), std::vector<std::string>{"1"});
    EXPECT_EQ(Values(head, "USubDep"), std::vector<std::string>{"(1,2)"});
    EXPECT_EQ(Values(head, "RSubDep"), (std::vector<std::string>{"SBV", "VOB"}));
    EXPECT_EQ(Values(dependent, "UHeadDep-VOB"), std::vector<std::string>{"(3,2)"});
    EXPECT_STREQ(lattice.GetRelationKVStr("(3,2)", "(1,2)", "SBV VOB"), "");
    std::vector<std::string> values;
    int n = 0;
    lattice.keyValues->GetKVs("RRoot", values, n);
    EXPECT_EQ(std::vector<std::string>(values.begin(), values.begin() + n), (std::vector<std::string>{"SBV", "VOB"}));
    EXPECT_TRUE(lattice.keyValues->find("URootDep", "(3,2)"));
    EXPECT_TRUE(lattice.keyValues->find("RRootDep", "VOB"));

    // Roles in GBK, places outside the units skipped, source tag from "ST".
    ASSERT_TRUE(Input(R"({"ST":"人工","Units":["中国","发展"],"Groups":[{"HeadID":0,"Group":[{"Role":"主语","SubID":1},{"Role":"x","SubID":7}]},{"HeadID":9}]})"));
    EXPECT_EQ(Values(*Unit("(1,2)"), Gbk("USub人工-主语")), std::vector<std::string>{"(3,2)"});
    EXPECT_EQ(lattice.groupCounter, 2);
}

TEST_F(JsonInput, SentenceInsideTheLatticeIsAnnotatedInPlace) {
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱中国发展").c_str()));
    std::string kept;
    lattice.AddNewUnit(1, Gbk("我爱").c_str(), kUnitWord, kept, -1, false, "");
    ASSERT_TRUE(Input(R"({"Units":["中国","发展"]})"));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(to, 5);
    EXPECT_NE(Unit(kept.c_str()), nullptr);
    EXPECT_EQ(Unit("(3,2)")->Word, Gbk("中国"));
    EXPECT_EQ(Unit("(5,2)")->From, 4);

    // Bytes that match only across character boundaries are no match.
    CLattice shifted;
    ASSERT_TRUE(shifted.LatticeBuild("\xB0\xA1\xB0\xA1"));  // the match of "\xA1\xB0" is at an odd byte
    ASSERT_TRUE(InputJson(&shifted, "{\"Word\":[\"\xA1\xB0\"]}", "JSON", from, to));
    EXPECT_EQ(shifted.normSentence, "\xA1\xB0");
    EXPECT_EQ(from, 0);
}

TEST_F(JsonInput, ChunksAndSentenceKinds) {
    ASSERT_TRUE(Input(R"({"Chunk":["a/n b/v","cd"]})"));
    CUnit& chunk = *Unit("(1,2)");
    EXPECT_EQ(chunk.UnitType, kUnitChunk);
    EXPECT_EQ(chunk.Word, Gbk("ａｂ"));
    EXPECT_EQ(Values(*Unit("(0,2)"), "POS"), std::vector<std::string>{"n"});
    EXPECT_EQ(Values(*Unit("(1,3)"), "POS"), std::vector<std::string>{"v"});
    EXPECT_EQ(lattice.columns[3].unitCount, 3);  // the single token is the chunk alone

    ASSERT_TRUE(Input(R"({"Type":"Sent","Units":["甲乙"]})"));
    EXPECT_EQ(lattice.normSentence, Gbk("甲乙"));
    EXPECT_EQ(lattice.columns[1].unitCount, 2);

    // Word input takes each string whole in both passes.
    ASSERT_TRUE(Input(R"({"Word":["a/b"]})"));
    EXPECT_EQ(to, 2);
    EXPECT_EQ(Unit("(2,2)")->Word, Gbk("ａ／ｂ"));
}

// The object form: units as objects, their relations beside them.
class JsonInputEx : public JsonInput {
protected:
    bool InputEx(const char* utf8, const char* tag = "JSON") {
        const std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(utf8), cJSON_Delete);
        return InputJson_GroupEx(&lattice, json.get(), tag, from, to);
    }
};

TEST_F(JsonInputEx, UnitsAndTheirRelations) {
    ASSERT_TRUE(InputEx(R"({"Att":{"Source":"人工"},"Units":[
        {"Unit":"中国","R":"主语","U1":1,"U2":0,"Att":"Score=3"},
        {"Unit":"发展","R":"x","U1":1,"U2":9},
        {"Unit":"好"},
        {"NoUnit":"不读"},
        {"Unit":"不读"}]})"));
    EXPECT_EQ(lattice.normSentence, Gbk("中国发展好"));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, 4);
    ASSERT_NE(Unit("(1,2)"), nullptr);
    EXPECT_EQ(Unit("(1,2)")->UnitType, kUnitWord);
    EXPECT_EQ(lattice.columns[4].unitCount, 2);  // the one-character word is the column's own unit
    // The relation with its attribute text; a place outside the units
    // records nothing; reading stops at the element without a relation.
    EXPECT_EQ(Values(*Unit("(3,2)"), Gbk("USub人工")), std::vector<std::string>{"(1,2)"});
    EXPECT_EQ(Values(*Unit("(1,2)"), Gbk("UHead人工-主语")), std::vector<std::string>{"(3,2)"});
    const char* attributes = lattice.GetRelationKVStr("(3,2)", "(1,2)", Gbk("主语").c_str());
    ASSERT_NE(attributes, nullptr);
    EXPECT_NE(std::string(attributes).find("Score=3"), std::string::npos);
    EXPECT_EQ(lattice.GetRelationKVStr("(3,2)", "(1,2)", "x"), nullptr);
    EXPECT_FALSE(lattice.keyValues->find("URoot", "(3,2)"));
}

TEST_F(JsonInputEx, ChunkAndSentenceKindsAndRefusals) {
    ASSERT_TRUE(InputEx(R"({"Att":{"Type":"Chunk"},"Units":[{"Unit":"甲乙"},{"Unit":"丙"}]})"));
    EXPECT_EQ(Unit("(1,2)")->UnitType, kUnitChunk);
    EXPECT_EQ(lattice.columns[1].unitCount, 3);  // no word units inside a chunk

    ASSERT_TRUE(InputEx(R"({"Att":{"Type":"Sent"},"Units":[{"Unit":"天地"}]})"));
    EXPECT_EQ(lattice.normSentence, Gbk("天地"));
    EXPECT_EQ(lattice.columns[1].unitCount, 2);

    // A sentence found in the lattice is annotated in place.
    ASSERT_TRUE(lattice.LatticeBuild(Gbk("我爱中国").c_str()));
    ASSERT_TRUE(InputEx(R"({"Units":[{"Unit":"中国"}]})"));
    EXPECT_EQ(from, 2);
    EXPECT_EQ(Unit("(3,2)")->Word, Gbk("中国"));

    EXPECT_FALSE(InputEx(R"({"Unit":"中国"})"));
    EXPECT_FALSE(InputEx(R"(["中国"])"));
}

TEST_F(JsonInput, FallsBackToAPlainBuild) {
    for (const char* text : {"plain text", "{not json", "{\"Other\":1}"}) {
        from = to = -7;
        EXPECT_FALSE(Input(text)) << text;
        EXPECT_TRUE(InputData(&lattice, Gbk(text).c_str(), from, to));
        EXPECT_EQ(from, -7);
        EXPECT_GT(lattice.columnCount, 0) << text;
    }
    EXPECT_EQ(lattice.normSentence.substr(0, 4), Gbk("｛＂"));
}

// The sentence drops blanks, so a unit's blanks span no column: a blank
// unit between two words (as a segmenter gives it) makes no unit, and the
// words after it keep the columns of their characters.
TEST_F(JsonInput, BlanksInUnitsSpanNoColumn) {
    struct Case {
        const char* json;
        const char* sentence;
        std::vector<std::string> units;  // id, word and part of speech of every tagged unit
    } cases[] = {
        {R"({"Units":["新"," ","火"],"POS":["a","x","n"]})", "新火", {"(0,1) 新 a", "(1,1) 火 n"}},
        {R"({"Units":["Debian","  ","系统"],"POS":["eng","x","n"]})", "ＤＥＢＩＡＮ系统",
         {"(5,2) Ｄｅｂｉａｎ eng", "(7,2) 系统 n"}},
        {R"({"Units":["新 火","炉"],"POS":["a","n"]})", "新火炉", {"(1,2) 新火 a", "(2,1) 炉 n"}},
        {R"({"Units":["新","\t","火"],"POS":["a","x","n"]})", "新火", {"(0,1) 新 a", "(1,1) 火 n"}},
        {R"({"Units":["新",{"x":1}," ","火"],"POS":["a","x","x","n"]})", "新火", {"(0,1) 新 a", "(1,1) 火 n"}},
        {R"({"Units":["新","","火"],"POS":["a","x","n"]})", "新火", {"(0,1) 新 a", "(1,1) 火 n"}},
    };
    // Both roads: the GBK text and the UTF-8 text of a host.
    for (bool utf8 : {false, true}) {
        for (const Case& c : cases) {
            CLattice fresh;
            bool built = false;
            if (utf8)
                ASSERT_TRUE(InputJsonUtf8(&fresh, c.json, from, to, built)) << c.json;
            else
                ASSERT_TRUE(InputData(&fresh, Gbk(c.json).c_str(), from, to)) << c.json;
            EXPECT_EQ(fresh.normSentence, Gbk(c.sentence)) << c.json;
            std::vector<std::string> units, expected;
            for (const std::string& unit : c.units) expected.push_back(Gbk(unit.c_str()));
            for (CCandidate& column : fresh.columns)
                for (int i = 0; i < column.unitCount; ++i) {
                    CUnit& unit = column.units[static_cast<size_t>(i)];
                    for (const std::string& pos : Values(unit, "POS")) units.push_back(unit.Unit + " " + unit.Word + " " + pos);
                }
            EXPECT_EQ(units, expected) << c.json << " utf8 " << utf8;
        }
    }
    // A host's character beyond U+FFFF keeps its column as the white square.
    CLattice fresh;
    bool built = false;
    ASSERT_TRUE(InputJsonUtf8(&fresh, R"({"Units":["😀火","炉"]})", from, to, built));
    EXPECT_EQ(fresh.normSentence, Gbk("□火炉"));
    ASSERT_NE(fresh.GetLatticeUnit("(1,2)"), nullptr);
    EXPECT_EQ(fresh.GetLatticeUnit("(1,2)")->Word, Gbk("□火"));
}

// A tag is cut to its field (507 bytes in GBK) whether it is ASCII alone or
// not, wherever its first other character stands.
TEST_F(JsonInput, TagsAreCutToTheirField) {
    const std::string x505(505, 'x'), x507(507, 'x');
    const std::pair<std::string, std::string> cases[] = {
        // the tag sent (UTF-8), the tag held (GBK)
        {"n", "n"},
        {"名词", Gbk("名词")},
        {x507, x507},
        {x507 + "xyz", x507},
        {x507 + "名", x507},
        {x505 + "名词", x505 + Gbk("名")},
    };
    for (const auto& [sent, held] : cases) {
        CLattice fresh;
        bool built = false;
        const std::string json = R"({"Units":["中国"],"POS":[")" + sent + R"("]})";
        ASSERT_TRUE(InputJsonUtf8(&fresh, json.c_str(), from, to, built)) << sent.size();
        ASSERT_NE(fresh.GetLatticeUnit("(1,2)"), nullptr);
        EXPECT_EQ(Values(*fresh.GetLatticeUnit("(1,2)"), "POS"), std::vector<std::string>{held}) << sent.size();
    }
}

TEST_F(JsonInput, LargeTextIsConvertedWhole) {
    std::string json = "{\"Units\":[";
    for (int i = 0; i < 8000; ++i) json += (i ? ",\"" : "\"") + std::string("中国") + "\"";
    json += "]}";
    ASSERT_GT(Gbk(json.c_str()).size(), 40u * 1024);
    ASSERT_TRUE(Input(json.c_str()));
    EXPECT_EQ(lattice.columnCount, 16000);
    EXPECT_EQ(to, 15999);
    EXPECT_EQ(Unit("(15999,2)")->Word, Gbk("中国"));
}

TEST(GetWordStr, WordsOfTheFirstPass) {
    const struct {
        const char* text;
        size_t capacity;
        const char* out;
    } cases[] = {
        {"我们/r 好/a\t中华/ns", 100, "我们好中华"},
        {"/ /w x", 100, "//x"},
        {"word", 100, "word"},
        {"a/(b c) d/x", 100, "ad"},
        {"ab/x cd/y e/z", 4, "abe"},
        {"  \t ", 100, ""},
    };
    for (const auto& c : cases) {
        std::string out = "stale";
        GetWordStr(Gbk(c.text).c_str(), out, c.capacity);
        EXPECT_EQ(qztest::Utf8(out), c.out) << c.text;
    }
    // A trail byte that reads as '/' stays inside its character.
    std::string out;
    GetWordStr("\x81/\x81/x", out, 100);
    EXPECT_EQ(out, "\x81/\x81/x");
}

TEST(SplitInput, WordsAndTags) {
    struct Case {
        const char* text;
        std::vector<std::string> words, tags;
    } cases[] = {
        {"a/n  b/v", {"a", "b"}, {"n", "v"}},
        {"a/b/c d/e/f", {"a", "d/e"}, {"b/c", "f"}},
        {"(x y)/np z", {"(x y)", "z"}, {"np", ""}},
        {"w/(NN) /", {"w", "/"}, {"NN", ""}},
        {"", {}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> words{"stale"}, tags;
        std::string out;
        SplitInput(c.text, words, tags, out, 100);
        EXPECT_EQ(words, c.words) << c.text;
        EXPECT_EQ(tags, c.tags) << c.text;
    }
    std::vector<std::string> words, tags;
    std::string out;
    SplitInput("ab cd ef", words, tags, out, 5);
    EXPECT_EQ(out, "abcd");
}

}  // namespace
}  // namespace zel
