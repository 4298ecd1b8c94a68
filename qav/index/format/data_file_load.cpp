// Loading an index's data files whole, for the engine and for the sort of a
// build.
#include "qav/index/format/data_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <new>
#include <thread>
#include <vector>

#include "common/platform/file_cache.h"
#include "common/platform/file_handle.h"
#include "common/platform/huge_pages.h"
#include "common/platform/mapped_file.h"
#include "common/platform/parallel_for.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/index_files.h"

namespace qav {

namespace {

constexpr int kMaxNumberedFiles = 255;  // file numbers are one byte
constexpr uint64_t kMaxDataFileBytes = uint64_t{1} << 34;

}  // namespace

int CountNumberedFiles(const std::string& prefix) {
    int count = 0;
    for (; count < kMaxNumberedFiles; ++count) {
        FILE* file = fopen(DatFilePath(prefix, count).c_str(), "rb");
        if (!file) break;
        fclose(file);
    }
    return count;
}

namespace {

// An uninitialised array of units words, empty when there is no memory.
void AllocateWords(uint64_t units, std::unique_ptr<uint32_t[]>& words) {
    words.reset(new (std::nothrow) uint32_t[units ? units : 1]);
}
void AllocateWords(uint64_t units, CorpusWords& words) { words = AllocateCorpusWords(units); }

// One data file to load: open, its size known and its memory taken.
struct PendingFile {
    qz::FileHandle file;
    uint64_t units = 0;
};

// The number of 4-byte units of a data file of size bytes that the engine
// reads, after logging the file's load.
uint64_t DataFileUnits(const std::string& path, uint64_t size, int index, int count, long long& totalMb) {
    uint64_t units = size / 4;
    if (size >= kMaxDataFileBytes) {
        QavLogOnly("ShareDataInit Warning: file %s too large (%lld units), capped to UINT_MAX\n", path.c_str(),
                   static_cast<long long>(units));
        units = UINT_MAX;
    }
    const long long mb = static_cast<long long>(units >> 18);
    totalMb += mb;
    QavLogOnly("  ShareDataInit: loading file %d/%d (%s), %lld MB (total %lld MB)\n", index + 1, count,
               path.c_str(), mb, totalMb);
    return units;
}

// Opens one data file and takes the memory for it whole; false after
// logging why.
template <typename Words>
bool PrepareDataFile(const std::string& path, int index, int count, long long& totalMb, Words& words,
                     PendingFile& pending) {
    pending.file.reset(fopen(path.c_str(), "rb"));
    struct stat info;
    if (!pending.file || fstat(fileno(pending.file.get()), &info) != 0) {
        QavLog("ShareDataInit Error: cannot open %s\n", path.c_str());
        return false;
    }
    const uint64_t units = DataFileUnits(path, static_cast<uint64_t>(info.st_size), index, count, totalMb);
    AllocateWords(units, words);
    if (!words) {
        QavLog("ShareDataInit Error: failed to allocate %lld MB for file %s (out of memory)\n",
               static_cast<long long>(units >> 18), path.c_str());
        fflush(stdout);
        return false;
    }
    pending.units = units;
    return true;
}

template <typename Words>
bool LoadAllDataFiles(const std::string& prefix, std::vector<Words>& words, std::vector<uint32_t>& lengths) {
    words.clear();
    lengths.clear();
    const int count = CountNumberedFiles(prefix);
    if (count == 0) return false;
    words.resize(static_cast<size_t>(count));
    std::vector<PendingFile> pending(static_cast<size_t>(count));
    long long totalMb = 0;
    // Sizes, messages and memory in file order; then the files are read side
    // by side, since one thread alone waits on the pages it faults in.
    for (int i = 0; i < count; ++i) {
        if (!PrepareDataFile(DatFilePath(prefix, i), i, count, totalMb, words[i], pending[i])) {
            words.clear();
            return false;
        }
    }
    std::vector<char> read(static_cast<size_t>(count), 0);
    const int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    qz::ParallelFor(static_cast<size_t>(count), workers, [&](size_t i) {
        PendingFile& file = pending[i];
        read[i] = fread(words[i].get(), 4, file.units, file.file.get()) == file.units;
    });
    for (int i = 0; i < count; ++i) {
        if (!read[static_cast<size_t>(i)]) {
            // The file shrank between its size and its reading.
            QavLog("ShareDataInit Error: cannot open %s\n", DatFilePath(prefix, i).c_str());
            words.clear();
            lengths.clear();
            return false;
        }
        lengths.push_back(static_cast<uint32_t>(pending[static_cast<size_t>(i)].units));
    }
    return true;
}

}  // namespace

bool LoadDataFiles(const std::string& prefix, std::vector<std::unique_ptr<uint32_t[]>>& words,
                   std::vector<uint32_t>& lengths) {
    return LoadAllDataFiles(prefix, words, lengths);
}

bool LoadDataFiles(const std::string& prefix, std::vector<CorpusWords>& words, std::vector<uint32_t>& lengths) {
    return LoadAllDataFiles(prefix, words, lengths);
}

namespace {

// Words read a piece at a time, each piece searched for places of no word
// while it is still in cache: searched after the whole file, every word came
// from memory a second time.
constexpr uint32_t kReadPieceWords = uint32_t{1} << 16;

// Reads count words of file into words and, when wordCount is not negative,
// their places of no word into noWords; false when the file ends before.
bool ReadWords(FILE* file, uint32_t* words, uint32_t count, int64_t wordCount, NoWordRuns& noWords) {
    for (uint32_t at = 0; at < count;) {
        const uint32_t piece = std::min(kReadPieceWords, count - at);
        if (fread(words + at, 4, piece, file) != piece) return false;
        if (wordCount >= 0) AddNoWordRuns(words, at, at + piece, static_cast<uint32_t>(wordCount), noWords);
        at += piece;
    }
    return true;
}

// Whether the files to copy (those not served) are to be left for the next
// start to read through their mappings: where the system shows that it
// caches files read so in huge pieces, by a data file it maps by whole huge
// pages, else by the first of those files' first huge page read afresh (its
// mapping closed for it). Elsewhere the next start would only read them from
// disk into small pages again.
bool CopiesLeftToMappings(const std::string& prefix, const std::vector<char>& served,
                          const std::vector<int64_t>& mappedHuge, std::vector<qz::MappedFile>& mappings) {
    const auto copied = std::find(served.begin(), served.end(), 0);
    if (copied == served.end()) return false;
    if (std::any_of(mappedHuge.begin(), mappedHuge.end(), [](int64_t bytes) { return bytes > 0; })) return true;
    const auto probe = static_cast<size_t>(copied - served.begin());
    if (mappedHuge[probe] < 0) return false;
    mappings[probe].Close();
    return qz::FileCachedInHugePiecesOnRead(DatFilePath(prefix, static_cast<int>(probe)));
}

}  // namespace

bool LoadDataFiles(const std::string& prefix, std::vector<DataFileWords>& words, std::vector<uint32_t>& lengths,
                   int64_t wordCount, bool* hugePiecesOnRead) {
    words.clear();
    lengths.clear();
    if (hugePiecesOnRead) *hugePiecesOnRead = false;
    const int count = CountNumberedFiles(prefix);
    if (count == 0) return false;
    const auto files = static_cast<size_t>(count);
    // Every file is mapped on huge page boundaries and each one decided
    // before anything is logged or copied. A file's mapping serves where the
    // system maps every whole huge page of it as one: from 4 KB pages, each
    // first read of a page costs about as much as copying a whole file's
    // page. Touching a file's whole huge pages through its mapping also reads
    // a file the system had not cached in huge pieces, so the files copied
    // are those it caches in small pages. Mapping those would start faster,
    // but the searches' scattered reads then miss the address translation
    // cache on every small page, where a copy sits on huge pages: a served
    // engine reads its files over and over, and its joins ran a quarter
    // slower on small mapped pages. A file stays cached in small pages after
    // a copy of the index or any read through read(), and every start would
    // then pay for fresh memory, which the system zeroes first (half to four
    // fifths of a start's processor time). So, where the system shows it
    // caches files read through such a mapping in huge pieces, a copied
    // file's cached pages are dropped after its copy: the next start reads it
    // from disk through its mapping, once, and serves it from then on. This
    // start still copies from the cache, reading at most one huge page from
    // disk to learn what the system does.
    std::vector<qz::MappedFile> mappings(files);
    std::vector<size_t> wholePages(files, 0);
    std::vector<qz::MemoryRange> ranges(files);
    for (size_t i = 0; i < files; ++i) {
        const std::string path = DatFilePath(prefix, static_cast<int>(i));
        if (!mappings[i].Open(path, true)) {
            QavLog("ShareDataInit Error: cannot open %s\n", path.c_str());
            return false;
        }
        wholePages[i] = qz::TouchWholeHugePages(mappings[i].data(), mappings[i].size());
        ranges[i] = {mappings[i].data(), mappings[i].size()};
    }
    const std::vector<int64_t> mappedHuge = qz::FileBytesMappedByHugePages(ranges);
    std::vector<char> served(files, 0);
    for (size_t i = 0; i < files; ++i)
        served[i] = mappings[i].size() > 0 && mappedHuge[i] >= 0 &&
                    static_cast<uint64_t>(mappedHuge[i]) >= wholePages[i];
    long long totalMb = 0;
    std::vector<CorpusWords> copies(files);
    for (size_t i = 0; i < files; ++i) {
        const std::string path = DatFilePath(prefix, static_cast<int>(i));
        const uint64_t units = DataFileUnits(path, mappings[i].size(), static_cast<int>(i), count, totalMb);
        lengths.push_back(static_cast<uint32_t>(units));
        if (served[i]) continue;
        AllocateWords(units, copies[i]);
        if (!copies[i]) {
            QavLog("ShareDataInit Error: failed to allocate %lld MB for file %s (out of memory)\n",
                   static_cast<long long>(units >> 18), path.c_str());
            fflush(stdout);
            lengths.clear();
            return false;
        }
    }
    const bool dropCopied = CopiesLeftToMappings(prefix, served, mappedHuge, mappings);
    if (hugePiecesOnRead)
        *hugePiecesOnRead =
            dropCopied || std::any_of(mappedHuge.begin(), mappedHuge.end(), [](int64_t bytes) { return bytes > 0; });
    std::vector<char> read(files, 1);
    std::vector<NoWordRuns> noWords(files);
    // Threads only for the files to copy: a start that serves every file
    // from its mapping starts none, each of which cost its stack, its share
    // of memory and the address flushes of the mappings it saw.
    std::vector<size_t> toCopy;
    for (size_t i = 0; i < files; ++i)
        if (copies[i]) toCopy.push_back(i);
    const int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    qz::ParallelFor(toCopy.size(), workers, [&](size_t k) {
        const size_t i = toCopy[k];
        mappings[i].Close();
        qz::FileHandle file(fopen(DatFilePath(prefix, static_cast<int>(i)).c_str(), "rb"));
        read[i] = file && ReadWords(file.get(), copies[i].get(), lengths[i], wordCount, noWords[i]);
        if (read[i] && dropCopied) qz::DropCachedFilePages(fileno(file.get()));
    });
    for (size_t i = 0; i < files; ++i) {
        if (!read[i]) {
            // The file went or shrank after it was mapped.
            QavLog("ShareDataInit Error: cannot open %s\n", DatFilePath(prefix, static_cast<int>(i)).c_str());
            words.clear();
            lengths.clear();
            return false;
        }
        if (served[i])
            words.emplace_back(std::move(mappings[i]));
        else if (wordCount >= 0)
            words.emplace_back(std::move(copies[i]), std::move(noWords[i]), static_cast<uint32_t>(wordCount));
        else
            words.emplace_back(std::move(copies[i]));
    }
    return true;
}

}  // namespace qav
