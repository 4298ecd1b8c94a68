/*
 * Loads the sentence and document information of a structured index and answers lookups on it.
 * Sentence records sit in one vector in file order, and each hash bucket keeps a head and a tail
 * index so that a new record is chained through `next` at the bucket's tail. A lookup walks the
 * key's bucket chain to the first record with that key. Tags are mapped both ways, text to
 * identifier in tagMap_ and identifier to text in tagNames_. Document items come from a mapped
 * text file, one document per "#N" header, into docInfo_.
 */
#include "qav/index/engine/sent_info.h"

#include <algorithm>

#include "qav/index/base/config.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/sent_info_file.h"
#include "common/platform/mapped_file.h"
#include "common/text/line_reader.h"

namespace qav {

namespace {

constexpr uint32_t kDefaultBuckets = 1048576;
constexpr size_t kDocInfoLineBytes = 102400;

// "#N" where N is exactly the decimal number expected (leading zeros allowed).
bool IsDocHeader(std::string_view line, size_t expected) {
    // A header needs the '#' and at least one digit, so "#" alone is rejected.
    if (line.size() < 2) return false;
    size_t value = 0;
    for (size_t i = 1; i < line.size(); ++i) {
        // The unsigned subtraction wraps for characters below '0', so the single test against 9
        // rejects every non-digit.
        const unsigned digit = static_cast<unsigned char>(line[i]) - unsigned{'0'};
        if (digit > 9) return false;
        value = value * 10 + digit;
        // Stopping once the value passes expected keeps a long digit run from overflowing: "#12"
        // with expected 1 stops at 12, while "#007" with expected 7 passes.
        if (value > expected) return false;
    }
    return value == expected;
}

}  // namespace

uint64_t SentKeyHash(uint64_t key) {
    uint64_t h = (~key) + (key << 18);
    h = h ^ (h >> 31);
    h = h * 21;
    h = h ^ (h >> 11);
    h = h + (h << 6);
    h = h ^ (h >> 22);
    return h;
}

bool CHashTableInfo::HashTableInfoInit(const CConfig& config) {
    const int32_t configured = config.m_SizeInfo.HashSize_SentInfo;
    // A configured size of zero or less falls back to the default bucket count.
    const uint32_t limit = configured > 0 ? static_cast<uint32_t>(configured) : kDefaultBuckets;
    std::vector<SentInfoTag> tags;
    std::vector<SentInfoRecord> records;
    if (ReadSentInfoFile(config.m_FileInfo.SentInfo, &tags, &records)) {
        // The configured count only bounds the table: at most a bucket a
        // record, so that an index with few tagged sentences does not clear
        // (and keep) tens of megabytes of buckets at every start.
        MakeBuckets(static_cast<uint32_t>(std::clamp<size_t>(records.size(), 1, limit)));
        AddSentInfo(tags, records);
    }
    ReadInDocInfo(config.m_FileInfo.DocInfo);
    return true;
}

void CHashTableInfo::MakeBuckets(uint32_t bucketCount) {
    if (bucketCount == 0) bucketCount = kDefaultBuckets;
    heads_.assign(bucketCount, kNone);
    tails_.assign(bucketCount, kNone);
}

uint32_t CHashTableInfo::Add2Hash(uint64_t key, uint64_t value, uint32_t line) {
    if (heads_.empty()) MakeBuckets(0);
    // A record's bucket comes from the bucket count in force when it is added, and Find uses the
    // same modulo.
    const size_t bucket = SentKeyHash(key) % heads_.size();
    const uint32_t index = static_cast<uint32_t>(records_.size());
    records_.push_back(SentRecord{key, value, line, kNone});
    // Appending at the tail keeps file order within a bucket, so Find returns the earliest record
    // of a key that appears more than once.
    if (tails_[bucket] == kNone) {
        heads_[bucket] = index;
    } else {
        records_[tails_[bucket]].next = index;
    }
    tails_[bucket] = index;
    return index;
}

const CHashTableInfo::SentRecord* CHashTableInfo::Find(uint64_t key) const {
    if (heads_.empty()) return nullptr;
    for (uint32_t i = heads_[SentKeyHash(key) % heads_.size()]; i != kNone; i = records_[i].next) {
        if (records_[i].key == key) return &records_[i];
    }
    return nullptr;
}

bool CHashTableInfo::GetSentInfo(uint64_t key, uint32_t& docIndex, uint32_t& tagId) const {
    uint32_t line;
    return GetSentInfo(key, docIndex, tagId, line);
}

bool CHashTableInfo::GetSentInfo(uint64_t key, uint32_t& high, uint32_t& low, uint32_t& line) const {
    const SentRecord* record = Find(key);
    if (!record) return false;
    // The value 0x0000000500000003 gives high 5 (document index) and low 3 (tag identifier).
    high = static_cast<uint32_t>(record->value >> 32);
    low = static_cast<uint32_t>(record->value);
    line = record->line;
    return true;
}

bool CHashTableInfo::GetSentPosInfo(int32_t tagId, std::string& text) const {
    if (tagNames_.empty() || tagId < 0 || tagId >= TagCount()) return false;
    text = tagNames_[static_cast<size_t>(tagId)];
    return true;
}

bool CHashTableInfo::GetDocTagInfo(int64_t docIndex, std::string& text) const {
    text.clear();
    if (docIndex < 0 || static_cast<uint64_t>(docIndex) >= docInfo_.size()) return false;
    docInfo_.ForEach(static_cast<size_t>(docIndex), [&](std::string_view key, std::string_view value) {
        text += key;
        text += '=';
        text += value;
        text += ';';
    });
    return true;
}

bool CHashTableInfo::GetOrgTagInfo(int64_t docIndex, std::string& text, const std::string& key) const {
    text.clear();
    if (docIndex < 0 || static_cast<uint64_t>(docIndex) >= docInfo_.size()) return false;
    std::string_view value;
    if (docInfo_.Find(static_cast<size_t>(docIndex), key, &value)) text = value;
    return true;
}

bool CHashTableInfo::GetDocInfo(int64_t docIndex, const std::string& key, std::string& value) const {
    if (docIndex < 0 || static_cast<uint64_t>(docIndex) >= docInfo_.size()) return false;
    std::string_view found;
    if (!docInfo_.Find(static_cast<size_t>(docIndex), key, &found)) return false;
    value = found;
    return true;
}

bool CHashTableInfo::GetDocPosID(const std::string& text, uint32_t& tagId) const {
    auto found = tagMap_.find(text);
    if (found == tagMap_.end()) return false;
    tagId = found->second;
    return true;
}

void CHashTableInfo::Add2DocInfo(const std::vector<std::string>& lines) {
    docInfo_.Add(std::vector<std::string_view>(lines.begin(), lines.end()));
}

bool CHashTableInfo::ReadInSentInfo(const std::string& path) {
    std::vector<SentInfoTag> tags;
    std::vector<SentInfoRecord> records;
    if (!ReadSentInfoFile(path, &tags, &records)) return false;
    AddSentInfo(tags, records);
    return true;
}

void CHashTableInfo::AddSentInfo(std::vector<SentInfoTag>& tags, const std::vector<SentInfoRecord>& records) {
    // tagNames_ is sized by the number of tags, so each tag.id must be below that count. tagMap_
    // is not cleared here and keeps entries from earlier calls.
    tagNames_.assign(tags.size(), std::string());
    for (SentInfoTag& tag : tags) {
        tagMap_[tag.text] = static_cast<uint32_t>(tag.id);
        tagNames_[static_cast<size_t>(tag.id)] = std::move(tag.text);
    }
    records_.reserve(records_.size() + records.size());
    for (const SentInfoRecord& record : records) {
        Add2Hash(static_cast<uint64_t>(record.key), static_cast<uint64_t>(record.value),
                 static_cast<uint32_t>(record.line));
    }
}

bool CHashTableInfo::ReadInDocInfo(const std::string& path) {
    // Mapped and taken line by line in place: tens of thousands of
    // documents, most of them a header line alone, whose copy cost a start
    // a fresh page for every 4 KB of the file.
    qz::MappedFile mapped;
    if (!mapped.Open(path)) {
        QavLog("Error open %s !\n", path.c_str());
        return false;
    }
    qz::TextPieces lines(std::string_view(reinterpret_cast<const char*>(mapped.data()), mapped.size()),
                         kDocInfoLineBytes);
    std::vector<std::string_view> collected;
    bool inDocument = false;
    std::string_view line;
    while (lines.Next(line)) {
        // Any line that is not a header, including an empty one, belongs to the open document.
        // Lines before the first header are dropped when that header clears the collection.
        if (line.empty() || line[0] != '#') {
            collected.push_back(line);
            continue;
        }
        // A document is stored only when the next header arrives, so while one is open the
        // expected number is one past the stored count. The first header must therefore be "#0",
        // and the one after it "#1".
        const size_t expected = docInfo_.size() + (inDocument ? 1 : 0);
        if (!IsDocHeader(line, expected)) {
            QavLog("Error DocInfo Format\n");
            // Still returns true: the documents stored so far stay, and the open one is lost.
            return true;
        }
        if (inDocument) docInfo_.Add(collected);
        collected.clear();
        inDocument = true;
    }
    // The last document has no following header to store it, so it is added here.
    if (inDocument) docInfo_.Add(collected);
    return true;
}

void CHashTableInfo::HashTableInfoExit() {
    heads_.clear();
    tails_.clear();
    records_.clear();
    tagNames_.clear();
    tagMap_.clear();
    docInfo_.clear();
}

}  // namespace qav
