/*
 * Builds a full-text index from a configuration file and a list of input files. BMIdx is the entry
 * point: it calls Prepare and then each stage in a fixed order inside a staging directory, and
 * commits that directory at the end. The stages share three pieces of state. m_FileGroups holds
 * the input paths split into groups, m_Groups holds one hash table per group, and m_Merged holds
 * the table they are merged into. Threads process the groups in parallel, and their counts and
 * terms are merged into m_Merged. After that merge the per-group tables are dropped, and later
 * stages use m_FileGroups.size() as the number of shards.
 */
#include "qav/fulltext/build/bm_idx.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <thread>
#include <utility>

#include "common/platform/file_handle.h"
#include "common/platform/folder_files.h"
#include "common/platform/mapped_file.h"
#include "common/platform/zq_files.h"
#include "common/text/gbk_utf8.h"
#include "common/text/line_reader.h"
#include "qav/fulltext/build/input_reader.h"
#include "qav/fulltext/build/qav_fst.h"
#include "qav/fulltext/build/score_files.h"
#include "qav/fulltext/build/shard_writers.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/build_settings.h"
#include "qav/fulltext/format/term_directory.h"
#include "qav/fulltext/format/term_table_file.h"
#include "qav/index/base/build_inputs.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/build_stages.h"
#include "qav/index/build/build_staging.h"
#include "qav/index/format/index_files.h"
#include "qav/index/format/index_manifest.h"

