// A full-text index as a host meets it: built from the bundled sample,
// started from another folder by the exported functions, and asked on every
// road (a plain query, a full-text request, a program). An engine kind
// without its engine answers an error, never an empty success.
#include <cjson/cJSON.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "include/qavlib.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/config.h"
#include "qav/index/format/file_identity.h"
#include "qav/index/format/verify_stamp.h"
#include "qav/service/engines.h"
#include "qav/service/qav_api.h"
#include "qav/service/query/query_runner.h"
#include "qav/service/query/text_convert.h"
#include "service_fixture.h"

namespace {

using qztest::TempDir;
using qztest::WriteAt;

using Json = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;
Json ParseJson(const std::string& text) { return Json(cJSON_Parse(text.c_str()), cJSON_Delete); }

// The sample's configuration and inputs, listed by absolute path.
std::string BuildSample(const TempDir& tmp, const std::string& name) {
    const std::string data = qztest::DataDir() + "/fulltext/";
    std::string list;
    for (const char* input : {"input_00.txt", "input_01.txt", "input_02.txt"}) list += data + input + "\n";
    const std::string index = tmp.file(name);
    testing::internal::CaptureStdout();
    const int built = IdxBM((data + "config.txt").c_str(), WriteAt(tmp, name + ".list", list).c_str(), index.c_str());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(built, 1) << log;
    return index;
}

class FullTextStart : public testing::Test {
protected:
    void SetUp() override {
        index_ = BuildSample(tmp_, "index");
        parser_ = qztest::ShippedParser();
    }
    void TearDown() override {
        QAV_Exit();
        qav::g_nEngineType = qav::kEngineStructured;
    }
    std::string Run(const std::string& query) { return qztest::RunQuery(index_, query); }
    // The names ("id") of a page's documents, in page order, and its total.
    static std::vector<std::string> PageIds(const std::string& page, int* total) {
        std::vector<std::string> ids;
        const Json json = ParseJson(page);
        const cJSON* count = json ? cJSON_GetObjectItem(json.get(), "total") : nullptr;
        *total = cJSON_IsNumber(count) ? count->valueint : -1;
        const cJSON* doc = nullptr;
        const cJSON* res = json ? cJSON_GetObjectItem(json.get(), "res") : nullptr;
        cJSON_ArrayForEach(doc, res) {
            const cJSON* id = cJSON_GetObjectItem(doc, "id");
            ids.push_back(cJSON_IsString(id) ? id->valuestring : "?");
        }
        return ids;
    }
    // The best document of a ranked search of the loaded engine (any word),
    // and how many documents hold a word.
    static std::string BestByEngine(const std::string& words, int* matching) {
        qav::CBMSearch search;
        EXPECT_TRUE(search.BMSearchInit());
        std::string best;
        if (const qav::CBMRet* all = search.KeyWordSearch(qztest::Gbk(words), -1, 0)) {
            *matching = all->m_nDocNum;
            bm_doc(search, *all, &best);
        }
        search.BMSearchExit();
        return best;
    }
    static void bm_doc(qav::CBMSearch& search, const qav::CBMRet& slot, std::string* id) {
        std::string info;
        search.GetDocInfo(slot, 0, &info);  // "id=...;part=...;"
        *id = info.substr(3, info.find(';') - 3);
    }

    TempDir tmp_;
    std::string index_;
    std::string parser_;
};

TEST_F(FullTextStart, StartsFromAnotherFolderAndAnswersTheRankedPage) {
    TempDir elsewhere;
    qztest::WorkingFolder folder(elsewhere.path());
    ASSERT_TRUE(folder.entered());
    testing::internal::CaptureStdout();
    const int started = QAV_Init(index_.c_str());
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 1) << log;
    ASSERT_EQ(qav::g_nEngineType, qav::kEngineFullText);
    ASSERT_NE(qav::g_pBMEngine, nullptr);
    // The stop-word file was copied into the index and read from there.
    EXPECT_FALSE(qav::g_pBMEngine->m_Config.m_StopWord.empty());

