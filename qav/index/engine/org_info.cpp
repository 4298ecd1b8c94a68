/*
 * Keeps a document table and maps a key to the document holding it: ascending 64-bit keys, with a
 * data file in the high 32 bits and a position in the low 32, each paired with the document's
 * name. A table is loaded from an ORGDAT file (OrgInfoInit), built from Org.txt end lines that an
 * id table turns into keys (WriteOrgInfo chains these steps), or filled by LineNo2Offset calls
 * after ReadOrg or SetInfo. A key is looked up by position p, the place just past the last key not
 * above it, and its entry is p-1. BucketPosition answers from per-file buckets built at load, and
 * the SearchDocument bisection takes every key the buckets leave. Name numbers, a name's rank
 * among the sorted distinct names, are built once on first use and cached per position and per
 * bucket piece.
 */
#include "qav/index/engine/org_info.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "qav/index/format/index_text_lines.h"
#include "qav/index/format/org_dat_file.h"
#include "qav/index/base/qav_log.h"
#include "common/text/line_reader.h"

namespace qav {

namespace {

// Marks an end line the id table does not cover, and closes that table.
constexpr uint64_t kLargestKey = std::numeric_limits<uint64_t>::max();
// Longer lines reach the reader in pieces (kSplit) rather than failing the read.
constexpr size_t kOrgLineBytes = 102400;
constexpr size_t kIdLineBytes = 1024;
// Buckets of the document lookup: 4,096 positions each, in at most 256 data
// files, over tables whose entry numbers fit in 32 bits.
constexpr int kBucketShift = 12;
// Keys of file 256 or later get no buckets: BuildBuckets stops measuring there, and their look-ups
// always bisect.
constexpr uint64_t kBucketedFiles = 256;
// bucketFirst_ stores entry numbers as uint32_t.
constexpr size_t kMaxBucketedEntries = UINT32_MAX;
// 4095: masks a key down to its offset within its bucket.
constexpr uint64_t kLastInBucket = (uint64_t{1} << kBucketShift) - 1;
// Offsets are at most 4095, so this value never equals one. It also never compares below one, so
// an unused start adds nothing to NameNumberOf's piece index.
constexpr uint16_t kNoStart = UINT16_MAX;
// A name number the bucket table leaves to the search.
constexpr int32_t kMixedBucket = std::numeric_limits<int32_t>::min();

// "#first<TAB>end": the end line number (0 when it is missing).
int64_t EndLineOf(const std::string& line) {
    // atoll gives 0 for a number it cannot read, the same as a missing tab.
    const size_t tab = line.find('\t');
    return tab == std::string::npos ? 0 : atoll(line.c_str() + tab + 1);
}

// The document entries of "Org.txt": one per "T:" line, the i-th taking the
// end line of the i-th "#" line.
bool ReadOrgText(const std::string& path, COrgInfo::OrgSource& source) {
    qz::LineReader reader(path, kOrgLineBytes, qz::LongLines::kSplit);
    if (!reader.ok()) return false;
    std::vector<int64_t> ends;
    std::string line;
    while (reader.Next(line) != qz::LineReader::kEnd) {
        // Lines are matched by prefix only. A "#" line with no "T:" line, or the reverse, is
        // paired by its count alone.
        if (line.compare(0, 1, "#") == 0) {
            ends.push_back(EndLineOf(line));
        } else if (line.compare(0, 2, "T:") == 0) {
            source.names.push_back(line.substr(2));
        }
    }
    ends.resize(source.names.size(), 0);
    source.endLines = std::move(ends);
    return true;
}

// Position p of the document holding a non-zero key in values[lo..hi].
int64_t SearchDocument(uint64_t key, const OrgKeys& values, int64_t lo, int64_t hi) {
    const auto at = [&](int64_t i) { return values[static_cast<size_t>(i)]; };
    // Returns hi when key is at or past values[hi], and lo when key is below values[lo]. Otherwise
    // it returns p with values[p-1] <= key < values[p]. For example, with values {0,100,250,400}
    // and key 120, mid=1 gives 100 <= 120 < 250, so it returns 2 (entry 1).
    while (lo < hi && key >= at(lo)) {
        if (key >= at(hi)) return hi;
        const int64_t mid = (lo + hi) / 2;
        if (at(mid) <= key && key < at(mid + 1)) return mid + 1;
        // On a key equal to values[mid] that also equals values[mid+1], the search moves left.
        // This is why BucketPosition leaves equal keys to it.
        if (at(mid) >= key) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return lo;
}

}  // namespace

bool COrgInfo::OrgInfoInit(const std::string& path) {
    // Drops any previous table first, so a failed Open leaves the object empty.
    OrgInfoExit();
    if (!loaded_.Open(path)) return false;
    BuildLookups();
    return true;
}

void COrgInfo::BuildLookups() {
    // Only an empty holder here; ReadyNameLookups fills it on first use. Its bucket pieces read
    // bucketFirst_, so BuildBuckets must run before that first use.
    nameLookups_ = std::make_unique<NameLookups>();
    BuildBuckets();
}

const COrgInfo::NameLookups* COrgInfo::ReadyNameLookups() const {
    NameLookups* lookups = nameLookups_.get();
    // Null only when no ORGDAT table is loaded, since InitOrgEx, ReadOrg and SetInfo drop the
    // holder. Callers then get -1 or no names.
    if (!lookups) return nullptr;
    // call_once lets concurrent first callers wait for a single build instead of racing on the
    // vectors.
    std::call_once(lookups->made, [&] {
        std::vector<std::string>& sorted = lookups->sorted;
        sorted.reserve(NameCount());
        for (size_t entry = 0; entry < NameCount(); ++entry) sorted.emplace_back(Name(entry));
        std::sort(sorted.begin(), sorted.end());
        sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
        const size_t positions = Keys().size();
        // Position 0 and the positions of empty-named entries keep -1. Position p takes the rank
        // of entry p-1's name.
        lookups->positionNumbers.assign(positions, -1);
        for (size_t position = 1; position < positions; ++position) {
            const std::string_view name = Name(position - 1);
            if (!name.empty())
                lookups->positionNumbers[position] =
                    static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), name) - sorted.begin());
        }
        lookups->bucketNames = NamesByBucket(lookups->positionNumbers);
    });
    return lookups;
}

