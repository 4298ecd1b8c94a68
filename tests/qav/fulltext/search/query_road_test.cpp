// Query programs on the full-text engine: the runner gives each program a
// full-text search object, and the query functions reach its searches,
// merges, conditions and outputs.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "../build/build_fixture.h"
#include "common/lua/lua_bounds.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/cat_table.h"
#include "qav/search/atom/result_handle.h"
#include "qav/search/filter/cat_tags.h"
#include "qav/service/lua/query_state.h"
#include "qav/service/query/online_runner.h"
#include "qav/service/query/parser_script_call.h"
#include "qav/service/query/query_runner.h"
#include "qav/service/query/request_translate.h"
#include "qav/service/query/web_info.h"

namespace {

// Builds a four-document index from two inputs: D1 holds "common alpha alpha", D2 and D3 hold
// "common beta", and E4 holds "common" alone, with years 2012, 2020, 2016 and 2013. It then loads
// that index as the engine that query programs reach through the global pointer.
class FullTextQueryRoad : public testing::Test {
protected:
    void SetUp() override {
        // "year" is declared a number field. The build must report 1, and its log is shown when it
        // does not.
        ASSERT_EQ(build_.Run(qav_bm_test::TestConfig({"title"}, {"id", "year"}, 2,
                                                     ",\"DocInfo_Type_Number\":[\"year\"]"),
                             {"#Global id=D1;year=2012\n#Group name=title\nItem:common alpha alpha\nTable\n"
                              "#Global id=D2;year=2020\n#Group name=title\nItem:common beta\nTable\n",
                              "#Global id=D3;year=2016\n#Group name=title\nItem:common beta\nTable\n"
                              "#Global id=E4;year=2013\n#Group name=title\nItem:common\nTable\n"}),
                  1)
            << build_.log;
        ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine_, build_.index()));
        engine_.m_Config.m_SizeInfo.RetBuffSize = 30;
        // Save and the file-reading searches work inside this temporary folder, which the file
        // tests rely on.
        engine_.m_Config.m_FileInfo.SavePath = saveDir_.path();
        qav::g_pBMEngine = &engine_;
    }
    void TearDown() override {
        qav::g_pBMEngine = nullptr;
        // The engine type is put back because the deadline test sets it to full text, and later
        // tests must not see that.
        qav::g_nEngineType = qav::kEngineStructured;
    }
    // The answer of a query program.
    std::string Run(const std::string& program) {
        // Appends a newline to the program and discards whatever the engine prints, so only the
        // answer RunQAV fills is compared.
        std::string answer;
        testing::internal::CaptureStdout();
        qav::RunQAV((program + "\n").c_str(), answer);
        testing::internal::GetCapturedStdout();
        return answer;
    }

    qav_bm_test::TestBuild build_;
    qztest::TempDir saveDir_;
    qav::CBMEngine engine_;
};

