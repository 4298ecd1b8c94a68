// Query functions: argument forms, neutral results and their effect on the
// search object.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <cjson/cJSON.h>
#include <lua.hpp>

#include "qav/index/base/cat_table.h"
#include "qav/index/format/org_dat_file.h"
#include "qav/index/format/unit_index_file.h"
#include "qav/service/lua/lua_slots.h"
#include "query_fixture.h"
#include "qav/service/lua/query_functions.h"
#include "support/test_support.h"

namespace {

using qztest::EngineScope;
using qztest::Gbk;
using qztest::RunLua;

// One Lua chunk and the text RunLua must give for it.
struct Case {
    const char* code;
    const char* want;
};

void ExpectCases(lua_State* L, const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.want, RunLua(L, c.code)) << c.code;
}

// The neutral answers of functions that find no structured search object.
const std::vector<Case> kNeutralWithoutSearch = {
    {"return IsTag('NP')", "0"},
    {"return IsPOS('v')", "0"},
    {"return IsWord('a')", "0"},
    {"return Filter(0, 'a=1', 0)", "0"},
    {"return select('#', Condition('len($Q)>1')), Condition('x')", "1,nil"},
    {"return GetRetNum()", "0"},
    {"return GetRet(0)", ",0"},
    {"return GetOrg('0')", ""},
    {"return select('#', OriOn()) + select('#', ClearSearch()) + select('#', Speedup(2)) + "
     "select('#', AddLimit(1, 2)) + select('#', ClearLimit()) + select('#', SetBase(0))",
     "0"},
    {"return Should('a', 1), Must('a', 1), BM25Doc('a', 1, 0), Term2Doc('a', 7)", "0,0,0,0"},
    {"return type(BM25Term('a', 1)), #BM25Term('a', 1)", "table,0"},
    {"return GetAS('a'), JoinAS(1, 2, 'Link'), AND(1, 2, 0), OR(1, 2, 0), NOT(1, 2, 0)", "0,0,0,0,0"},
    {"return Freq(5), Count(5), Output(0), WebPrint(0), Save(0, 'x'), LocalSave('a', 'x')", "0,0,0,0,0,0"},
    {"return GetID(1, 2, 3), GetDocInfo('a', 'b')", ",nil"},
};

// A bare state with the functions registered but no search object behind it; every function must
// answer as listed above.
TEST(QueryFunctions, StateWithoutSearchObjectGetsNeutralResults) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(qav::QavNewLuaState(), lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    ASSERT_EQ(0, qav::RegistFunc(L));
    ExpectCases(L, kNeutralWithoutSearch);
}

// The table must list exactly these 45 names in this order, and RegistFunc must bind each one as a
// global function.
TEST(QueryFunctions, RegistFuncBindsTheFortyFiveGlobals) {
    const std::vector<std::string> names = {
        "IsTag",     "IsPOS",    "IsWord",  "OriOn",     "GetAS",     "JoinAS",    "ClearSearch", "Should",
        "Must",      "BM25Doc",  "Term2Doc", "BM25Term", "AND",       "OR",        "NOT",         "Context",
        "Freq",      "Count",    "SortBy",  "GroupBy",   "CountBy",   "Output",    "Save",        "Del",
        "WebPrint",  "LocalSave", "LocalDel", "AddLimit", "ClearLimit", "SetBase",  "AddTag",      "ClearTag",
        "GetTags",   "GetTagVal", "AddKV",   "ClearKV",   "GetKV",     "Speedup",   "Condition",   "Filter",
        "GetRetNum", "GetRet",   "GetOrg",  "GetID",     "GetDocInfo"};
    std::vector<std::string> bound;
    for (const qav::QueryFunction& entry : qav::QueryFunctionTable()) bound.push_back(entry.name);
    EXPECT_EQ(names, bound);

    std::unique_ptr<lua_State, void (*)(lua_State*)> state(qav::QavNewLuaState(), lua_close);
    ASSERT_EQ(0, qav::RegistFunc(state.get()));
    for (const std::string& name : names) {
        // lua_getglobal pushes the value and returns its type, so a missing name gives LUA_TNIL.
        EXPECT_EQ(LUA_TFUNCTION, lua_getglobal(state.get(), name.c_str())) << name;
        lua_pop(state.get(), 1);
    }
}

