#include "qav/index/build/sort_offset_stage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "common/platform/file_handle.h"
#include "qav/index/format/index_files.h"
#include "qav/index/build/qav_idx.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/sort_regions.h"
#include "qav/index/build/sorting_engine.h"

namespace qav {

namespace {

constexpr size_t kWarmStepBytes = size_t{8} << 20;

// Brings every page of the offset files into the page cache ahead of the
// sort, which writes each region once: the files lie mostly in holes until
// then, and a write into a hole makes its page while it holds the file's
// lock, which every sorting thread's write waits for. Made here, on a thread
// of their own, the pages are there when the records come.
void WarmOffsetFiles(const std::vector<qz::FileHandle>& files) {
    for (const qz::FileHandle& file : files) {
        struct stat info;
        if (fstat(fileno(file.get()), &info) != 0) continue;
        for (off_t at = 0; at < info.st_size; at += static_cast<off_t>(kWarmStepBytes))
            readahead(fileno(file.get()), at, kWarmStepBytes);
    }
}

}  // namespace

bool SortOffsetStage(const SortOffsetStageInput& input, CHashTable& splitHash) {
    const CConfig& config = *input.config;
    std::vector<qz::FileHandle> files;
    for (int i = 0; i < input.offset_file_count; ++i) {
        const std::string path = DatFilePath(config.m_FileInfo.Offset, i);
        files.emplace_back(std::fopen(path.c_str(), "rb+"));
        if (!files.back()) {
            QavLog("Error open %s\n", path.c_str());
            return false;
        }
    }
    // While the corpus loads and the records are sorted; a lone sorting
    // thread writes without waiting for another. Joined on every way out,
    // before the files close.
    struct Warming {
        std::thread thread;
        ~Warming() {
            if (thread.joinable()) thread.join();
        }
    } warming;
    if (config.m_SizeInfo.ThreadNum_Sort > 1) warming.thread = std::thread([&files] { WarmOffsetFiles(files); });

    QavLog("Reading Data...\n");
    std::fflush(stdout);
    SortingEngine engine;
    if (!engine.Load(config.m_FileInfo.Data, *input.word_list, config.m_Language)) return false;

    const bool fromParts = input.unsorted && !input.unsorted->empty();
    if (fromParts && !input.unsorted->Open()) return false;

    const RecordCompareContext corpus = engine.Corpus(config.m_SizeInfo.SortCompWordLen);
    SortRegionsInput regions;
    regions.units = input.units;
    regions.merged = input.merged;
    for (const qz::FileHandle& file : files) regions.offset_files.push_back(file.get());
    if (fromParts) regions.unsorted = input.unsorted;
    regions.corpus = &corpus;
    regions.order = input.order;
    regions.order.context = const_cast<RecordCompareContext*>(&corpus);
    const RecordSortKeys keys(corpus);
    regions.order.keys = &keys;
    regions.threads = config.m_SizeInfo.ThreadNum_Sort;
    regions.max_unit_count_to_sort = config.m_SizeInfo.MaxUnitCount_ToSort;
    bool ok = SortUnitRegions(regions, splitHash);
    if (fromParts) input.unsorted->Close();
    if (warming.thread.joinable()) warming.thread.join();

    // Records go to the files by positioned writes; closing reports what the
    // system could not write after all.
    for (qz::FileHandle& file : files)
        if (std::fclose(file.release()) != 0) ok = false;
    return ok;
}

bool CQAVIdx::SortOffset() {
    SortOffsetStageInput input;
    input.config = &m_Config;
    input.word_list = &m_WordList_W;
    input.units = &m_WordList_U;
    input.merged = &m_Tables.units;
    input.offset_file_count = m_nOffsetFileCount;
    input.order = {Cmp_TagL, Cmp_TagR, Cmp_ML, nullptr};
    input.unsorted = &m_UnsortedRegions;
    const bool ok = SortOffsetStage(input, m_SplitUnitHash);
    // The records are in the offset files now, or the build has failed.
    m_UnsortedRegions = RegionParts();
    m_RecordParts.Remove();
    return ok;
}

}  // namespace qav