int32_t COrgInfo::SettledNameNumber(uint64_t first, uint64_t last,
                                    const std::vector<int32_t>& positionNumbers) const {
    // Within a bucket the search is monotone in the key: keys at both ends
    // finding one position find it for every key between.
    const int64_t position = BucketPosition(first);
    // A range split between positions, or one BucketPosition declines, stays mixed and falls back
    // to the full look-up.
    if (position < 0 || BucketPosition(last) != position || static_cast<size_t>(position) >= positionNumbers.size())
        return kMixedBucket;
    return positionNumbers[static_cast<size_t>(position)];
}

std::vector<std::vector<COrgInfo::BucketNames>> COrgInfo::NamesByBucket(
    const std::vector<int32_t>& positionNumbers) const {
    const OrgKeys keys = Keys();
    std::vector<std::vector<BucketNames>> names(bucketFirst_.size());
    for (size_t file = 0; file < bucketFirst_.size(); ++file) {
        const std::vector<uint32_t>& first = bucketFirst_[file];
        // A file with no buckets (its list empty) gets an empty list of pieces.
        if (first.size() < 2) continue;
        names[file].resize(first.size() - 1);
        for (size_t bucket = 0; bucket + 1 < first.size(); ++bucket) {
            const uint64_t base = (uint64_t{file} << 32) | (uint64_t{bucket} << kBucketShift);
            BucketNames& entry = names[file][bucket];
            entry.starts.fill(kNoStart);
            entry.numbers.fill(kMixedBucket);
            // The distinct starts in the bucket, one more than it keeps
            // telling that it has too many.
            std::array<uint16_t, 3> starts{};
            size_t count = 0;
            // A bucket's keys are ascending, so comparing with the previous start is enough to
            // find distinct offsets.
            for (size_t i = first[bucket]; i < first[bucket + 1] && count < starts.size(); ++i) {
                const auto offset = static_cast<uint16_t>(keys[i] - base);
                if (count == 0 || starts[count - 1] != offset) starts[count++] = offset;
            }
            // Three distinct starts: every piece of this bucket stays mixed.
            if (count > entry.starts.size()) continue;
            uint64_t from = 0;
            // Pieces lie between starts and exclude the start offsets themselves. With one start
            // at 100, piece 0 is offsets 0..99 and piece 1 is 101..4095; numbers[2] stays mixed. A
            // key equal to a start always takes the full path.
            for (size_t piece = 0; piece <= count; ++piece) {
                const uint64_t to = piece < count ? starts[piece] : kLastInBucket + 1;
                if (from < to) entry.numbers[piece] = SettledNameNumber(base + from, base + to - 1, positionNumbers);
                if (piece < count) {
                    entry.starts[piece] = starts[piece];
                    from = uint64_t{starts[piece]} + 1;
                }
            }
        }
    }
    return names;
}