class QueryFunctionsTest : public qztest::QueryTest {};

// The test's own state has a search object with one row, yet a coroutine started from it gets the
// neutral answers; GetRetNum run directly afterwards still sees the row.
TEST_F(QueryFunctionsTest, CoroutineOfAQueryFindsNoSearchObject) {
    qav::CQAVEngine engine;
    EngineScope scope(&engine);
    search_.m_FinalRect.AddRow("x", 1);
    for (const Case& c : kNeutralWithoutSearch) {
        const std::string code = std::string("return coroutine.wrap(function() ") + c.code + " end)()";
        EXPECT_EQ(c.want, Run(code)) << code;
    }
    EXPECT_EQ("1", Run("return GetRetNum()"));
}

TEST_F(QueryFunctionsTest, FunctionsOfTheOtherEngineKindAnswerNeutrally) {
    search_.m_FinalRect.AddRow("x", 1);
    // Under the full-text kind the structured functions do nothing, so Speedup and AddLimit leave
    // the capacity and limits unchanged. The kind is set back before the checks.
    qav::g_nEngineType = qav::kEngineFullText;
    const std::string answers = Run("Speedup(4) AddLimit(1, 2) return GetRetNum(), GetRet(0), IsTag('a')");
    qav::g_nEngineType = qav::kEngineStructured;
    EXPECT_EQ("0,,0", answers);
    EXPECT_TRUE(search_.m_Limits.empty());
    // 102400 is the full capacity; Speedup(4) would have made it 25600.
    EXPECT_EQ(102400, search_.m_AtomRet[0].m_nCapacity);
}

TEST_F(QueryFunctionsTest, UnitAndWordTests) {
    qav::CQAVEngine engine;
    // With the leading $, this tag's key is 1,023 bytes, the most the key keeps, so a longer
    // argument with the same first 1,022 bytes still matches.
    const std::string longTag(1022, 'a');
    qav::UnitIndex units;
    // The unit file is written and then loaded back, so the engine's unit table is built through
    // its own loading path.
    for (const std::string& unit : {std::string("$NP"), std::string("v|"), std::string("|n"), std::string("n|"),
                                    "$" + longTag})
        units.units.push_back({unit, 0, 0, 1, 0});
    qztest::TempDir dir;
    const std::string unitPath = dir.file("Unit");
    ASSERT_TRUE(qav::WriteUnitIndexFile(unitPath, unitPath, units));
    ASSERT_TRUE(engine.m_unitTable.Load(qav::UnitTableSource(unitPath)));
    auto words = std::make_shared<qav::CWordList>();
    // Words a and b get 0 and 1 in the fifth field from the list's length at that point. The GBK
    // entry has -1 there, and IsWord answers 0 for it.
    for (const char* text : {"a", "b"}) words->words.push_back(qav::CWord{text, 0, 0, 1, words->length() == 0 ? 0 : 1, 7});
    words->words.push_back(qav::CWord{Gbk("上海"), 0, 0, 1, -1, 7});
    engine.m_pWordList = words;
    EngineScope scope(&engine);

    // The GBK bytes are passed in through a global because the chunks written here are UTF-8.
    lua_pushstring(search_.LuaState(), Gbk("上海").c_str());
    lua_setglobal(search_.LuaState(), "shanghai");
    ExpectCases(search_.LuaState(),
                {
                    {"return IsTag('NP'), IsTag('VP'), IsTag('')", "1,0,0"},
                    // The key keeps 1,023 bytes: "$" and the first 1,022 of the argument.
                    {"return IsTag(string.rep('a', 1022) .. 'zz')", "1"},
                    {"return IsTag(), IsTag(1), IsTag('NP', 'x'), IsTag({})", "0,0,0,0"},
                    // "v|" alone is a POS; "n" also has "|n", which rules it out.
                    {"return IsPOS('v'), IsPOS('n'), IsPOS('x'), IsPOS()", "1,0,0,0"},
                    {"return IsWord('a'), IsWord('c'), IsWord(shanghai), IsWord(1)", "1,0,0,0"},
                });
}