// Worked counts: AND(common, beta) is D2 and D3; OR(alpha, beta) is D1, D2 and D3; NOT(common,
// beta) leaves D1 and E4. The year range 2010-2015 keeps D1 (2012) and E4 (2013) under either last
// argument. SetBase(beta) limits the later "common" search to D2 and D3. The unknown term answers
// handle 0, and io is absent from the query state.
TEST_F(FullTextQueryRoad, SearchesAndMergesAnswerThroughHandles) {
    const struct {
        const char* program;
        const char* answer;
    } cases[] = {
        {"return tostring(GetRetNum(Term2Doc('common')))", "4"},
        {"return tostring(GetRetNum(AND(Term2Doc('common'), Term2Doc('beta'))))", "2"},
        {"return tostring(GetRetNum(Term2Doc('alpha', Term2Doc('common'))))", "1"},
        {"return tostring(GetRetNum(OR(Term2Doc('alpha'), Term2Doc('beta'))))", "3"},
        {"return tostring(GetRetNum(NOT(Term2Doc('common'), Term2Doc('beta'))))", "2"},
        {"return tostring(Term2Doc('nosuchterm', 0))", "0"},
        {"return tostring(GetRetNum(Should('alpha beta', 10)))", "3"},
        {"return tostring(GetRetNum(Must('common beta', 10)))", "2"},
        {"return tostring(GetRetNum(BM25Doc('common beta', -1, 1)))", "1"},
        {"return tostring(GetRetNum(BM25Doc('alpha', 0, 'beta', 0, 10)))", "0"},
        {"return tostring(GetRetNum(Condition(Term2Doc('common'), 'year=[2010-2015]', 1)))", "2"},
        {"return tostring(GetRetNum(Condition(Term2Doc('common'), 'year=[2010-2015]', -1)))", "2"},
        {"SetBase(Term2Doc('beta'), 0) return tostring(GetRetNum(Term2Doc('common')))", "2"},
        {"SetBase(Term2Doc('beta'), 1) return tostring(GetRetNum(Term2Doc('common')))", "2"},
        {"local h = Term2Doc('alpha') return Output(h)", "<Total>:1\nid=D1;year=2012;\n"},
        {"local s, n = GetRet(Term2Doc('alpha'), 0) return s .. n", "id=D1;year=2012;0"},
        {"return tostring(io)", "nil"},
    };
    // Each program runs in its own RunQAV call, so no handle or base set by one case reaches the
    // next.
    for (const auto& c : cases) EXPECT_EQ(Run(c.program), c.answer) << c.program;

    // The scored terms of a text: the rarer term first.
    const std::string terms = Run("local t = BM25Term('common alpha', 10) return t[1] .. '|' .. t[2]");
    // BM25Term answers "term\tscore" strings. alpha is in one document and common in all four, so
    // alpha's larger idf puts it first with the higher score.
    double rare = 0, frequent = 0;
    char separator = 0;
    ASSERT_EQ(std::sscanf(terms.c_str(), "alpha\t%lf%ccommon\t%lf", &rare, &separator, &frequent), 3) << terms;
    EXPECT_EQ(separator, '|');
    EXPECT_GT(rare, frequent);
    // With four decimals, the '|' comes five characters after the first score's '.', for example
    // "1.2345|".
    EXPECT_EQ(terms.find('.') + 5, terms.find('|'));  // four decimals
    // A wrong argument type ends the program with its error.
    EXPECT_NE(Run("return Should({}, 1)").find("bad argument"), std::string::npos);
}

TEST_F(FullTextQueryRoad, OutputsComeBeforeTheResult) {
    // Wraps cJSON_Parse so each parsed page is deleted with cJSON_Delete. The pointer is null when
    // the text is not valid JSON.
    auto json = [](const std::string& text) {
        return std::unique_ptr<cJSON, decltype(&cJSON_Delete)>(cJSON_Parse(text.c_str()), cJSON_Delete);
    };
    // GetOrg writes its page into the answer, followed by the program's empty return, so the
    // answer is the page alone.
    const std::string org = Run("GetOrg(Term2Doc('beta'), 10, 0, 'id') return ''");
    auto page = json(org);
    ASSERT_NE(page, nullptr) << org;
    EXPECT_EQ(cJSON_GetObjectItem(page.get(), "total")->valueint, 2);
    EXPECT_EQ(cJSON_GetArraySize(cJSON_GetObjectItem(page.get(), "res")), 2);

    // The ID page comes first and the returned "x" follows it.
    EXPECT_EQ(Run("GetID(Term2Doc('alpha'), 10, 0) return 'x'"), "{\"type\":\"ID\",\"total\":1,\"res\":[\"D1\"]}x");
    // The returned "1" follows the statistics page. Only D2 (2020) and D3 (2016) hold beta, hence
    // the two years on axis1.
    EXPECT_EQ(Run("return tostring(CountBy(Term2Doc('beta'), 'year'))"),
              "{\n\"statistics\":[\"year\"],\n\"axis1\":[\"2016\",\"2020\"],\n\"axis2\":[],\n\"data\":[[0,1],[1,1]]\n}\n1");
    const std::string sorted = Run("return tostring(SortBy(Term2Doc('beta'), 'year', -1, 'id'))");
    // With -1, D3 of 2016 comes before D2 of 2020.
    EXPECT_LT(sorted.find("D3"), sorted.find("D2")) << sorted;

    // Names as prefixes through the transducer; each call lists its own names.
    const std::string names = Run("GetDocInfo('D', 'id') GetDocInfo('E4', 'id', 10, 0) return ''");
    // The two GetDocInfo pages are written back to back. Prefix "D" matches D1, D2 and D3, and
    // "E4" matches one. The split is taken at the brace that ends the first page.
    const size_t split = names.find("}{\"type\"");
    ASSERT_NE(split, std::string::npos) << names;
    // split + 1 keeps the first page's closing brace with the first page.
    auto first = json(names.substr(0, split + 1));
    auto second = json(names.substr(split + 1));
    ASSERT_TRUE(first && second) << names;
    EXPECT_EQ(cJSON_GetObjectItem(first.get(), "total")->valueint, 3);
    EXPECT_EQ(cJSON_GetObjectItem(second.get(), "total")->valueint, 1);
}