    for (const char* words : {"Debian", "天 人", "人", "无心 Debian"}) {
        int matching = 0;
        const std::string best = BestByEngine(words, &matching);
        ASSERT_FALSE(best.empty()) << words;
        int total = 0;
        const std::vector<std::string> ids = PageIds(Run(words), &total);
        ASSERT_FALSE(ids.empty()) << words;
        EXPECT_EQ(ids[0], best) << words;
        EXPECT_EQ(total, matching) << words;
        EXPECT_LE(ids.size(), 10u);
    }
}

TEST_F(FullTextStart, EveryRoadReachesTheEngine) {
    ASSERT_EQ(QAV_Init(index_.c_str()), 1);
    int total = 0;
    const std::vector<std::string> plain = PageIds(Run("人"), &total);
    ASSERT_GE(plain.size(), 2u);

    // A full-text request, on one line or several.
    int requestTotal = 0;
    EXPECT_EQ(PageIds(Run(R"({"Func":"Query","Query":"人","Type":0,"PageNum":10,"PageNo":0})"), &requestTotal),
              plain);
    EXPECT_EQ(requestTotal, total);
    EXPECT_EQ(PageIds(Run("{\"Func\":\"Query\",\n\"Query\":\"人\",\"Type\":0,\"PageNum\":1,\"PageNo\":1}"),
                      &requestTotal),
              std::vector<std::string>{plain[1]});
    EXPECT_EQ(PageIds(Run(R"({"Func":"id","Query":"id","ID":[")" + plain[0] + R"("],"PageNum":10,"PageNo":0})"),
                      &requestTotal),
              std::vector<std::string>{plain[0]});
    // A program runs with the full-text functions.
    EXPECT_EQ(Run("return tostring(GetRetNum(Should('人', -1)))\n"), std::to_string(total));
    // The program of a query is shown with --Lua.
    EXPECT_EQ(Run("Debian --Lua").rfind("--Lua\nlocal h = Should(", 0), 0u);

    for (const char* wrong : {R"({"Func":"Query","Query":"Debian"})", R"({"Func":"nothing"})"}) {
        const Json error = ParseJson(Run(wrong));
        ASSERT_NE(error, nullptr) << wrong;
        EXPECT_NE(std::string(cJSON_GetObjectItem(error.get(), "error")->valuestring).find("full-text request"),
                  std::string::npos);
    }
}

// The exported call writes a page straight into the caller's buffer: the
// answer and its length are those the query road gives as a text, whatever
// the buffer held, also when a program's result follows its page.
TEST_F(FullTextStart, TheCallersBufferGetsTheAnswerOfTheQueryRoad) {
    ASSERT_EQ(QAV_Init(index_.c_str()), 1);
    const std::string page = "local h = Should('人', -1)\nGetOrg(h, 10, 0, '')\n";
    const std::string queries[] = {"人",
                                   "无心 Debian",
                                   R"({"Func":"Query","Query":"人","Type":0,"PageNum":2,"PageNo":1})",
                                   page + "return ''\n",
                                   page + "return 'after the page'\n",
                                   page + "return 7\n",
                                   page + "error('stopped')\n"};
    for (const std::string& query : queries) {
        std::string expected;
        testing::internal::CaptureStdout();
        qav::StartQueryClock(0);
        qav::RunQueryText(qav::QavUtf8ToGbk(query, qav::kWholeText), parser_, expected);
        std::vector<char> buffer(QAV_MAX_ANSWER_BYTES, 'x');
        const long length = QAV_RunQAV(parser_.c_str(), index_.c_str(), query.c_str(), buffer.data());
        testing::internal::GetCapturedStdout();
        EXPECT_FALSE(expected.empty()) << query;
        ASSERT_EQ(length, static_cast<long>(expected.size())) << query;
        EXPECT_EQ(std::string(buffer.data(), expected.size() + 1), expected + '\0') << query;
    }
}