TEST_F(QueryFunctionsTest, SpeedupDividesTheCapacitiesAndIgnoresOtherValues) {
    qav::CQAVEngine engine;
    EngineScope scope(&engine);
    const auto capacities = [this] {
        return std::vector<int>{search_.m_AtomRet[0].m_nCapacity, search_.m_AtomRet[1].m_nCapacity,
                                search_.m_QAVRet[0].m_nCapacity, search_.m_QAVRet[1].m_nCapacity,
                                search_.m_FinalRect.m_nCapacity};
    };
    const std::vector<int> full(5, 102400);
    ASSERT_EQ(full, capacities());
    // Each call divides the full capacity, not the current one: after Speedup(2) gives 51200,
    // Speedup('4') gives 25600, not 12800. Zero, negative, missing or extra arguments leave the
    // last value, and Speedup(1) restores the full capacity.
    const std::pair<const char*, std::vector<int>> cases[] = {
        {"Speedup(2)", std::vector<int>(5, 51200)},
        {"Speedup(0)", std::vector<int>(5, 51200)},
        {"Speedup(-4)", std::vector<int>(5, 51200)},
        {"Speedup()", std::vector<int>(5, 51200)},
        {"Speedup(1, 2)", std::vector<int>(5, 51200)},
        {"Speedup('4')", std::vector<int>(5, 25600)},
        {"Speedup(1)", full},
    };
    for (const auto& [code, want] : cases) {
        EXPECT_EQ("", Run(code)) << code;
        EXPECT_EQ(want, capacities()) << code;
    }
    // The count is read without a type test.
    EXPECT_NE(std::string::npos, Run("Speedup('x')").find("number expected"));
    EXPECT_EQ(full, capacities());
}

TEST_F(QueryFunctionsTest, ConditionAndClearSearch) {
    // Condition hands back nil, not its argument.
    EXPECT_EQ("1,nil", Run("return select('#', Condition('len($Q)>1')), Condition('len($Q)>1')"));
    // Condition keeps both the text and its parsed checks; ClearSearch below empties both and
    // drops the output rows.
    EXPECT_EQ("len($Q)>1", search_.m_ConditionText);
    EXPECT_FALSE(search_.m_Condition.Checks().empty());

    search_.m_FinalRect.AddRow("x", 1);
    EXPECT_EQ("", Run("ClearSearch()"));
    EXPECT_EQ("", search_.m_ConditionText);
    EXPECT_EQ(0, search_.m_FinalRect.m_nCount);
    EXPECT_TRUE(search_.m_Condition.Checks().empty());

    // Any other form is the empty condition.
    for (const char* code : {"Condition(5)", "Condition('len($Q)>1', 1)", "Condition()"}) {
        // A valid condition is set first, so an empty result shows that the bad form cleared it.
        Run("Condition('len($Q)>1')");
        EXPECT_EQ("nil", Run(std::string("return ") + code)) << code;
        EXPECT_EQ("", search_.m_ConditionText) << code;
        EXPECT_TRUE(search_.m_Condition.Checks().empty()) << code;
    }
}