TEST_F(FullTextQueryRoad, FilesStayInTheSaveFolder) {
    qztest::WriteFile(saveDir_.file("query.txt"), "alpha beta");
    // A bare name of a file in the save folder is read as the query text: "alpha beta" matches D1,
    // D2 and D3.
    EXPECT_EQ(Run("return tostring(GetRetNum(Should('query.txt', 10)))"), "3");
    // A file is read whole, its words past the first blocks too.
    std::string unknownWords;
    // 3000 "x " pairs put 6000 bytes of unknown words before the known ones, so the count of 3
    // shows the file is read past its start.
    for (int i = 0; i < 3000; ++i) unknownWords += "x ";
    qztest::WriteFile(saveDir_.file("long.txt"), unknownWords + "alpha beta");
    EXPECT_EQ(Run("return tostring(GetRetNum(Should('long.txt', 10)))"), "3");
    // Save answers 1 for a name inside the folder and 0 for "../out.txt", giving "10".
    EXPECT_EQ(Run("return tostring(Save(Term2Doc('alpha'), 'out.txt')) .. tostring(Save(Term2Doc('alpha'), '../out.txt'))"),
              "10");
    EXPECT_EQ(qztest::ReadFile(saveDir_.file("out.txt")), "<Total>:1\nid=D1;year=2012;\n");
    // A path is a query text, never a file to read.
    EXPECT_EQ(Run("return tostring(Should('" + saveDir_.file("query.txt") + "', 10))"), "0");
}

TEST_F(FullTextQueryRoad, SavePastTheProgramsBytesOrFilesAnswersZeroAndTheProgramGoesOn) {
    // 1100000 bytes is more than 1 MB (1048576 bytes), so the first Save answers 0 and writes
    // nothing. With at most two files, the five saves of the second case answer 1, 1, 0, 0, 0.
    engine_.m_Config.m_SizeInfo.SaveLimitMB = 1;
    engine_.m_Config.m_SizeInfo.SaveFileLimit = 2;
    const struct {
        const char* program;
        const char* answer;  // what each Save answered
        size_t files;        // left in the save folder
    } cases[] = {
        {"return tostring(Save(string.rep('x', 1100000), 'big'))", "0", 0},
        {"local r = '' for i = 1, 5 do r = r .. Save(Term2Doc('alpha'), 'o' .. i) end return r", "11000", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.program), c.answer) << c.program;
        size_t files = 0;
        // Every file found must hold alpha's output. Each file is removed after it is counted, so
        // the count belongs to one case only.
        for (const auto& entry : std::filesystem::directory_iterator(saveDir_.path())) {
            EXPECT_EQ(qztest::ReadFile(entry.path().string()), "<Total>:1\nid=D1;year=2012;\n");
            std::filesystem::remove(entry.path());
            ++files;
        }
        EXPECT_EQ(files, c.files) << c.program;
    }
}

TEST_F(FullTextQueryRoad, AHandleKeptPastItsResultIsAnError) {
    // The handle's number outlives its run, and any later run must find it stale.
    const std::string handle = Run("return tostring(Should('alpha beta', -1))");
    EXPECT_TRUE(qav::IsGivenResultHandle(std::stoull(handle))) << handle;
    // In each program, h is freed by a merge, a condition or a count, and in the last two its slot
    // goes to the next result before h is used again.
    const char* const programs[] = {
        // Freed by the merge, or replaced by its result.
        "local h = Term2Doc('alpha') local m = AND(Term2Doc('common'), h) return tostring(GetRetNum(h))",
        "local h = Term2Doc('alpha') local m = AND(h, Term2Doc('common')) return GetRet(h, 0)",
        // Freed by a condition, then its slot given to the next result.
        "local h = Term2Doc('common') local c = Condition(h, 'year=2012') local g = Term2Doc('beta') "
        "return Output(h)",
        "local h = Term2Doc('common') CountBy(h, 'year') local g = Term2Doc('alpha') return Save(h, 'x')",
    };
    for (const std::string program : programs)
        EXPECT_NE(Run(program).find("stale result handle"), std::string::npos) << program;
    EXPECT_NE(Run("return tostring(GetRetNum(" + handle + "))").find("stale result handle"), std::string::npos);
    // A number never handed out answers 0 rather than the stale error.
    EXPECT_EQ(Run("return tostring(GetRetNum(12345))"), "0");
}

