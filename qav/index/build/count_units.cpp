/*
 * Runs the counting pass. CountUnitWord splits the groups among at most eight worker threads, and
 * each thread runs ThreadInfo on its groups in turn. ThreadInfo wraps CountGroup, so an exception
 * marks only that group as failed. CountGroup reads each file of a group line by line and counts
 * words and units into the group's two CountTables through ProcessLine_Count. Lines that are not
 * counted go to a per-file warning file, and when a stream path is set, each whole line is
 * recorded for the offset pass. Once a group's files are read, its tables keep their walk order
 * for the merge.
 */
#include "qav/index/build/count_units.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "qav/index/base/config.h"
#include "common/platform/file_handle.h"
#include "qav/index/format/index_files.h"
#include "common/text/line_reader.h"
#include "qav/index/build/pn_info.h"
#include "qav/index/build/process_line.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/qav_tree.h"
#include "qav/index/build/sentence_stream.h"
#include "qav/index/build/sentence_units.h"
#include "common/platform/zq_thread.h"
#include "qav/index/format/unit_type.h"

namespace qav {

namespace {

// Positions count the 32-bit words of a group's data file, its 2,048-byte
// header included; a sentence must start below 2^32.
constexpr uint64_t kFirstPosition = 512;
// With the header's 512 words first, a group's sentences can take up to 2^32 − 512 words in all.
constexpr uint64_t kPositionLimit = uint64_t{1} << 32;
constexpr int kLineProgressStep = 10000;

bool CountGroup(CThreadInfo& info) {
    const CConfig& config = *info.config;
    QavLog("  ThreadInfo[%d] start, %zu files\n", info.number, info.files.size());
    CQAVTree tree;
    tree.SetConfig(info.config);
    CPNInfo pn_info;
    QavLog("  ThreadInfo[%d] init done, tree_type=%d\n", info.number, config.m_CorpusKind);

    SentenceStreamWriter stream;
    // An empty stream path means no stream is written. A stream that cannot be opened fails the
    // group before any file is read.
    if (!info.stream_path.empty() && !stream.Open(info.stream_path)) {
        QavLog("Error open %s\n", info.stream_path.c_str());
        return false;
    }
    CountedLine counted_line;

    uint64_t position = kFirstPosition;
    int lines_processed = 0;
    std::string line;
    for (size_t f = 0; f < info.files.size(); ++f) {
        const std::string& path = info.files[f];
        const int kind = info.FileKind(f);
        QavLog("  ThreadInfo[%d] opening file %zu (type=%d): %s\n", info.number, f, kind, path.c_str());
        qz::FileHandle file = qz::OpenFile(path, "rb");
        // A file that cannot be opened ends the group at once, and the files after it are not
        // counted.
        if (!file) {
            QavLog("Error open %s\n", path.c_str());
            return false;
        }
        // This open may fail; the lines that are not counted are then dropped without a warning,
        // as the check further down shows.
        qz::FileHandle warnings = qz::OpenFile(WarningFilePath(config.m_InfoDir, path), "wb");
        QavLog("  ThreadInfo[%d] file opened, adding separator words\n", info.number);
        // Each file adds one count to every separator word, so these counts grow with the number
        // of files.
        for (std::string_view separator : kSeparatorWords) info.word_counts->Add(separator, UNIT_WORD, 1);
        QavLog("  ThreadInfo[%d] reading lines...\n", info.number);

        // A result other than kLine (such as a line over the length limit) is neither counted nor
        // streamed, but it is still written to the warning file.
        qz::LineReader reader(file.get(), qz::kMaxDataLineBytes);
        for (qz::LineReader::Result result; (result = reader.Next(line)) != qz::LineReader::kEnd;) {
            const bool whole = result == qz::LineReader::kLine;
            // Once the position reaches 2^32, later lines are not counted and do not add to
            // lines_processed. Whole lines still get an empty stream record, so the offset pass
            // sees every line.
            if (position >= kPositionLimit) {
                // The offset pass warns of each whole line past the limit.
                if (whole && stream.is_open()) stream.Add(false, 0, nullptr, {}, {});
                continue;
            }
            uint32_t word_count = 0;
            const char* sentence = whole ? DataLineSentence(line) : nullptr;
            const bool counted = whole && ProcessLine_Count(sentence, tree, *info.unit_counts, *info.word_counts,
                                                            pn_info, kind, word_count, &counted_line);
            if (!counted && warnings) fprintf(warnings.get(), "Warning:%s\n", line.c_str());
            // The offset pass takes every whole line, counted or not.
            if (whole && stream.is_open()) {
                // numbered is true when DataLineSentence skipped a prefix, which strtoll then
                // reads as the line number: "17\t..." gives 17.
                const bool numbered = sentence != line.c_str();  // a line number before the tab
                stream.Add(numbered, numbered ? std::strtoll(line.c_str(), nullptr, 10) : 0,
                           counted ? counted_line.sentence : nullptr, counted_line.word_places,
                           counted_line.unit_places);
            }
            // For a line that is not whole, word_count stays 0 and the position does not move.
            position += word_count;
            ++lines_processed;
            if (lines_processed == 1) QavLog("  ThreadInfo[%d] first line processed OK\n", info.number);
            if (lines_processed % kLineProgressStep == 0) QavLog("Thread %d Line %d\n", info.number, lines_processed);
        }
    }
    // A failed close fails the group, and its walk orders are then not kept.
    if (stream.is_open() && !stream.Close()) {
        QavLog("Error write %s\n", info.stream_path.c_str());
        return false;
    }
    // The merge walks the tables in this order; made here, it is made while
    // other groups still count.
    info.unit_counts->KeepWalkOrder();
    info.word_counts->KeepWalkOrder();
    return true;
}

// One thread's share of the work: the indices of its groups within all, and the shared done
// callback, called after each group.
struct Worker {
    std::vector<CThreadInfo>* all = nullptr;
    std::vector<size_t> groups;  // in all
    const std::function<void(size_t)>* done = nullptr;
};

void* WorkerThread(void* arg) {
    const Worker& worker = *static_cast<Worker*>(arg);
    // Groups run one after another on this thread, in the increasing order CountWorkerGroups gave
    // them.
    for (const size_t g : worker.groups) {
        ThreadInfo((*worker.all)[g]);
        // The callback is called only when it holds a function, whether or not the group was
        // counted whole.
        if (*worker.done) (*worker.done)(g);
    }
    return nullptr;
}

}  // namespace

void ThreadInfo(CThreadInfo& info) {
    // Any exception ends only this group. The group's tables keep whatever was counted before the
    // exception.
    try {
        info.ok = CountGroup(info);
    } catch (const std::exception& e) {
        QavLog("  ThreadInfo[%d] C++ exception: %s\n", info.number, e.what());
        info.ok = false;
    } catch (...) {
        QavLog("  ThreadInfo[%d] unknown C++ exception\n", info.number);
        info.ok = false;
    }
}

// A kinds list shorter than files leaves the later files on the configuration's default kind.
int CThreadInfo::FileKind(size_t f) const { return f < kinds.size() && kinds[f] >= 0 ? kinds[f] : config->m_CorpusKind; }

std::vector<std::vector<int>> CountWorkerGroups(int groupCount) {
    // With 20 groups there are 8 workers: worker 0 takes groups 0, 8 and 16, and worker 4 takes
    // groups 4 and 12. A group count of 0 makes no workers, and the loop does not run.
    std::vector<std::vector<int>> workers(static_cast<size_t>(std::min(groupCount, kMaxCountThreads)));
    for (int g = 0; g < groupCount; ++g) workers[static_cast<size_t>(g) % workers.size()].push_back(g);
    return workers;
}

bool CountUnitWord(std::vector<CThreadInfo>& groups, const std::function<void(size_t)>& groupDone,
                   const std::function<void()>& whileCounting) {
    const int group_count = static_cast<int>(groups.size());
    QavLog("Unit Word Counting [0-%d] of %d\n", group_count - 1, group_count);
    const std::vector<std::vector<int>> assignment = CountWorkerGroups(group_count);
    QavLog("Using %d worker threads for %d file groups\n", static_cast<int>(assignment.size()), group_count);

    // The Worker records must stay alive until after the joins, since each thread reads its own
    // record through the pointer it was given.
    std::vector<Worker> workers(assignment.size());
    for (size_t w = 0; w < assignment.size(); ++w) {
        workers[w].all = &groups;
        workers[w].done = &groupDone;
        for (int g : assignment[w]) workers[w].groups.push_back(static_cast<size_t>(g));
    }
    std::vector<pthread_t> threads;
    for (Worker& worker : workers) {
        // When a thread cannot be made, its groups are counted on the calling thread before the
        // next worker is started.
        pthread_t thread = thread_create_ex(WorkerThread, &worker);
        if (thread)
            threads.push_back(thread);
        else  // no thread to be had: count these groups here
            WorkerThread(&worker);
    }
    // whileCounting runs after every worker has been started (or counted inline) and before the
    // joins.
    if (whileCounting) whileCounting();
    for (pthread_t thread : threads) thread_join_ex(thread, nullptr);
    // The flags are read only after every join, so each one is final. Every group is counted even
    // when an earlier group failed.
    return std::all_of(groups.begin(), groups.end(), [](const CThreadInfo& group) { return group.ok; });
}

}  // namespace qav