namespace qav {

namespace bm {
namespace {

// Line length given to LineReader for the per-shard name files; longer lines are split by kSplit.
constexpr size_t kPidLineBuffer = 102399;
// Field numbers are stored in one byte.
constexpr size_t kMaxFields = 256;

// Runs work(i) for i = 0 .. count - 1 in one thread each; true when all did.
bool RunPerGroup(size_t count, const std::function<bool(int)>& work) {
    // Results are kept in char rather than vector<bool>, because vector<bool> packs bits and
    // threads writing neighbouring elements would race; each thread writes only its own element.
    std::vector<char> results(count, 0);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < count; ++i)
        threads.emplace_back([&results, &work, i] { results[i] = work(static_cast<int>(i)); });
    for (std::thread& thread : threads) thread.join();
    // With count 0 no thread starts and all_of on the empty vector gives true.
    return std::all_of(results.begin(), results.end(), [](char ok) { return ok != 0; });
}

// "Stage [0-last] of count" and the line end; nothing without groups.
void LogGroups(const char* stage, size_t count, const char* end) {
    // Example: count 4 gives "Processing [0-3] of 4". The guard keeps count - 1 from wrapping
    // around when count is 0.
    if (count > 0) QavLog("%s [0-%zu] of %zu%s", stage, count - 1, count, end);
}

// Copies the stop-word file and category table the configuration names into
// the index directory, where the engine reads them: each is taken beside the
// configuration file, or else as named from the working directory. A file
// found in neither place is left to the configuration reader to report.
void CopyCompanionFiles(const std::string& configFile, const std::string& indexDir) {
    namespace fs = std::filesystem;
    const fs::path configDir = fs::path(configFile).parent_path();
    for (const std::string& name : ConfigCompanionFiles(configFile)) {
        // Empty names and absolute paths are skipped, since neither can be placed under indexDir.
        if (name.empty() || name[0] == '/') continue;
        std::error_code error;
        fs::path source = configDir / name;
        // Falls back to the name as given, resolved from the working directory.
        if (!fs::is_regular_file(source, error)) source = name;
        if (!fs::is_regular_file(source, error)) continue;
        // The destination keeps the relative name, so a name holding folders recreates them under
        // indexDir.
        const fs::path destination = fs::path(indexDir) / name;
        fs::create_directories(destination.parent_path(), error);
        CopyFile(source.string(), destination.string());
    }
}

// Documents of one name are found by that name as one of them: says how many
// names are shared and by how many documents, with the most shared name.
void WarnSharedNames(const std::vector<std::pair<std::string, int64_t>>& sortedNames) {
    size_t sharedNames = 0;
    size_t documents = 0;
    size_t most = 0;
    const std::string* mostShared = nullptr;
    // The names are sorted, so equal names form runs; for names a, a, b the run for "a" spans i =
    // 0 to next = 2.
    for (size_t i = 0; i < sortedNames.size();) {
        size_t next = i + 1;
        while (next < sortedNames.size() && sortedNames[next].first == sortedNames[i].first) ++next;
        // Empty names are never counted as shared.
        if (next - i > 1 && !sortedNames[i].first.empty()) {
            ++sharedNames;
            documents += next - i;
            if (next - i > most) {
                most = next - i;
                // This pointer into sortedNames stays valid because the vector is not changed
                // before the log call.
                mostShared = &sortedNames[i].first;
            }
        }
        i = next;
    }
    if (sharedNames == 0) return;
    QavLog("Warning: %zu document names are each given to more than one document (%zu documents; \"%s\" to %zu); "
           "a request by name finds one document of each\n",
           sharedNames, documents, qz::Utf8OfGbk(*mostShared).c_str(), most);
}

double SecondsSince(std::clock_t start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

}  // namespace

// ctime_r writes about 26 bytes, newline included, so 64 bytes is enough; the function always
// returns true.
bool getCurrentTime() {
    const std::time_t now = std::time(nullptr);
    char text[64] = "";
    ctime_r(&now, text);
    QavLog("%s", text);
    return true;
}

bool CBMIdx::ReadInFiles(const std::string& path) {
    // A folder opens as a file does and reads as a list of no file, which
    // would swap an empty index in for the one the folder DIR holds.
    if (qz::IsFolder(path)) {
        QavLog("Error: the file list %s is a folder, not a file\n", path.c_str());
        return false;
    }
    qz::LineReader lines(path, kListLineBytes, qz::LongLines::kSplit);
    if (!lines.ok()) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    std::vector<std::string> paths;
    std::string line;
    // Comment lines of the list are dropped, and every other line is kept as a path.
    while (lines.Next(line) != qz::LineReader::kEnd)
        if (!IsListCommentLine(line)) paths.push_back(line);
    // An empty index is a build like any other, but one a user rarely means.
    if (paths.empty()) QavLog("Warning: the file list %s names no file; the index is built empty\n", path.c_str());
    // A configured thread count of 0 or less still gives one thread.
    const size_t threads = std::max(m_Config.m_SizeInfo.ThreadNum_Count, 1);
    // No more groups than paths, so no group is empty; an empty list leaves m_FileGroups empty.
    const size_t groups = std::min(paths.size(), threads);
    m_FileGroups.assign(groups, {});
    size_t next = 0;
    for (size_t g = 0; g < groups; ++g) {
        // The list is split into contiguous ranges and the first remainder groups get one extra
        // path: 10 paths in 4 groups take 3, 3, 2, 2.
        const size_t take = paths.size() / groups + (g < paths.size() % groups ? 1 : 0);
        m_FileGroups[g].assign(paths.begin() + next, paths.begin() + next + take);
        next += take;
    }
    return true;
}

bool CBMIdx::ProcessSub() {
    LogGroups("Processing", m_FileGroups.size(), "\n");
    // One record per group. Each points at the group's own table, which Prepare created in the
    // same count as m_FileGroups.
    std::vector<CThreadInfoBM> records(m_FileGroups.size());
    for (size_t i = 0; i < records.size(); ++i) {
        records[i].table = m_Groups[i].get();
        records[i].files = m_FileGroups[i];
        records[i].number = static_cast<int>(i);
        records[i].config = &m_Config;
    }
    // Each thread touches only its own record and table, and reports success through record.ok.
    const bool ok = RunPerGroup(records.size(), [&records](int i) {
        ProcessSubThreadTAB(records[i]);
        return records[i].ok;
    });
    // Read only after RunPerGroup has joined every thread, and kept in group order.
    m_FilesWithoutDocuments.clear();
    for (const CThreadInfoBM& record : records)
        m_FilesWithoutDocuments.insert(m_FilesWithoutDocuments.end(), record.filesWithoutDocuments.begin(),
                                       record.filesWithoutDocuments.end());
    return ok;
}

bool CBMIdx::FoundDocuments() const {
    // Fails only when files were listed but no document came from them. An empty list still
    // builds, and in that case the files without documents are logged as warnings only.
    const bool none = m_Merged->m_nDocNum == 0 && !m_FileGroups.empty();
    for (const std::string& file : m_FilesWithoutDocuments)
        QavLog("%s: %s\n", none ? "Error" : "Warning", file.c_str());
    if (none) QavLog("Error: the listed files gave no document; nothing is built\n");
    return !none;
}

void CBMIdx::MergeDocNum() {
    for (const std::unique_ptr<CHashTableBM>& group : m_Groups) {
        // Per-field document and token counts from every group are summed into m_Merged, then
        // cleared in the group.
        for (const auto& [field, documents] : group->m_FieldDocs) m_Merged->m_FieldDocs[field] += documents;
        for (const auto& [field, tokens] : group->m_FieldTokens) m_Merged->m_FieldTokens[field] += tokens;
        m_Merged->m_nDocNum += group->m_nDocNum;
        group->m_FieldDocs.clear();
        group->m_FieldTokens.clear();
        group->HashTableExitEx(m_Merged.get());
    }
}

bool CBMIdx::Term2Doc() {
    LogGroups("Term2Doc", m_Groups.size(), "\r");
    // Each thread gets its group index i, which Term2DocThread is given along with that group's
    // table.
    return RunPerGroup(m_Groups.size(),
                       [this](int i) { return Term2DocThread(*m_Groups[i], m_Config.m_FileInfo.Unit, i); });
}

// Must follow Term2Doc. It adds every named node of every group, in bucket order, to m_Merged,
// then frees the group tables; from here on only m_Merged holds the terms.
void CBMIdx::MergeTerm2DocEx() {
    for (const std::unique_ptr<CHashTableBM>& group : m_Groups)
        for (const CHashNodeBM* node : group->InBucketOrder())
            if (!node->name.empty()) m_Merged->AddWordVec(node->name, node->chunkOffsets, node->chunkShards);
    m_Groups.clear();
}

// Runs Term2DocThread on m_Merged once per group index, one after another, and stops at the first
// failure.
bool CBMIdx::MergeTerm2Doc() {
    const int groups = static_cast<int>(m_Groups.size());
    for (int i = 0; i < groups; ++i) {
        QavLog("Term2Doc [0-%d] of %d\r", i, groups);
        if (!Term2DocThread(*m_Merged, m_Config.m_FileInfo.Unit, i)) return false;
    }
    m_Groups.clear();
    return true;
}

bool CBMIdx::WriteDoc2Term() {
    // Runs Doc2TermThread for every group in turn, one after another, and stops at the first
    // failure.
    for (size_t i = 0; i < m_FileGroups.size(); ++i)
        if (!Doc2TermThread(*m_Merged, m_Config.m_FileInfo.Data, static_cast<int>(i))) return false;
    return true;
}

bool CBMIdx::WriteDoc2TermEx() {
    LogGroups("Doc2Term", m_FileGroups.size(), "\r");
    // All threads read the same merged table, through a const reference.
    const CHashTableBM& merged = *m_Merged;
    return RunPerGroup(m_FileGroups.size(),
                       [this, &merged](int i) { return Doc2TermThread(merged, m_Config.m_FileInfo.Data, i); });
}

bool CBMIdx::IndexDocInfo() {
    const std::string& data = m_Config.m_FileInfo.Data;
    std::clock_t start = std::clock();
    std::vector<std::pair<std::string, int64_t>> names;
    // One name file per file group, since the earlier stages wrote one shard per group.
    for (size_t shard = 0; shard < m_FileGroups.size(); ++shard) {
        qz::LineReader lines(ShardPidPath(data, static_cast<int>(shard)), kPidLineBuffer, qz::LongLines::kSplit);
        if (!lines.ok()) {
            QavLog("Error open %s\n", ShardPidPath(data, static_cast<int>(shard)).c_str());
            return false;
        }
        std::string line;
        std::string name;
        while (lines.Next(line) != qz::LineReader::kEnd) {
            int64_t value = 0;
            // A single malformed line fails the whole stage.
            if (!SplitPidLine(line, &name, &value)) {
                QavLog("Error: %s holds a line that is not \"name key\"\n",
                       ShardPidPath(data, static_cast<int>(shard)).c_str());
                return false;
            }
            names.emplace_back(name, value);
            // Progress is logged every 100000 names.
            if (names.size() % 100000 == 0) QavLogOnly("Merge Line %zu\n", names.size());
        }
    }
    // stable_sort keeps equal names in shard and line order; WarnSharedNames relies on equal names
    // being adjacent.
    std::stable_sort(names.begin(), names.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    WarnSharedNames(names);
    QavLogOnly("merge&sort Finish: %.6lf\n", SecondsSince(start));

    start = std::clock();
    const std::string merged = MergedPidPath(data);
    qz::FileHandle out = qz::OpenFile(merged, "wb");
    if (!out) {
        QavLog("Error open %s\n", merged.c_str());
        return false;
    }
    // The sorted pairs are written as "name value" lines, and FSTIndex reads them back from this
    // file.
    for (const auto& [name, value] : names)
        fprintf(out.get(), "%s %lld\n", name.c_str(), static_cast<long long>(value));
    // The close result is checked, so a failed write fails the stage.
    if (!qz::CloseFile(out)) return false;
    QavLogOnly("write Finish: %.6lf\n", SecondsSince(start));

    start = std::clock();
    QAVFST fst;
    // Short-circuits: a failed step skips the rest and reports the transducer path.
    if (!fst.FSTIndex(merged) || !fst.Finish() || !fst.WriteBytes2Files(TransducerPath(data))) {
        QavLog("Error writing %s\n", TransducerPath(data).c_str());
        return false;
    }
    QavLogOnly("IndexDocInfo Finish: %.6lf\n", SecondsSince(start));
    return true;
}

bool CBMIdx::WriteTermFreqs() {
    const CFileInfo& paths = m_Config.m_FileInfo;
    const std::clock_t start = std::clock();
    // One term-to-doc and one doc-to-term mapping per shard; they stay open until WriteScoreFiles
    // returns.
    std::vector<qz::MappedFile> units(m_FileGroups.size());
    std::vector<qz::MappedFile> data(m_FileGroups.size());
    for (size_t i = 0; i < m_FileGroups.size(); ++i) {
        const int shard = static_cast<int>(i);
        for (const auto& [file, path] : {std::pair<qz::MappedFile*, std::string>{&units[i], TermToDocShardPath(paths.Unit, shard)},
                                         {&data[i], DocToTermShardPath(paths.Data, shard)}}) {
            if (!file->Open(path)) {
                QavLog("Error open %s\n", path.c_str());
                return false;
            }
        }
    }
    const bool written =
        WriteScoreFiles(paths.WordList, *m_Merged, units, data, std::max(m_Config.m_SizeInfo.ThreadNum_Count, 1));
    QavLogOnly("WriteTermFreqs Finish: %.6lf\n", SecondsSince(start));
    return written;
}

// Removes the three kinds of per-group intermediate files, one of each per group index.
void CBMIdx::DelTmpFile() {
    const CFileInfo& paths = m_Config.m_FileInfo;
    for (size_t i = 0; i < m_FileGroups.size(); ++i) {
        const int group = static_cast<int>(i);
        std::remove(PostingTextPath(paths.Unit, group).c_str());
        std::remove(FieldRecordPath(paths.Data, group).c_str());
        std::remove(GroupDocPath(paths.OrgDat, group).c_str());
    }
}

bool CBMIdx::Prepare(const std::string& configFile, const std::string& fileList, const std::string& indexDir) {
    getCurrentTime();
    QavLogOnly("Idxing BM....\n");
    zq_mkdirs(indexDir.c_str());
    zq_mkdirs(JoinPath(indexDir, kInfoDirName).c_str());
    // This build measures no corpus: keep another build's size out of "Engine.txt".
    g_nCorpusSize = 0;
    if (!SetEngineType(&m_Config, indexDir, kEngineFullText)) {
        QavLog("Create or open %s error\n", JoinPath(indexDir, kEngineFileName).c_str());
        return false;
    }
    if (_basename(configFile) != kConfigCopyName) {
        QavLog("Configure file must be: \"%s\"!\n", kConfigCopyName);
        return false;
    }
    // The configuration is copied into the index before ConfigInit reads it.
    CopyFile(configFile, JoinPath(indexDir, kConfigCopyName));
    CopyCompanionFiles(configFile, indexDir);
    // ReadInFiles must follow ConfigInit, because it takes the thread count from m_Config.
    if (!m_Config.ConfigInit(configFile, indexDir) || !ReadInFiles(fileList)) return false;
    // Fields are numbered in one byte, so at most 256 are allowed.
    if (m_Config.m_Field.size() > kMaxFields) {
        QavLog("Error: more than %zu fields configured\n", kMaxFields);
        return false;
    }

    // A negative configured size becomes 0.
    const uint32_t groupSize = static_cast<uint32_t>(std::max(m_Config.m_SizeInfo.HashSize_WordList, 0));
    // The merged table is ten times a group's size, capped to fit uint32_t: 1,000,000 gives
    // 10,000,000, while 500,000,000 is capped at 4,294,967,295.
    const uint64_t mergedSize = std::min<uint64_t>(uint64_t{groupSize} * 10, UINT32_MAX);
    m_Merged = std::make_unique<CHashTableBM>(static_cast<uint32_t>(mergedSize));
    m_Groups.clear();
    // One table per file group, matching the records that ProcessSub builds.
    for (size_t i = 0; i < m_FileGroups.size(); ++i) m_Groups.push_back(std::make_unique<CHashTableBM>(groupSize));
    return true;
}

// Returns 1 when the index was built and put in place, and 0 on any failure.
int CBMIdx::BMIdx(const std::string& configFile, const std::string& fileList, const std::string& indexDir) {
    // The build writes beside the index and takes its place when finished,
    // so that the index in place serves until then, whatever stops the build.
    BuildStaging staging(indexDir);
    if (!staging.Prepare()) return 0;
    // Every later path refers to staging.dir(), not to indexDir itself.
    if (!Prepare(configFile, fileList, staging.dir())) return 0;
    getCurrentTime();
    QavLogOnly("ProcessSub...\n");
    CallBuildStageHook("ProcessSub");
    if (!ProcessSub()) return 0;
    getCurrentTime();
    QavLogOnly("MergeDocNum...\n");
    // Must run before FoundDocuments, which reads the merged document count.
    MergeDocNum();
    if (!FoundDocuments()) return 0;
    getCurrentTime();
    QavLogOnly("\nTerm2Doc...\n");
    CallBuildStageHook("Term2Doc");
    if (!Term2Doc()) return 0;
    getCurrentTime();
    // After this call m_Groups is empty, and the following stages read only m_Merged.
    MergeTerm2DocEx();
    getCurrentTime();
    CallBuildStageHook("Doc2Term");
    if (!WriteDoc2TermEx()) return 0;
    getCurrentTime();
    CallBuildStageHook("WriteTermList");
    if (!WriteTermList(m_Config.m_FileInfo.WordList, *m_Merged)) {
        QavLog("Error open %s\n", m_Config.m_FileInfo.WordList.c_str());
        return 0;
    }
    getCurrentTime();
    CWordListBM words;
    // The word list is built from the merged terms; the term directory then points into both term
    // files.
    words.ToWordList(*m_Merged);
    if (!words.Write2File(WordListPath(m_Config.m_FileInfo.WordList)) ||
        !WriteTermDirectory(TermDirectoryPath(m_Config.m_FileInfo.WordList), m_Config.m_FileInfo.WordList,
                            WordListPath(m_Config.m_FileInfo.WordList)))
        return 0;
    getCurrentTime();
    CallBuildStageHook("WriteTermFreqs");
    if (!WriteTermFreqs()) return 0;
    getCurrentTime();
    CallBuildStageHook("IndexDocInfo");
    if (!IndexDocInfo()) return 0;
    // Intermediate files are removed only here, so a failed stage leaves them in the staging
    // directory.
    DelTmpFile();
    // The merged table is freed before the settings and manifest are written, since nothing later
    // reads it.
    m_Merged.reset();
    // Last, so that only a finished build's files are listed.
    CallBuildStageHook("Write Checksums");
    if (!WriteBuildSettings(m_Config, staging.dir())) return 0;
    // The manifest lists the files then present in the staging directory.
    if (!WriteManifest(staging.dir(), FullTextIndexFiles(m_Config, staging.dir(), qz::FolderFiles(staging.dir())))) return 0;
    CallBuildStageHook("Put Index In Place");
    // Commit puts the staging directory in place of the index, and only then is the result 1.
    return staging.Commit(m_Config) ? 1 : 0;
}

}  // namespace bm

}  // namespace qav