TEST_F(QueryFunctionsTest, FreqSortsTheRowsUnlessToldNotTo) {
    const auto rows = [this] {
        std::string texts;
        for (int i = 0; i < search_.m_FinalRect.m_nCount; ++i) texts += search_.m_FinalRect.m_Rows[i].text;
        return texts;
    };
    // Rows a, b and c carry 1, 3 and 2. By default Freq orders them by that number, highest first,
    // giving bca; a third argument of 1 keeps the order they were added in.
    const std::pair<const char*, const char*> cases[] = {
        {"return Freq(12345, '', 1)", "abc"},
        {"return Freq(12345, '', 1, 0)", "abc"},
        {"return Freq(12345)", "bca"},
        {"return Freq(12345, '', 0)", "bca"},
    };
    for (const auto& [code, order] : cases) {
        // Rows are rebuilt for each case because Freq reorders them; m_nOutType starts at 1 so
        // that its reset to 0 is visible.
        search_.m_FinalRect.FinalRectInit(10);
        search_.m_FinalRect.AddRow("a", 1);
        search_.m_FinalRect.AddRow("b", 3);
        search_.m_FinalRect.AddRow("c", 2);
        search_.m_nOutType = 1;
        EXPECT_EQ("12345", Run(code)) << code;
        EXPECT_EQ(order, rows()) << code;
        EXPECT_EQ(0, search_.m_nOutType) << code;
    }
}

TEST_F(QueryFunctionsTest, RowBuildersReadTheirArgumentsWithoutATypeTest) {
    // Each malformed call must fail with a Lua error rather than return an answer, which shows as
    // error: at position 0.
    for (const char* code : {"Context()", "Context('x')", "Context(0, {})", "Freq({})", "Freq(0, {})", "Count()",
                             "Count(0, 'x', 'y')", "Output()", "Output('x')"})
        EXPECT_EQ(0u, Run(code).find("error: ")) << code;
    // Context answers 0 and sets the output kind to 1; Count hands back its first argument, sets
    // the kind to 0 and sets m_bCountOut.
    EXPECT_EQ("0,0", Run("return Context(12345), Context(12345, 1000, 0, 500000)"));
    EXPECT_EQ(1, search_.m_nOutType);
    EXPECT_EQ("12345,0", Run("return Count(12345, '$Q', 5), Count(0)"));
    EXPECT_EQ(0, search_.m_nOutType);
    EXPECT_EQ(1, search_.m_bCountOut);
}

TEST_F(QueryFunctionsTest, AddLimitKeepsSixtyFourBitKeysAndRefusesOtherForms) {
    using Ranges = std::vector<std::pair<int64_t, int64_t>>;
    // 4294967808 is 2^32 + 512, so the keys need more than 32 bits. 5.0 is an integral float and
    // is accepted, while 1.5, a numeric string, nil or a wrong argument count add no range.
    const std::pair<const char*, Ranges> cases[] = {
        {"AddLimit(4294967808, 4294968000)", {{4294967808LL, 4294968000LL}}},
        {"AddLimit((254 << 32) + 7, math.maxinteger)", {{(254LL << 32) + 7, INT64_MAX}}},
        {"AddLimit(5.0, 9)", {{5, 9}}},
        {"AddLimit(1)", {}},
        {"AddLimit(1, 2, 3)", {}},
        {"AddLimit('1', 2)", {}},
        {"AddLimit(1.5, 2)", {}},
        {"AddLimit(nil, 2)", {}},
    };
    for (const auto& [code, want] : cases) {
        // The limits are cleared for each case so that each case checks the ranges of its single
        // call.
        search_.ClearLimit();
        EXPECT_EQ("", Run(code)) << code;
        EXPECT_EQ(want, search_.m_Limits.Ranges()) << code;
    }
    Run("AddLimit(1, 2) AddLimit(5, 6)");
    EXPECT_EQ(2, search_.m_Limits.size());
    EXPECT_EQ("", Run("ClearLimit()"));
    EXPECT_TRUE(search_.m_Limits.empty());
}