TEST_F(FullTextQueryRoad, WithoutAnEngineNothingRunsAndAnErrorAnswers) {
    qav::g_pBMEngine = nullptr;
    const std::string answer = Run("return 'ran'");
    // rfind at 0 checks that the answer starts with the error text.
    EXPECT_EQ(answer.rfind("{\"error\":\"no full-text index is loaded", 0), 0u) << answer;
}

// Full-text requests as the HTTP service gets them: translated by the parser
// script, then run by the online runner.
TEST_F(FullTextQueryRoad, RequestsTranslateIntoPagesOfDocuments) {
    // Sets the shipped parser script for this test only; it is cleared again at the end of the
    // test.
    qav::SetTranslatorParserScript(qztest::ShippedParser());
    // BMQAVText2Json turns the request in info into a program, and Online_AS_Thread runs it into
    // m_output. An untranslated request is reported as such instead of running.
    auto answer = [](const std::string& request) {
        qav::CWebInfo info;
        info.m_text = request;
        testing::internal::CaptureStdout();
        const bool translated = qav::BMQAVText2Json(&info);
        if (translated) qav::Online_AS_Thread(&info);
        testing::internal::GetCapturedStdout();
        return translated ? info.m_output : "not translated";
    };
    // Each "res" element is either an id string or an object whose "id" field is taken, with "?"
    // for anything else.
    auto ids = [](const std::string& page) {
        std::unique_ptr<cJSON, decltype(&cJSON_Delete)> json(cJSON_Parse(page.c_str()), cJSON_Delete);
        std::string list;
        const cJSON* doc = nullptr;
        const cJSON* res = json ? cJSON_GetObjectItem(json.get(), "res") : nullptr;
        cJSON_ArrayForEach(doc, res) {
            const cJSON* id = cJSON_IsString(doc) ? doc : cJSON_GetObjectItem(doc, "id");
            list += std::string(cJSON_IsString(id) ? id->valuestring : "?") + " ";
        }
        // D2 and D3 hold the same words: their order is the ranking's choice.
        const size_t tie = list.find("D3 D2 ");
        // Swaps a "D3 D2 " run to "D2 D3 " so expectations do not depend on how equal scores are
        // ordered.
        if (tie != std::string::npos) list.replace(tie, 6, "D2 D3 ");
        return list;
    };
    const struct {
        const char* request;
        const char* ids;  // in page order, documents of equal score sorted
    } cases[] = {
        // D1 holds alpha twice; E4, the shortest, holds common alone.
        {R"({"Func":"Query","Query":"alpha common","Type":0,"PageNum":10,"PageNo":0})", "D1 E4 D2 D3 "},
        {R"({"Func":"Query","Query":"alpha common","Type":0,"PageNum":2,"PageNo":1})", "D2 D3 "},
        {R"({"Func":"Query","Query":"common beta","Type":1,"PageNum":10,"PageNo":0})", "D2 D3 "},
        {R"({"Func":"query","Query":"common :: year=[2012-2016]","Type":0,"PageNum":10,"PageNo":0})", "E4 D3 D1 "},
        {R"({"Func":"Query","Query":"beta \\ \"x","Type":50,"PageNum":10,"PageNo":0})", "D2 D3 "},
        {R"({"Func":"id","Query":"id","ID":["E4","D1"],"PageNum":10,"PageNo":0})", "E4 D1 "},
    };
    // Worked cases: page 1 of size 2 is the third and fourth documents, D2 and D3. The 2012-2016
    // condition keeps E4, D3 and D1. A lowercase Func name, and a query holding a backslash and a
    // quote, still translate. The ID request keeps its given order.
    for (const auto& c : cases) {
        const std::string page = answer(c.request);
        EXPECT_EQ(ids(page), c.ids) << c.request << "\n" << page;
    }
    // A request whose query holds only a condition answers an error naming "no words".
    EXPECT_NE(answer(R"({"Func":"Query","Query":" :: year=2012","Type":0,"PageNum":10,"PageNo":0})").find("no words"),
              std::string::npos);
    // The condition filters every matching document before the page is cut:
    // three documents of 2012-2016 hold "common", whatever the page size.
    for (const char* size : {"1", "2", "10"}) {
        const std::string page =
            answer(std::string(R"({"Func":"Query","Query":"common :: year=[2012-2016]","Type":0,"PageNum":)") + size +
                   R"(,"PageNo":0})");
        // Years 2012-2016 cover D1, D3 and E4, so the total is 3 even for a page of 1.
        EXPECT_NE(page.find("\"total\":3,"), std::string::npos) << size << "\n" << page;
    }
    // Words that are all unknown (or stop words) answer an empty page.
    EXPECT_EQ(answer(R"({"Func":"Query","Query":"nosuchword","Type":0,"PageNum":10,"PageNo":0})"),
              R"({"type":"Org","total":0,"res":[]})");
    // Clears the parser script so later tests do not translate with it.
    qav::SetTranslatorParserScript("");
}