const std::vector<std::string>& COrgInfo::SortedNames() const {
    // An empty list when no ORGDAT table is loaded.
    static const std::vector<std::string> none;
    const NameLookups* lookups = ReadyNameLookups();
    return lookups ? lookups->sorted : none;
}

void COrgInfo::BuildBuckets() {
    bucketFirst_.clear();
    const OrgKeys keys = Keys();
    // With too few keys, too many keys, or any key lower than its predecessor, bucketFirst_ stays
    // empty and every look-up bisects.
    if (keys.size() < 2 || keys.size() > kMaxBucketedEntries) return;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] < keys[i - 1]) return;
    // One list per data file, long enough for the last start in that file:
    // measured first and sized once, as lists grown start by start moved
    // onto fresh pages at every doubling.
    std::vector<size_t> lengths;
    // Starts at 1: keys[0] is the opening key and sets no file's length.
    for (size_t i = 1; i < keys.size(); ++i) {
        const uint64_t file = keys[i] >> 32;
        if (file >= kBucketedFiles) break;
        if (lengths.size() <= file) lengths.resize(file + 1);
        // For example, keys {0, 5000, (1<<32)|10} give file 0 three entries and file 1 two. Key
        // 5000 is in bucket 1, which needs a closing entry after it.
        const size_t buckets = ((keys[i] & 0xFFFFFFFFu) >> kBucketShift) + 1;
        lengths[file] = std::max(lengths[file], buckets + 1);
    }
    bucketFirst_.resize(lengths.size());
    for (size_t file = 0; file < lengths.size(); ++file) bucketFirst_[file].resize(lengths[file]);
    // Entry i of a file's list: the first key not below the start of
    // bucket i, the last entry closing the last bucket.
    size_t at = 0;
    // `at` only advances across all files, so the fill takes one pass over the keys. In the
    // example above, file 0's list is {0,1,2}, so bucket 1 holds entry 1 alone.
    for (size_t file = 0; file < bucketFirst_.size(); ++file) {
        for (size_t bucket = 0; bucket < bucketFirst_[file].size(); ++bucket) {
            const uint64_t start = (uint64_t{file} << 32) | (uint64_t{bucket} << kBucketShift);
            while (at < keys.size() && keys[at] < start) ++at;
            bucketFirst_[file][bucket] = static_cast<uint32_t>(at);
        }
    }
}

void COrgInfo::ForgetLookups() {
    nameLookups_.reset();
    bucketFirst_.clear();
}

int64_t COrgInfo::BucketPosition(uint64_t key) const {
    const uint64_t file = key >> 32;
    const uint64_t bucket = (key & 0xFFFFFFFFu) >> kBucketShift;
    // Key 0, a file with no list, and a bucket past the file's last fall to DocumentPosition. A
    // file in the gap between files has an empty list and so always fails here.
    if (key == 0 || file >= bucketFirst_.size() || bucket + 1 >= bucketFirst_[file].size()) return -1;
    const std::vector<uint32_t>& first = bucketFirst_[file];
    const OrgKeys keys = Keys();
    // Bounded to this bucket's keys: if none is above key, the bucket's closing entry (the first
    // key of a later bucket) is the answer. This relies on BuildBuckets having seen ascending
    // keys.
    const auto p = static_cast<int64_t>(keys.UpperBound(first[bucket], first[bucket + 1], key));
    // In ascending keys the search gives, for a key strictly between two
    // neighbours, the later one; keys equal to a neighbour (where empty
    // documents can make it give another) and keys past the last are left
    // to it.
    if (p <= 0 || p >= static_cast<int64_t>(keys.size()) || keys[static_cast<size_t>(p - 1)] == key) return -1;
    return p;
}

int64_t COrgInfo::NameNumberOf(uint64_t key) const {
    const NameLookups* lookups = ReadyNameLookups();
    if (!lookups) return -1;
    const uint64_t file = key >> 32;
    const uint64_t bucket = (key & 0xFFFFFFFFu) >> kBucketShift;
    if (file < lookups->bucketNames.size() && bucket < lookups->bucketNames[file].size()) {
        const BucketNames& names = lookups->bucketNames[file][bucket];
        const uint64_t offset = key & kLastInBucket;
        // For example, starts {100, kNoStart}: offset 200 reads numbers[1], offset 50 reads
        // numbers[0], and offset 100 falls through.
        if (offset != names.starts[0] && offset != names.starts[1]) {
            const int32_t number = names.numbers[(offset > names.starts[0]) + (offset > names.starts[1])];
            if (number != kMixedBucket) return number;
        }
    }
    const int64_t bucketed = BucketPosition(key);
    const int64_t position = bucketed >= 0 ? bucketed : DocumentPosition(key);
    // A position past the keys, such as one SearchDocument gives when keys outnumber something,
    // gives -1 rather than reading out of range.
    if (position < 0 || static_cast<size_t>(position) >= lookups->positionNumbers.size()) return -1;
    return lookups->positionNumbers[static_cast<size_t>(position)];
}