TEST_F(QueryFunctionsTest, FilterStoresItsTextAndFiltersIntoAMergedSlot) {
    // Two hits of file 0 at positions 512 and 520 are put in the first slot, whose handle M1 is
    // then passed to Filter.
    qav::CRetInfo hit = qav::ClearedRetInfo();
    hit.file_no = 0;
    search_.m_QAVRet[0].Clear();
    for (uint32_t position : {512u, 520u}) {
        hit.position = position;
        search_.m_QAVRet[0].Add2QAVRetEx(hit);
    }
    // Filter mode 0 with no entries passes every hit: M1 is filtered into M2.
    EXPECT_EQ(std::to_string(static_cast<int64_t>(M2())), Run("return Filter(" + std::to_string(M1()) + ", '', 0)"));
    // The hits move into the second slot and the first slot is freed.
    EXPECT_EQ(2, search_.m_QAVRet[1].m_nCount);
    EXPECT_TRUE(search_.m_QAVRet[0].IsFree());

    // A handle of no slot gives nothing; the text is still the condition text.
    EXPECT_EQ("0", Run("return Filter(12345, 'a=1', 0)"));
    // The condition is parsed even though no slot matched, so its filter map holds the key a.
    EXPECT_EQ("a=1", search_.m_ConditionText);
    EXPECT_EQ(1u, search_.m_Condition.m_filters.count("a"));

    // Any other form filters handle 0 with the empty text and mode 1.
    for (const char* code : {"return Filter()", "return Filter('a=1')", "return Filter(0, 'a=1', 'x')",
                             "return Filter(1, 2, 3)"}) {
        // Freeing every slot makes the first one, M1, the slot the result lands in.
        for (qav::CQAVRet& slot : search_.m_QAVRet) slot.m_bFree = 1;
        EXPECT_EQ(std::to_string(static_cast<int64_t>(M1())), Run(code)) << code;
        EXPECT_EQ(0, search_.m_QAVRet[0].m_nCount) << code;  // no engine: the built-in search finds nothing
        EXPECT_EQ("", search_.m_ConditionText) << code;
        EXPECT_TRUE(search_.m_Condition.m_filters.empty()) << code;
    }
}

TEST_F(QueryFunctionsTest, SetBaseClearsTheConditionInEveryFormItAccepts) {
    // SetBase clears the condition when given one number or three, as in SetBase(0, 1, 0); two
    // numbers, a string or no argument leave it in place.
    const std::pair<const char*, bool> cases[] = {
        {"SetBase(0)", true},    {"SetBase(0, 1, 0)", true}, {"SetBase(12345)", true},
        {"SetBase(0, 1)", false}, {"SetBase('0')", false},    {"SetBase()", false},
    };
    for (const auto& [code, clears] : cases) {
        Run("Condition('len($Q)>1')");
        EXPECT_EQ("", Run(code)) << code;
        EXPECT_EQ(clears, search_.m_Condition.Checks().empty()) << code;
    }
}

TEST_F(QueryFunctionsTest, GetRetAndGetRetNumReadTheOutputRows) {
    // The second row has empty text, so GetRet(1) gives ,5: the empty text and the row's number.
    // Any index outside 0..1, or any other argument form, gives empty text and 0.
    search_.m_FinalRect.AddRow(Gbk("甲"), 3);
    search_.m_FinalRect.AddRow("", 5);
    lua_pushstring(search_.LuaState(), Gbk("甲").c_str());
    lua_setglobal(search_.LuaState(), "jia");
    ExpectCases(search_.LuaState(), {
                                        {"return GetRetNum()", "2"},
                                        {"local t, n = GetRet(0) return t == jia, n", "true,3"},
                                        {"return GetRet(1)", ",5"},
                                        {"return GetRet(-1)", ",0"},
                                        {"return GetRet(2)", ",0"},
                                        {"return GetRet('0')", ",0"},
                                        {"return GetRet()", ",0"},
                                        {"return GetRet(0, 1)", ",0"},
                                    });
}