// The online runner's answer is the program's string result whole, a NUL
// byte in it included.
TEST_F(FullTextQueryRoad, TheOnlineAnswerKeepsANulInTheResult) {
    qav::CWebInfo info;
    // In the C++ literal, "\\0" becomes the Lua escape \0, so the answer is "before" (6 bytes),
    // one NUL and "after" (5 bytes): 12 in all.
    info.m_text = "return 'before\\0after'";
    testing::internal::CaptureStdout();
    qav::Online_AS_Thread(&info);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.m_output, std::string("before\0after", 12));
}

// With every slot in use, a merge or a term fetch into a slot must not take
// the slot of a third live handle: that handle keeps its documents.
TEST_F(FullTextQueryRoad, AMergeLeavesAThirdLiveHandleAlone) {
    // a, b and c fill three slots, and each merge result must not take a's slot.
    const std::string three = "local a, b, c = Term2Doc('alpha'), Term2Doc('beta'), Term2Doc('common') ";
    const struct {
        const char* merge;
        const char* answer;  // a's count and documents, then the merge's count
    } cases[] = {
        {"AND(b, c)", "1 <Total>:1\nid=D1;year=2012;\n 2"},
        {"OR(b, c)", "1 <Total>:1\nid=D1;year=2012;\n 4"},
        {"NOT(c, b)", "1 <Total>:1\nid=D1;year=2012;\n 2"},
        {"Term2Doc('common', b)", "1 <Total>:1\nid=D1;year=2012;\n 2"},
        {"Term2Doc('beta', c)", "1 <Total>:1\nid=D1;year=2012;\n 2"},
    };
    // a must still count 1 and output D1. The merge counts come from the same documents: OR(b, c)
    // covers all four, and NOT(c, b) leaves D1 and E4.
    for (const auto& c : cases)
        EXPECT_EQ(Run(three + "local m = " + c.merge +
                      " return GetRetNum(a) .. ' ' .. Output(a) .. ' ' .. GetRetNum(m)"),
                  c.answer)
            << c.merge;
}