int64_t COrgInfo::DocumentPosition(uint64_t key) const {
    const OrgKeys keys = Keys();
    const auto c = static_cast<int64_t>(keys.size());
    // Position 0 maps to no entry (EntryAt gives -1).
    if (c <= 0 || NameCount() == 0) return 0;
    if (key == 0) {
        // Key 0 bypasses the bisection, whose existing comment limits it to non-zero keys. It
        // lands on position 1, or on the last position when every key is 0.
        if (c == 1 || keys[0] > 0) return 0;
        return keys[static_cast<size_t>(c - 1)] < 1 ? c - 1 : 1;
    }
    return SearchDocument(key, keys, 0, c - 1);
}

int64_t COrgInfo::EntryAt(int64_t position) const {
    // Position p names entry p-1. Position 0 is before every document, and an entry with an empty
    // name covers no document.
    if (position <= 0 || position >= EntryCount() || Name(static_cast<size_t>(position - 1)).empty()) return -1;
    return position - 1;
}

int64_t COrgInfo::EntryOf(uint64_t key) const {
    const int64_t p = BucketPosition(key);
    return EntryAt(p >= 0 ? p : DocumentPosition(key));
}

bool COrgInfo::GetLimit(uint64_t key, std::string& name, uint64_t& first, uint64_t& last) const {
    const int64_t entry = EntryOf(key);
    if (entry < 0) return false;
    const OrgKeys keys = Keys();
    name = Name(static_cast<size_t>(entry));
    first = keys[static_cast<size_t>(entry)];
    // keys[entry+1] is the next document's first key. For example, with keys {0,100,250}, key 120
    // gives first 100 and last 249.
    last = keys[static_cast<size_t>(entry) + 1] - 1;
    return true;
}

int64_t COrgInfo::RetNo(uint64_t key, const OrgKeys& values, int64_t lo, int64_t hi, bool flag) {
    if (lo < 0 || hi < 0) return -1;
    // A negative bound makes it return -1. Key 0 is handled as in DocumentPosition. flag selects
    // the document bisection; otherwise it returns the first of values[lo..hi] not below key, or
    // hi+1 when none is.
    if (key == 0) return values[static_cast<size_t>(hi)] < 1 ? hi : 1;
    if (flag) return SearchDocument(key, values, lo, hi);
    if (lo > hi) return lo;
    return static_cast<int64_t>(values.LowerBound(static_cast<size_t>(lo), static_cast<size_t>(hi) + 1, key));
}

void COrgInfo::OrgInfoExit() {
    keys_.clear();
    loaded_.Close();
    names_.clear();
    ForgetLookups();
    source_.reset();
}

bool COrgInfo::InitOrgEx(const std::string& orgText) {
    OrgSource source;
    if (!ReadOrgText(orgText, source)) {
        QavLog("Warning not open %s\n", orgText.c_str());
        return false;
    }
    // The keys hold raw end line numbers until MapEndLinesToKeys runs. The lookups are dropped,
    // not rebuilt, so name numbers stay unavailable until OrgInfoInit.
    loaded_.Close();
    keys_.assign(source.endLines.begin(), source.endLines.end());
    names_ = std::move(source.names);
    ForgetLookups();
    return true;
}

void COrgInfo::MapEndLinesToKeys(const std::vector<uint64_t>& idTable) {
    ForgetLookups();
    for (uint64_t& key : keys_) {
        const int64_t line = static_cast<int64_t>(key);
        key = (line >= 0 && static_cast<uint64_t>(line) < idTable.size()) ? idTable[line] : kLargestKey;
    }
}

bool COrgInfo::WriteOrg(const std::string& path) const {
    const OrgKeys keys = Keys();
    OrgTable table;
    table.ends.reserve(keys.size());
    table.names.reserve(keys.size());
    for (size_t entry = 0; entry < keys.size(); ++entry) table.ends.push_back(static_cast<int64_t>(keys[entry]));
    for (size_t entry = 0; entry < keys.size(); ++entry)
        table.names.emplace_back(entry < NameCount() ? Name(entry) : std::string_view());
    return WriteOrgDatFile(path, table);
}