TEST_F(QueryFunctionsTest, GetOrgNamesTheDocumentOfASentenceKey) {
    qztest::TempDir dir;
    // With keys 100, 200 and 300 and names A, B and C, a key below 100 gives A, keys 100 to 199
    // give B, and keys from 200 upward give C. So 199 gives B, 200 gives C, and even 5000000000000
    // still gives C.
    ASSERT_TRUE(qav::WriteOrgDatFile(dir.file("Org.dat"), qav::OrgTable{{100, 200, 300}, {"A", "B", "C"}}));
    qav::CQAVEngine engine;
    ASSERT_TRUE(engine.m_orgInfo.OrgInfoInit(dir.file("Org.dat")));
    {
        EngineScope scope(&engine);
        ExpectCases(search_.LuaState(), {
                                            {"return GetOrg('0'), GetOrg(0), GetOrg('99')", "A,A,A"},
                                            {"return GetOrg('100'), GetOrg('199'), GetOrg('200')", "B,B,C"},
                                            {"return GetOrg('300'), GetOrg('5000000000000')", "C,C"},
                                            {"return GetOrg('-1'), GetOrg(), GetOrg({})", ",,"},
                                            // The page forms address the web output only.
                                            {"return GetOrg(1, 2), GetOrg(1, 2, 'x')", ","},
                                        });
    }
    // An engine that loaded no Org.dat answers with the empty string.
    qav::CQAVEngine empty;
    EngineScope scope(&empty);
    EXPECT_EQ("", Run("return GetOrg('0')"));
}

TEST_F(QueryFunctionsTest, DelRemovesOnlyPlainNamesInTheSaveFolder) {
    qztest::TempDir dir;
    const std::string folder = dir.file("save");
    std::filesystem::create_directories(folder + "/sub");
    qav::CQAVEngine engine;
    engine.m_config.m_FileInfo.SavePath = folder;
    EngineScope scope(&engine);
    // The setup has files in the save folder, one in a subfolder, one whose name holds .., and one
    // beside the folder that a ../ name would reach.
    for (const char* name : {"kept", "sub/inner", "a..b", "gone", "also"}) qztest::WriteFile(folder + "/" + name, "x");
    qztest::WriteFile(dir.file("outside"), "x");

    testing::internal::CaptureStdout();
    // In Lua the third chunk names sub\inner with a single backslash. Every name here holds a
    // separator or .., is empty, is not a string, or comes with an extra argument, and none of
    // them removes a file.
    for (const char* code : {"Del('../outside')", "Del('sub/inner')", "Del('sub\\\\inner')", "Del('a..b')",
                             "Del('..')", "Del('')", "Del(5)", "Del('kept', 'x')"})
        EXPECT_EQ("", Run(code)) << code;
    EXPECT_EQ("", Run("Del('gone') LocalDel('also') Del('missing')"));
    const std::string log = testing::internal::GetCapturedStdout();

    for (const char* name : {"kept", "sub/inner", "a..b"})
        EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
    EXPECT_TRUE(std::filesystem::exists(dir.file("outside")));
    EXPECT_FALSE(std::filesystem::exists(folder + "/gone"));
    EXPECT_FALSE(std::filesystem::exists(folder + "/also"));
    // The missing file and the refused ../outside are both logged with the full path.
    EXPECT_NE(std::string::npos, log.find("Error Del file " + folder + "/missing!\n"));
    EXPECT_NE(std::string::npos, log.find("Error Del file " + folder + "/../outside!\n"));

    // Without a configured save folder nothing is removed or written.
    engine.m_config.m_FileInfo.SavePath.clear();
    EXPECT_EQ("0", Run("Del('kept') return Save('x', 'kept')"));
    EXPECT_EQ("x", qztest::ReadFile(folder + "/kept"));
}

// The listing texts are JSON; these read them back.
struct Listing {
    std::string type;
    int total = -1;
    std::vector<std::string> res;
};

// A text that is not JSON gives an empty type and a total of -1.
Listing ParseListing(const std::string& json) {
    Listing listing;
    std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_Parse(json.c_str()), cJSON_Delete);
    if (!root) return listing;
    listing.type = cJSON_GetStringValue(cJSON_GetObjectItem(root.get(), "type"));
    listing.total = cJSON_GetObjectItem(root.get(), "total")->valueint;
    const cJSON* item = nullptr;
    cJSON_ArrayForEach(item, cJSON_GetObjectItem(root.get(), "res")) listing.res.push_back(cJSON_GetStringValue(item));
    return listing;
}

// The category table is global to the process, so it is emptied before and after each test.
class CategoryFunctions : public qztest::QueryTest {
protected:
    void SetUp() override {
        QueryTest::SetUp();
        qav::g_mCatTable.Clear();
    }
    void TearDown() override {
        qav::g_mCatTable.Clear();
        QueryTest::TearDown();
    }
};