// Condition and output operations that no query function calls, through
// the search object's own interface.
TEST_F(FullTextQueryRoad, ConditionedAppendsAndOneRecordOutputs) {
    qav::CBMSearch search;
    // BMSearchInit must succeed before any search, and BMSearchExit closes this search object at
    // the end of the test.
    ASSERT_TRUE(search.BMSearchInit());
    testing::internal::CaptureStdout();
    const qav::CBMRet* common = search.GetBMDoc("common", 0);
    ASSERT_NE(common, nullptr);
    ASSERT_EQ(common->m_nDocNum, 4);
    search.m_Condition.SetCondition("year=[2010-2015]", 1);
    qav::CBMRet& out = search.Slot(3);
    // Positions 0 to 3 are the four documents of "common". Position 4 is past the end and is
    // refused.
    for (int32_t n = 0; n < 4; ++n) EXPECT_TRUE(search.SetBMConditionRet(*common, n, out));
    EXPECT_FALSE(search.SetBMConditionRet(*common, 4, out));
    // The one-argument form succeeds as well; out then holds 2 documents and is marked in use.
    EXPECT_TRUE(search.SetBMConditionRet(*common));
    EXPECT_EQ(out.m_nDocNum, 2);  // D1 (2012) and E4 (2013)
    EXPECT_FALSE(out.m_bFree);

    std::string text;
    ASSERT_TRUE(search.GetOrgInfo(*common, 0, &text, "id"));
    EXPECT_NE(text.find("\"id\":\""), std::string::npos) << text;
    // Index 4 is past the four documents, so no page entry is made. Index -1 is refused below the
    // same way.
    EXPECT_FALSE(search.GetOrgInfo(*common, 4, &text, "id"));
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> object(cJSON_CreateObject(), cJSON_Delete);
    EXPECT_TRUE(search.GetOrgInfoJSON(*common, 1, object.get(), "year"));
    // Values go in as strings, the selected year a number of four digits.
    const cJSON* year = cJSON_GetObjectItem(object.get(), "year");
    ASSERT_TRUE(cJSON_IsString(year));
    EXPECT_EQ(std::string(year->valuestring).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(std::strlen(year->valuestring), 4u);
    EXPECT_FALSE(search.GetOrgInfoJSON(*common, -1, object.get(), "year"));
    EXPECT_TRUE(search.GetRetGroupBy(common->handle(), "year"));

    qav::CBMSearch::IntTagPairs years;
    // With 1 the years come ascending: 2012 (D1), 2013 (E4), 2016 (D3), 2020 (D2). With 0 they
    // come descending, so 2020 leads.
    search.SortByTag(*common, "year", 1, &years);
    std::vector<int32_t> order;
    for (const auto& pair : years) order.push_back(pair.second);
    EXPECT_EQ(order, (std::vector<int32_t>{2012, 2013, 2016, 2020}));
    search.SortByTag(*common, "year", 0, &years);
    EXPECT_EQ(years.front().second, 2020);
    testing::internal::GetCapturedStdout();
    search.BMSearchExit();
}

// Text pages and result lines that no query function asks for, appended
// to the search's web output like the JSON pages.
TEST_F(FullTextQueryRoad, TextPagesAndResultLines) {
    qav::CBMSearch search;
    ASSERT_TRUE(search.BMSearchInit());
    testing::internal::CaptureStdout();
    const qav::CBMRet* common = search.GetBMDoc("common", 0);  // D1, D2, D3, E4
    ASSERT_NE(common, nullptr);
    const int64_t h = common->handle();

    // Pages of size 3: page 0 holds the first three documents, and page 1 holds only E4, the
    // fourth. total stays 4 on both pages.
    ASSERT_TRUE(search.GetIDBuff(h, 3, 0));
    EXPECT_EQ(search.m_WebOut,
              "{\n\"type\":\"ID\",\n\"total\":4,\n\"pagenum\":3,\n\"pageno\":0,\n\"res\":[\"D1\",\"D2\",\"D3\"]\n}");
    search.m_WebOut.clear();
    ASSERT_TRUE(search.GetIDBuff(h, 3, 1));
    EXPECT_EQ(search.m_WebOut, "{\n\"type\":\"ID\",\n\"total\":4,\n\"pagenum\":3,\n\"pageno\":1,\n\"res\":[\"E4\"]\n}");
    search.m_WebOut.clear();

    // Page 1 of size 2 is documents 2 and 3. The expected text is built from each document's own
    // info, found by the key made from its shard and offset.
    ASSERT_TRUE(search.GetOrgBuff(h, 2, 1, "id"));
    std::string d3;
    std::string e4;
    search.GetDocInfoBuff(qav::bm::DocKey((*common)[2].shard, (*common)[2].docOffset), "id", &d3);
    search.GetDocInfoBuff(qav::bm::DocKey((*common)[3].shard, (*common)[3].docOffset), "id", &e4);
    EXPECT_EQ(search.m_WebOut, "{\n\"type\":\"Org\",\n\"total\":4,\n\"pagenum\":2,\n\"pageno\":1,\n\"res\":[" +
                                   d3 + "," + e4 + "]\n}");
    std::unique_ptr<cJSON, decltype(&cJSON_Delete)> page(cJSON_Parse(search.m_WebOut.c_str()), cJSON_Delete);
    ASSERT_NE(page, nullptr) << search.m_WebOut;
    const cJSON* res = cJSON_GetObjectItem(page.get(), "res");
    ASSERT_EQ(cJSON_GetArraySize(res), 2);
    EXPECT_STREQ(cJSON_GetObjectItem(cJSON_GetArrayItem(res, 1), "id")->valuestring, "E4");
    search.m_WebOut.clear();

    ASSERT_TRUE(search.OutRetBuff(h, 2));
    EXPECT_EQ(search.m_WebOut, "<Total>:4\nid=D1;year=2012;\nid=D2;year=2020;\n");
    search.m_WebOut.clear();
    // SaveRetBuff writes the same two lines as OutRetBuff into the fixture's save folder.
    ASSERT_TRUE(search.SaveRetBuff(h, "saved.txt", 2));
    EXPECT_EQ(qztest::ReadFile(saveDir_.file("saved.txt")), "<Total>:4\nid=D1;year=2012;\nid=D2;year=2020;\n");

    // Handle h + 1 and handle 0 are refused, and nothing is appended to m_WebOut.
    EXPECT_FALSE(search.GetOrgBuff(h + 1, 2, 0, ""));
    EXPECT_FALSE(search.GetIDBuff(0, 2, 0));
    EXPECT_FALSE(search.OutRetBuff(0, 2));
    EXPECT_EQ(search.m_WebOut, "");
    testing::internal::GetCapturedStdout();
    search.BMSearchExit();
}

// The item form of a condition text: lists (through the categories) into
// the value set, other items into the item set; Clear empties both.
// A query function whose engine steps found the run's deadline passed ends
// the program with the time-limit error, as the Lua steps do, instead of
// answering the part it found.
TEST_F(FullTextQueryRoad, AnEngineStepPastTheDeadlineEndsTheProgram) {
    // The type is reset by TearDown.
    qav::g_nEngineType = qav::kEngineFullText;
    const char* programs[] = {
        "return Term2Doc('common', 0)",
        "return Should('alpha beta', 10)",
        "return BM25Doc('common beta', -1, 1)",
        "local ok, h = pcall(Term2Doc, 'common', 0) return ok and h or 0",  // not caught
    };
    for (const char* program : programs) {
        qav::CBMSearch search;
        ASSERT_TRUE(search.BMSearchInit());
        std::unique_ptr<lua_State, decltype(&lua_close)> state(qav::NewFullTextQueryState(&search), lua_close);
        ASSERT_TRUE(state);
        lua_State* L = state.get();
        // The Lua deadline is an hour away, but the search's deadline starts at the clock's epoch
        // and so has already passed. Only the engine step can raise the time breach.
        qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::hours(1));
        search.m_Deadline.Start(std::chrono::steady_clock::time_point{});
        // A program that fails to load skips the call and keeps its load status.
        int status = luaL_loadstring(L, program);
        if (status == LUA_OK) status = lua_pcall(L, 0, 1, 0);
        EXPECT_NE(status, LUA_OK) << program;
        EXPECT_EQ(qz::LuaBreachOf(L, status), qz::LuaBreach::kTime) << program;
        EXPECT_NE(std::string(lua_tostring(L, -1)).find("time limit"), std::string::npos) << program;
        state.reset();
        search.BMSearchExit();
    }
}