bool COrgInfo::ReadOrg(const std::string& orgText) {
    auto source = std::make_shared<OrgSource>();
    if (!ReadOrgText(orgText, *source)) {
        QavLog("Warning not open %s\n", orgText.c_str());
        return false;
    }
    keys_.clear();
    loaded_.Close();
    names_.clear();
    ForgetLookups();
    // One entry per document plus the opening entry that LineNo2Offset's first call adds.
    keys_.reserve(source->names.size() + 1);
    names_.reserve(source->names.size() + 1);
    source_ = std::move(source);
    return true;
}

void COrgInfo::SetInfo(const COrgInfo& other) {
    // Shares the parsed document list with other instead of reading it again. Each instance then
    // fills its own keys and names.
    source_ = other.source_;
    keys_.clear();
    loaded_.Close();
    names_.clear();
    ForgetLookups();
    keys_.reserve(other.keys_.capacity());
    names_.reserve(other.names_.capacity());
}

void COrgInfo::LineNo2Offset(int64_t lineNo, int64_t& state, uint32_t position, uint32_t group,
                             std::string& name) {
    static const OrgSource kNoDocuments;
    const OrgSource& source = source_ ? *source_ : kNoDocuments;
    const auto& ends = source.endLines;
    // The first document whose end line is above lineNo; ends must be ascending. A line equal to
    // an end belongs to the next document.
    const size_t doc = static_cast<size_t>(std::upper_bound(ends.begin(), ends.end(), lineNo) - ends.begin());
    // A line after the last document belongs to none: it ends every range.
    const bool known = doc < ends.size();
    name = known ? source.names[doc] : std::string();
    if (state == 0) {
        // The first call only opens the table: a key of 0 with the first line's document. state
        // then holds the line at which the next document starts.
        state = ends.empty() ? 1 : (known ? ends[doc] : std::numeric_limits<int64_t>::max());
        names_.push_back(name);
        keys_.push_back(0);
        return;
    }
    // Lines before the current document's end add nothing.
    if (lineNo < state) return;
    state = known ? ends[doc] : std::numeric_limits<int64_t>::max();
    const uint64_t key = (uint64_t{group} << 32) | position;
    if (keys_.empty() || key > keys_.back()) {
        keys_.push_back(key);
        names_.push_back(name);
    }
}

bool ReadID2Offset(const std::string& idFile, std::vector<uint64_t>& table, int64_t& n) {
    qz::LineReader reader(idFile, kIdLineBytes, qz::LongLines::kSplit);
    if (!reader.ok()) {
        QavLog("Error open %s\n", idFile.c_str());
        return false;
    }
    std::string line;
    int64_t largest = -1;
    table.clear();
    while (reader.Next(line) != qz::LineReader::kEnd) {
        int64_t key, lineNo;
        // Line numbers are written as 32-bit ints; others are not ours.
        if (!ParseIdLine(line, &key, &lineNo) || lineNo < 0 || lineNo > std::numeric_limits<int32_t>::max()) {
            continue;
        }
        // Lines come nearly in order: the table grows as they do, lines not
        // met keeping 0.
        const size_t at = static_cast<size_t>(lineNo);
        // Doubling keeps growth amortized even when line numbers arrive slightly out of order.
        if (at >= table.size()) table.resize(std::max(at + 1, 2 * table.size()), 0);
        table[at] = static_cast<uint64_t>(key);
        largest = std::max(largest, lineNo);
    }
    // n is 0 when no line parsed. The resize below trims the doubling slack and places kLargestKey
    // just past the last line seen.
    n = largest + 1;
    table.resize(static_cast<size_t>(n) + 1, 0);
    table[static_cast<size_t>(n)] = kLargestKey;
    return true;
}

bool WriteOrgInfo(const std::string& idFile, const std::string& orgText, const std::string& orgDat) {
    COrgInfo org;
    std::vector<uint64_t> idTable;
    int64_t n = 0;
    // The end lines must be read before MapEndLinesToKeys can turn them into keys. Either read
    // failing writes nothing.
    if (!org.InitOrgEx(orgText) || !ReadID2Offset(idFile, idTable, n)) return false;
    org.MapEndLinesToKeys(idTable);
    return org.WriteOrg(orgDat);
}

}  // namespace qav