TEST_F(FullTextStart, AKindWithoutItsEngineAnswersAnError) {
    // A structured engine started, then a full-text build in the process:
    // the engine kind is full-text, but no full-text index is loaded.
    const std::string structured = qztest::BuildOneLineIndex(tmp_, "structured");
    std::vector<char> buffer(QAV_MAX_ANSWER_BYTES);
    testing::internal::CaptureStdout();
    const int started = QAV_Init(structured.c_str());
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(started, 1);
    BuildSample(tmp_, "second");
    ASSERT_EQ(qav::g_nEngineType, qav::kEngineFullText);
    testing::internal::CaptureStdout();
    QAV_RunQAV(parser_.c_str(), structured.c_str(), "return 'x'\n", buffer.data());
    const std::string noFullText = buffer.data();
    QAV_RunQAV(parser_.c_str(), structured.c_str(), "围城 => count", buffer.data());
    const std::string noFullTextQuery = buffer.data();
    // The other way round: the structured kind without its engine.
    QAV_Exit();
    qav::g_nEngineType = qav::kEngineStructured;
    qav::GlobalExit();
    qav::g_bIsInit = 1;  // as if started: the query must not start an engine
    QAV_RunQAV(parser_.c_str(), structured.c_str(), "return 'x'\n", buffer.data());
    qav::g_bIsInit = 0;
    const std::string noStructured = buffer.data();
    testing::internal::GetCapturedStdout();

    for (const std::string& answer : {noFullText, noFullTextQuery, noStructured}) {
        const Json error = ParseJson(answer);
        ASSERT_NE(error, nullptr) << answer;
        ASSERT_TRUE(cJSON_IsString(cJSON_GetObjectItem(error.get(), "error"))) << answer;
    }
    EXPECT_NE(noFullText.find("no full-text index is loaded"), std::string::npos) << noFullText;
    EXPECT_NE(noFullTextQuery.find("no full-text index is loaded"), std::string::npos) << noFullTextQuery;
    EXPECT_NE(noStructured.find("no structured index is loaded"), std::string::npos) << noStructured;
}

TEST_F(FullTextStart, ADamagedIndexFileStopsTheStart) {
    std::string shard = qztest::ReadFile(index_ + "/Data-0");
    ASSERT_FALSE(shard.empty());
    shard[shard.size() / 2] ^= 0x01;
    qztest::WriteFile(index_ + "/Data-0", shard);
    testing::internal::CaptureStdout();
    const int started = QAV_Init(index_.c_str());
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(started, 0);
    EXPECT_NE(log.find("Data-0 is damaged"), std::string::npos) << log;
    EXPECT_EQ(qav::g_pBMEngine, nullptr);
}

// A file changed since the stamp was written is read whole by the next
// start, though its size and time are set back: the shards, which the start
// opens before its check, are checked as they were opened, the other files
// through their paths.
TEST_F(FullTextStart, AFileChangedSinceTheStampIsReadWhole) {
    namespace fs = std::filesystem;
    auto start = [this](std::string* log) {
        testing::internal::CaptureStdout();
        const int started = QAV_Init(index_.c_str());
        *log = testing::internal::GetCapturedStdout();
        QAV_Exit();
        return started == 1;
    };
    auto stampIdentity = [this] {
        qav::FileIdentity identity;
        qav::IdentityOfPath(index_ + "/" + qav::kVerifyStampName, identity);
        return identity;
    };
    for (const char* name : {"Unit-0", "Data-0", "Data_0.orx", "Data_0.ori", "Data_0.pid", "WordList_pl"}) {
        const std::string path = index_ + "/" + name;
        const std::string intact = qztest::ReadFile(path);
        ASSERT_FALSE(intact.empty()) << name;
        const auto time = fs::last_write_time(path);
        std::string damaged = intact;
        damaged[damaged.size() / 2] ^= 0x01;
        qztest::WriteFile(path, damaged);
        fs::last_write_time(path, time);
        std::string log;
        EXPECT_FALSE(start(&log)) << name;
        EXPECT_NE(log.find(path + " is damaged"), std::string::npos) << log;

        qztest::WriteFile(path, intact);
        fs::last_write_time(path, time);
        const qav::FileIdentity before = stampIdentity();
        EXPECT_TRUE(start(&log)) << name << "\n" << log;
        EXPECT_NE(stampIdentity(), before) << name << ": the files were not read";
    }
}

}  // namespace