// The global category table is cleared before and after, so it holds only YEARS while the test
// runs.
TEST(FullTextItems, OneArgumentConditionFillsTheValueAndItemSets) {
    qav::g_mCatTable.Clear();
    qav::AddTag("YEARS", "2012 2013");
    qav::CConditionBM condition;
    // YEARS expands to 2012 and 2013 next to the literal 2020. The item without brackets goes to
    // the item set.
    condition.SetCondition("year=[YEARS 2020];lang=en");
    EXPECT_EQ(condition.m_Values, (std::set<std::string>{"2012", "2013", "2020"}));
    EXPECT_EQ(condition.m_Items, (std::set<std::string>{"lang=en"}));
    // The value set is replaced, not added to. NOCATEGORY, which is not a category, adds no value.
    condition.SetCondition("class=[01A,02B NOCATEGORY]");
    EXPECT_EQ(condition.m_Values, (std::set<std::string>{"01A", "02B"}));
    // A null or empty condition leaves the item set at one entry and the check map empty.
    for (const char* nothing : {static_cast<const char*>(nullptr), ""}) condition.SetCondition(nothing);
    EXPECT_EQ(condition.m_Items.size(), 1u);
    EXPECT_TRUE(condition.m_CheckMap.empty());
    condition.Clear();
    EXPECT_TRUE(condition.m_Values.empty());
    EXPECT_TRUE(condition.m_Items.empty());
    qav::g_mCatTable.Clear();
}

TEST(FullTextItems, ItemTestsOfOneDocument) {
    qav::bm::CDocInfo doc;
    // The cases show these rules: a value must match whole, and keys are case-sensitive. Either
    // part of "A_B01" around '_' matches alone, but a piece of a part does not. A range like
    // 2010-2015 matches a value inside it.
    doc.info = {{"year", "2012"}, {"mainclass", "A_B01"}, {"Time_pub", "2012"}};
    const struct {
        const char* item;
        bool ok;
    } cases[] = {
        {"year=2012", true},         {"year=201", false},          {"nokey=1", false},
        {"noequals", false},         {"mainclass=B01", true},      {"MAINCLASS=A", false},
        {"mainclass=A", true},       {"mainclass=01", false},      {"Time_pub=2010-2015", true},
        {"Time_pub=2013-2015", false}, {"mainclass=A_B01", true},
    };
    for (const auto& c : cases) EXPECT_EQ(qav::DocInfoItemIsOk(doc, c.item), c.ok) << c.item;
    qav::CConditionBM condition;
    // Add2Check puts the item into the item set and leaves the check map empty.
    condition.Add2Check(std::string("year=2012"));
    EXPECT_EQ(condition.m_Items.count("year=2012"), 1u);
    EXPECT_TRUE(condition.m_CheckMap.empty());
}