TEST_F(CategoryFunctions, TablesWithoutWebOutputAndJsonOtherwise) {
    lua_State* L = search_.LuaState();
    // A GBK word whose second byte is a backslash.
    lua_pushstring(L, (Gbk("癨") + " " + Gbk("上海")).c_str());
    lua_setglobal(L, "words");
    // AddTag splits values at commas and semicolons and lists them sorted. AddTag with one
    // argument or a table value adds nothing, while AddTag(1, 2) makes a category named 1. GetKV
    // and GetTagVal give the same words.
    ExpectCases(L, {
                       {"return AddTag('Fruit', 'pear,apple;fig')", ""},
                       {"AddKV('Place', words) AddTag('Bad') AddTag('Bad', {}) AddTag(1, 2)", ""},
                       {"return table.concat(GetTags(), ' ')", "1 Fruit Place"},
                       {"return table.concat(GetTagVal('Fruit'), ' ')", "apple fig pear"},
                       {"return table.concat(GetKV('Fruit'), ' ')", "apple fig pear"},
                       {"return type(GetTagVal('None')), #GetTagVal('None')", "table,0"},
                       {"return type(GetTagVal({}))", "table"},
                   });

    const Listing tags = ParseListing(RunLua(L, "return GetTags(1)"));
    EXPECT_EQ("GetTags", tags.type);
    EXPECT_EQ(3, tags.total);
    EXPECT_EQ((std::vector<std::string>{"1", "Fruit", "Place"}), tags.res);

    // total is the number of words listed, not of categories.
    const Listing fruit = ParseListing(RunLua(L, "return GetKV('Fruit', 1)"));
    EXPECT_EQ("GetKV", fruit.type);
    EXPECT_EQ(3, fruit.total);
    EXPECT_EQ((std::vector<std::string>{"apple", "fig", "pear"}), fruit.res);
    const Listing place = ParseListing(RunLua(L, "return GetTagVal('Place', 1)"));
    EXPECT_EQ((std::vector<std::string>{"癨", "上海"}), place.res);  // GBK byte order
    // Without a name, GetTagVal lists the category names, the same three that GetTags gives.
    const Listing names = ParseListing(RunLua(L, "return GetTagVal()"));
    EXPECT_EQ(3, names.total);
    EXPECT_EQ(tags.res, names.res);

    // With a web output handle the listings are JSON; GetTags hands back nil.
    int web = 0;
    // Any non-null pointer switches the listings to JSON; setting it back to null returns them to
    // tables.
    lua_setwebbuff(L, &web);
    EXPECT_EQ("GetKV", ParseListing(RunLua(L, "return GetKV('Fruit')")).type);
    EXPECT_EQ("nil", RunLua(L, "return GetTags()"));
    lua_setwebbuff(L, nullptr);

    // ClearTag hands back nil; one name removes one category, no name all.
    EXPECT_EQ("nil,nil", RunLua(L, "return ClearTag('Fruit'), ClearKV(5)"));
    // ClearKV(5) names no category, so only Fruit is gone.
    EXPECT_EQ("1 Place", RunLua(L, "return table.concat(GetTags(), ' ')"));
    EXPECT_EQ("nil", RunLua(L, "return ClearTag()"));
    EXPECT_EQ("0", RunLua(L, "return #GetTags()"));
    EXPECT_EQ(0u, qav::g_mCatTable.Size());
}

// The category functions, unlike the others above, work on a bare state with no search object.
TEST_F(CategoryFunctions, WorkWithoutASearchObject) {
    std::unique_ptr<lua_State, void (*)(lua_State*)> state(qav::QavNewLuaState(), lua_close);
    lua_State* L = state.get();
    luaL_openlibs(L);
    qav::RegistFunc(L);
    EXPECT_EQ("a b", RunLua(L, "AddTag('T', 'b a') return table.concat(GetTagVal('T'), ' ')"));
}

}  // namespace
