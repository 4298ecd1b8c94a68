/*
 * Builds small indexes and queries them through the library's exported entry points for the
 * query-road tests. ServiceConfig and SampleConfig make configuration text, and BuildListedIndex
 * writes it with a corpus list into a temporary folder before calling the build entry. StartEngine
 * and RunQuery start and ask the engine, and QueryJson, ContextRows and CountOf parse its answers.
 * Each of these entry calls runs with stdout captured, and the captured output is shown only in a
 * failure message. CorpusEngine builds and starts in its constructor and calls QAV_Exit in its
 * destructor only when the start succeeded.
 */
#include "service_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "include/qavlib.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/file_identity.h"

namespace qztest {

std::string ServiceConfig() {
    return "{\"FileInfo\":{\"Data\":\"Data\",\"Offset\":\"Offset\",\"WordList\":\"WordList.dat\","
           "\"Unit\":\"Unit.dat\",\"OrgDat\":\"Org.dat\",\"SentInfo\":\"SentInfo.dat\","
           "\"DocInfo\":\"DocInfo.txt\",\"CatTable\":\"CatTable.txt\"},"
           "\"SizeInfo\":{\"HashSize_IdxUnit\":4099,\"HashSize_WordList\":4099,\"HashSize_SentInfo\":\"4099\"}}";
}

std::vector<std::string> SampleClauseSeparators() {
    std::vector<std::string> separators;
    // Separators are converted with Gbk so that they match the GBK corpus words.
    for (const char* s : {"，", "。", "？", "！", "；"}) separators.push_back(Gbk(s));
    return separators;
}

std::string SampleConfig() {
    std::string separators;
    for (const std::string& s : SampleClauseSeparators()) separators += (separators.empty() ? "\"" : ",\"") + s + "\"";
    std::string config = ServiceConfig();
    // Inserted before the final '}' of ServiceConfig's text, so the separators become the last
    // top-level member.
    config.insert(config.size() - 1, ",\"Clause Seperator\":[" + separators + "]");
    return config;
}

std::string WriteAt(const TempDir& dir, const std::string& name, const std::string& text) {
    const std::string path = dir.file(name);
    // Missing folders are made, so a name such as "sub/file.txt" works.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteFile(path, text);
    return path;
}

void WaitTillChangesShow(const std::string& path) {
    qav::FileIdentity identity;
    ASSERT_TRUE(qav::IdentityOfPath(path, identity));
    // Polls once a millisecond. If the identity cannot be read, the ASSERT returns at once without
    // waiting.
    while (!qav::ChangesShowAfter(identity, qav::FileClockNow()))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string BuildListedIndex(const TempDir& dir, const std::string& name, const std::string& listText,
                             const std::string& configText) {
    const std::string config = WriteAt(dir, "config.json", configText);
    const std::string list = WriteAt(dir, "corpus.lst", listText);
    const std::string index = dir.file(name);
    // The build's printing is captured and appears only in the EXPECT message on failure.
    testing::internal::CaptureStdout();
    const int built = IdxMainAllInOne(config.c_str(), list.c_str(), index.c_str());
    const std::string output = testing::internal::GetCapturedStdout();
    // The log is closed whatever the build's result, so a failed build leaves no open log for the
    // next test.
    CloseOpenBuildLog();
    EXPECT_EQ(1, built) << output;
    return built == 1 ? index : "";
}

std::string BuildIndexOf(const TempDir& dir, const std::string& name, const std::string& corpusText,
                         const std::string& configText) {
    // The corpus is written in GBK as one.txt, and the list is that one path followed by a
    // newline.
    return BuildListedIndex(dir, name, WriteAt(dir, "one.txt", Gbk(corpusText)) + "\n", configText);
}

std::string BuildOneLineIndex(const TempDir& dir, const std::string& name) {
    return BuildIndexOf(dir, name, "我/r 爱/v 上海/ns\n");
}

bool StartEngine(const std::string& index) {
    testing::internal::CaptureStdout();
    const bool started = QAV_Init(index.c_str()) == 1;
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(started) << output;
    return started;
}

std::string RunQuery(const std::string& index, const std::string& query, std::string* log) {
    // The parser path is computed once per process.
    static const std::string parser = ShippedParser();
    std::vector<char> buffer(QAV_MAX_ANSWER_BYTES);
    testing::internal::CaptureStdout();
    const long length = QAV_RunQAV(parser.c_str(), index.c_str(), query.c_str(), buffer.data());
    std::string output = testing::internal::GetCapturedStdout();
    if (log) *log = std::move(output);
    // The answer is cut at the returned length, not at a NUL; a length of zero or less gives "".
    return std::string(buffer.data(), length > 0 ? static_cast<size_t>(length) : 0);
}

Json QueryJson(const std::string& index, const std::string& query, std::string* log) {
    const std::string answer = RunQuery(index, query, log);
    // An unparsable answer leaves a null pointer, which the unique_ptr does not delete.
    Json json(cJSON_Parse(answer.c_str()), cJSON_Delete);
    EXPECT_TRUE(json) << query << " gave " << answer;
    return json;
}

std::vector<std::string> ContextRows(const std::string& index, const std::string& query) {
    std::vector<std::string> rows;
    const Json json = QueryJson(index, query);
    const cJSON* context = json ? cJSON_GetObjectItem(json.get(), "Context") : nullptr;
    const cJSON* row = nullptr;
    // Over a null Context this loop does nothing; rows that are not strings are skipped.
    cJSON_ArrayForEach(row, context) {
        if (cJSON_IsString(row)) rows.push_back(row->valuestring);
    }
    return rows;
}

int CountOf(const std::string& index, const std::string& query) {
    const Json json = QueryJson(index, query);
    const cJSON* freq = json ? cJSON_GetObjectItem(json.get(), "Freq") : nullptr;
    const cJSON* first = cJSON_IsArray(freq) ? cJSON_GetArrayItem(freq, 0) : nullptr;
    // {"Freq":[3]} gives 3; no JSON, no Freq array or an empty array gives -1.
    return first ? first->valueint : -1;
}

CorpusEngine::CorpusEngine(const std::string& corpusText, const std::string& configText)
    : index_(BuildIndexOf(dir_, "index", corpusText, configText)) {
    EXPECT_FALSE(index_.empty()) << corpusText;
    started_ = !index_.empty() && StartEngine(index_);
}

CorpusEngine::~CorpusEngine() {
    if (started_) QAV_Exit();
}

void AddSizeInfo(const std::string& indexDir, const std::string& members) {
    const std::string path = indexDir + "/config.txt";
    std::string config = ReadFile(path);
    // The section's brace, however the configuration is spaced.
    const size_t section = config.find("\"SizeInfo\"");
    // Searching from npos also gives npos, so both misses are caught by the asserts below.
    const size_t at = config.find('{', section);
    ASSERT_NE(std::string::npos, section) << config;
    ASSERT_NE(std::string::npos, at) << config;
    // The members go first in the section, followed by a comma before the members already there.
    config.insert(at + 1, members + ",");
    WriteFile(path, config);
}

void CloseOpenBuildLog() {
    if (qav::g_log_file) qav::QavLogClose();
}

}  // namespace qztest