TEST_F(FullTextQueryRoad, ProgramsOnSeveralThreadsShareTheEngine) {
    const std::string program = "return Output(OR(Should('alpha beta', 10), Term2Doc('common')))\n";
    std::string expected;
    testing::internal::CaptureStdout();
    // The expected answer comes from one run on this thread before the others start.
    qav::RunQAV(program.c_str(), expected);
    std::vector<std::string> answers(4);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of answers, so the threads share nothing but the
    // engine.
    for (std::string& answer : answers)
        threads.emplace_back([&program, &answer] {
            for (int i = 0; i < 20; ++i) {
                std::string one;
                qav::RunQAV(program.c_str(), one);
                // At i = 0 the answer is still empty, so the first run is simply stored. A later
                // run that differs ends the loop and leaves the earlier answer to be compared.
                if (one != answer && i > 0) return;  // keeps the first difference
                answer = one;
            }
        });
    for (std::thread& thread : threads) thread.join();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(expected.rfind("<Total>:", 0), 0u) << expected;
    for (const std::string& answer : answers) EXPECT_EQ(answer, expected);
}

// A document name with a blank is read back whole from the name files: a
// prefix finds that document, not the one the cut name's number pointed to.
TEST(FullTextNames, NamesWithABlankRoundTrip) {
    qav_bm_test::TestBuild build;
    // The second document's name holds a blank.
    ASSERT_EQ(build.Run(qav_bm_test::TestConfig({"title"}, {"id"}, 1),
                        {"#Global id=first;\n#Group name=title\nItem:alpha\nTable\n"
                         "#Global id=has blank;\n#Group name=title\nItem:beta\nTable\n"}),
              1)
        << build.log;
    qav::CBMEngine engine;
    ASSERT_TRUE(qav_bm_test::LoadFullTextEngine(engine, build.index()));
    // This plain test has no fixture, so the engine pointer and engine type are reset by hand
    // below.
    qav::g_pBMEngine = &engine;
    std::string answer;
    testing::internal::CaptureStdout();
    // The prefix "has" must find the whole name "has blank", which is also a key of the name
    // index.
    qav::RunQAV("GetDocInfo('has', 'id') return ''\n", answer);
    testing::internal::GetCapturedStdout();
    qav::g_pBMEngine = nullptr;
    qav::g_nEngineType = qav::kEngineStructured;
    EXPECT_EQ(answer, R"({"type":"Org","total":1,"res":[{"id":"has blank","title":""}]})");
    EXPECT_EQ(engine.PidIdx().count("has blank"), 1u);
}

// The programs "Full-text requests" of docs/query-language.md shows are the
// ones the parser script makes of its requests.
TEST(FullTextRequestsGuide, ShowsThePrograms) {
    const std::string doc = qztest::ReadFile(qztest::DataDir() + "/../../docs/query-language.md");
    const std::string script = qztest::ShippedParser();
    // Finds the heading text, then the next lua code block after it, and returns that block's
    // content. It answers empty when the heading is missing.
    auto block = [&doc](const std::string& after) {
        const size_t at = doc.find(after);
        // 7 is the length of "```lua\n".
        const size_t start = doc.find("```lua\n", at) + 7;
        return at == std::string::npos ? std::string() : doc.substr(start, doc.find("```", start) - start);
    };
    std::string ranked;
    std::string named;
    testing::internal::CaptureStdout();
    // Each call must produce exactly the program shown in the block under the matching heading.
    qav::ParseExpBMQAV(script, "alpha beta/title :: year=[2010-2015]", 10, 1, 0, ranked);
    qav::ParseExpBMQAV(script, "id title", "D1;E4;", 10, 0, named);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(block("The request with Query `alpha beta/title :: year=[2010-2015]`, PageNum 10, PageNo 1"), ranked);
    EXPECT_EQ(block("A named request `{\"Func\":\"ID\""), named);
}

}  // namespace
