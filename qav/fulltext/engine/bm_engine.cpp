/*
 * Loads a full-text index from its folder and serves per-term postings, term scores, document
 * records and field text to searches. BMEngineInit reads the configuration, counts and opens the
 * shards, verifies the files against the build stamp, opens the optional score files, loads the
 * terms and sizes the cache, in that order. Postings and scores read for a term are kept in a
 * byte-counted cache keyed by the term node's address and guarded by m_Lock. When the count passes
 * its limit, the whole cache is emptied. m_TermLock guards lookups through the term directory, and
 * m_PidIdxLock guards the document-name map, which is read on first use.
 */
#include "qav/fulltext/engine/bm_engine.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <sstream>

#include "common/platform/byte_codec.h"
#include "common/platform/file_handle.h"
#include "common/platform/folder_files.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/build_settings.h"
#include "qav/fulltext/format/term_directory.h"
#include "qav/fulltext/format/term_table_file.h"
#include "qav/index/base/cat_table.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/engine/index_check.h"

namespace qav {

CBMEngine* g_pBMEngine = nullptr;

namespace {

// Longest configuration path and longest ".pid" line.
constexpr size_t kMaxConfigPath = 1023;
// fgets gets one byte more than this for the terminator.
constexpr size_t kMaxPidLine = 102400;
// Where RefreshCache notes what it emptied, relative to the working directory.
constexpr const char* kCacheLogPath = "info/Log";

// The text from ctime_r ends in a line feed, so a note appended after it starts on a new line. The
// 64-byte buffer exceeds what ctime_r writes.
std::string Now() {
    const time_t now = time(nullptr);
    char text[64] = "";
    ctime_r(&now, text);
    return text;
}

// Writes a note over the cache log; a log that cannot be written is reported
// and otherwise ignored.
void NoteCacheRefresh(const std::string& note) {
    // Mode "w" truncates, so the log holds only the latest note.
    qz::FileHandle log = qz::OpenFile(kCacheLogPath, "w");
    if (!log) {
        QavLog("Error open %s!\n", kCacheLogPath);
        return;
    }
    fputs(note.c_str(), log.get());
}

}  // namespace

bool CBMEngine::BMEngineInit(const std::string& configFile, const std::string& indexDir) {
    const clock_t start = clock();
    const std::string configPath = indexDir + "/" + configFile;
    // The configuration path joins the folder and file name and must not exceed 1,023 bytes.
    if (configPath.size() > kMaxConfigPath) return false;
    QavLog("BM engine loading [%s] ...\n", indexDir.c_str());
    fflush(stdout);
    if (!ReadIndexConfig(m_Config, configPath, indexDir)) return false;
    // One listing of the folder tells both which files to verify and how
    // many shards there are.
    const qz::FolderFiles folder(indexDir);
    m_nShardCount = GetDocNum(folder);
    // The shards are opened, not read, before the check, which takes each as
    // it was opened: a status call per file fewer, and the stamp vouches for
    // the very files the engine reads.
    OpenedFiles opened;
    const bool shardsOpen = OpenDoc(&opened);
    if (!VerifyListedIndexFiles(indexDir, bm::FullTextIndexFiles(m_Config, indexDir, folder), nullptr, {}, opened) ||
        !bm::CheckBuildSettings(m_Config, indexDir, folder))
        return false;
    // A shard that failed to open is acted on only after the file check has passed. Score files
    // that are absent from the folder are skipped.
    if (!shardsOpen || !OpenTermFreqs(folder)) return false;
    // The table's size comes from the configuration.
    m_pHashTable = std::make_unique<bm::CHashTableBM>(static_cast<uint32_t>(m_Config.m_SizeInfo.HashSize_WordList));
    if (!LoadTerms(folder)) return false;
    SizeCache();
    if (!DocInfoInit()) return false;
    CatTableInit(m_Config.m_FileInfo.CatTable);
    QavLog("BM engine ready. (%.2fs)\n", static_cast<double>(clock() - start) / CLOCKS_PER_SEC);
    return true;
}

bool CBMEngine::LoadTerms(const qz::FolderFiles& folder) {
    const std::string& path = m_Config.m_FileInfo.WordList;
    // With a term directory present, terms are looked up through it on use; otherwise the whole
    // term list and the word list are loaded here.
    if (folder.IsFile(bm::TermDirectoryPath(path))) return m_DirectoryTerms.Open(path, *m_pHashTable);
    return bm::LoadTermList(path, *m_pHashTable) && m_WordList.WordListInit(bm::WordListPath(path));
}

// m_Lock is held throughout, with m_TermLock and then m_PidIdxLock taken inside it. The cache
// limits return to their defaults until the next SizeCache.
void CBMEngine::BMEngineExit() {
    std::lock_guard<std::mutex> lock(m_Lock);
    CloseDoc();
    m_CachedTerm2Doc.clear();
    m_nCacheNum = 0;
    m_nCacheLimit = MAX_BM_CACHE_SIZE;
    m_nRefreshAt = kBMRefreshThreshold;
    {
        std::lock_guard<std::mutex> terms(m_TermLock);
        m_pHashTable.reset();
        m_DirectoryTerms.Close();
    }
    m_WordList.Clear();
    m_FST.clear();
    std::lock_guard<std::mutex> names(m_PidIdxLock);
    m_PidIdx.clear();
    m_bPidIdxRead = false;
    m_nShardCount = 0;
}

const bm::CHashNodeBM* CBMEngine::FindTerm(std::string_view name) {
    // Without a directory, the table is only read, so no lock is taken. Lookups through the
    // directory are serialized by m_TermLock.
    if (!m_DirectoryTerms.loaded()) return m_pHashTable ? m_pHashTable->GetHashNode(name) : nullptr;
    std::lock_guard<std::mutex> lock(m_TermLock);
    return m_pHashTable ? m_DirectoryTerms.Find(name, *m_pHashTable) : nullptr;
}

const std::map<std::string, int64_t>& CBMEngine::PidIdx() {
    std::lock_guard<std::mutex> lock(m_PidIdxLock);
    // The map is read on the first call and reused after that. The returned reference is used
    // outside the lock.
    if (!m_bPidIdxRead) m_bPidIdxRead = PidIdxInit();
    return m_PidIdx;
}

int CBMEngine::GetDocNum(const qz::FolderFiles& folder) const {
    // A shard that is there but cannot be opened fails the start in OpenDoc
    // rather than silently ending the index before it.
    return bm::ShardCount(m_Config.m_FileInfo, folder);
}

// Each shard needs four files: document information, field text, term-to-document and
// document-to-term. The identity captured from the stat taken at opening is recorded for the file
// check.
bool CBMEngine::OpenDoc(OpenedFiles* opened) {
    CloseDoc();
    const std::string& data = m_Config.m_FileInfo.Data;
    auto open = [opened](qz::PositionedFile& file, std::string path) {
        struct stat status {};
        if (!file.Open(path, &status)) return false;
        FileIdentity identity;
        if (opened && IdentityOfStatus(status, identity)) opened->emplace(std::move(path), identity);
        return true;
    };
    // A negative shard count opens nothing.
    const size_t shards = static_cast<size_t>(std::max(m_nShardCount, 0));
    std::vector<qz::PositionedFile> term2Doc(shards);
    std::vector<qz::PositionedFile> doc2Term(shards);
    m_DocInfoFiles.resize(shards);
    m_FieldTextFiles.resize(shards);
    for (size_t i = 0; i < shards; ++i) {
        const int shard = static_cast<int>(i);
        if (!open(m_DocInfoFiles[i], bm::DocInfoPath(data, shard)) ||
            !open(m_FieldTextFiles[i], bm::FieldTextPath(data, shard)) ||
            !open(term2Doc[i], bm::TermToDocShardPath(m_Config.m_FileInfo.Unit, shard)) ||
            !open(doc2Term[i], bm::DocToTermShardPath(data, shard)))
            return false;
    }
    // The term-to-document and document-to-term sets are handed over only once every shard opened.
    m_Term2DocFiles.Open(std::move(term2Doc));
    m_Doc2TermFiles.Open(std::move(doc2Term));
    return true;
}

// A mapping failure is logged once per engine through call_once, and the mappings are still
// returned to the caller.
const std::vector<qz::MappedFile>& CBMEngine::Mapped(const qz::MappedOnUse& shards) const {
    const std::vector<qz::MappedFile>& mappings = shards.Mappings();
    if (shards.mapFailed())
        std::call_once(m_MapFailureTold, [] {
            QavLog("Error: a shard of the full-text index cannot be mapped; its records are not read\n");
        });
    return mappings;
}

bool CBMEngine::OpenTermFreqs(const qz::FolderFiles& folder) {
    const std::string freqs = bm::TermFreqPath(m_Config.m_FileInfo.WordList);
    const std::string lists = bm::PostingListPath(m_Config.m_FileInfo.WordList);
    // Each score file is optional, but one that is present must open.
    return (!folder.IsFile(freqs) || m_TermFreqs.Open(freqs)) && (!folder.IsFile(lists) || m_PostingLists.Open(lists));
}

bool CBMEngine::CloseDoc() {
    m_TermFreqs.Close();
    m_PostingLists.Close();
    m_Term2DocFiles.Close();
    m_Doc2TermFiles.Close();
    m_DocInfoFiles.clear();
    m_FieldTextFiles.clear();
    return true;
}

bool CBMEngine::PidIdxInit() {
    // A shard without a name file is skipped. A name repeated in a later shard overwrites the
    // earlier key.
    for (int i = 0; i < m_nShardCount; ++i) {
        QavLogOnly("Loading Primary index %d\n", i);
        qz::FileHandle file = qz::OpenFile(bm::ShardPidPath(m_Config.m_FileInfo.Data, i), "rb");
        if (!file) continue;
        std::vector<char> line(kMaxPidLine + 1);
        while (fgets(line.data(), static_cast<int>(line.size()), file.get())) {
            std::string text(line.data());
            if (!text.empty() && text.back() == '\n') text.pop_back();
            if (!text.empty() && text.back() == '\r') text.pop_back();
            std::string name;
            int64_t key = 0;
            if (bm::SplitPidLine(text, &name, &key)) m_PidIdx[name] = key;
        }
    }
    return true;
}

bool CBMEngine::DocInfoInit() {
    FSTIndex index;
    if (!index.BytesInit(m_Config.m_FileInfo.Data)) return false;
    // The document-name transducer is stored under the Data path.
    m_FST[m_Config.m_FileInfo.Data] = std::move(index);
    return true;
}

// On a hit, the shared buffer is returned. On a miss, the term's bytes are counted before the
// read. If the total passes the limit, the cache is emptied and the count restarts at this term
// alone. The read happens while m_Lock is held.
BMRecordBuffer CBMEngine::GetTerm2DocBuffer(const bm::CHashNodeBM& node) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto cached = m_CachedTerm2Doc.find(&node);
    if (cached != m_CachedTerm2Doc.end()) return cached->second.postings;
    const uint32_t bytes = node.postingCount * static_cast<uint32_t>(bm::kPostingEntryBytes);
    m_nCacheNum += bytes;
    if (m_nCacheNum > m_nCacheLimit) {
        QavLog("m_pHashTable.m_nCacheNum > MAX_BM_CACHE_SIZE\n");
        FreeCacheLocked();
        // A term larger than the whole cache is still loaded: its search
        // needs the postings, and they leave the cache at the next purge.
        m_nCacheNum = bytes;
    }
    auto buffer = std::make_shared<const std::vector<unsigned char>>(bm::ReadTermPostings(node, Mapped(m_Term2DocFiles)));
    m_CachedTerm2Doc[&node] = {buffer, nullptr};
    // Scores are attached later by KeepScores. A buffer that a purge drops from the map stays
    // alive for the searches that hold it.
    return buffer;
}

// Scores come from the posting list file when it matches the buffer; otherwise they come from the
// term frequency file, falling back to each posting's field record. complete stays true only when
// the chunks hold all the postings and field keys rise strictly.
BMTermScoresPtr CBMEngine::GetTermScores(const bm::CHashNodeBM& node) {
    const BMRecordBuffer postings = GetTerm2DocBuffer(node);
    if (!postings) return nullptr;
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        const auto cached = m_CachedTerm2Doc.find(&node);
        if (cached != m_CachedTerm2Doc.end() && cached->second.postings == postings && cached->second.scores)
            return cached->second.scores;
    }
    // Read outside the lock: the records are in the mappings.
    auto scores = std::make_shared<BMTermScores>();
    const bool chunked = bm::ChunkedPostings(node, Mapped(m_Term2DocFiles)) == node.postingCount;
    scores->complete = chunked;
    if (ListedScores(node, *postings, scores.get())) return KeepScores(node, postings, scores);
    // ListedScores may have filled or flagged the result before refusing, so both are reset.
    scores->postings.clear();
    scores->postings.reserve(node.postingCount);
    scores->complete = chunked;
    // Null when the file lacks the term, in which case every frequency is read from the field
    // records.
    const unsigned char* freqs = m_TermFreqs.Entries(node.termNumber, node.postingCount);
    for (uint32_t j = 0; j < node.postingCount; ++j) {
        const bm::Posting posting = bm::DecodeDocOffset(postings->data(), j);
        bm::PostingFreq freq = freqs ? bm::TermFreqFile::Decode(freqs, j) : bm::PostingFreq();
        if (!freq.readable) freq = bm::ReadPostingFreq(Mapped(m_Doc2TermFiles), posting, node.termNumber);
        const BMScoredPosting scored{bm::DocKey(posting.shard, posting.termListOffset), freq.dl,
                                     static_cast<uint16_t>(freq.tf), freq.readable};
        if (!scores->postings.empty() && scores->postings.back().fieldKey >= scored.fieldKey)
            scores->complete = false;
        scores->postings.push_back(scored);
    }
    return KeepScores(node, postings, scores);
}

// The cursor gives postings from last to first, so j counts down and each listed posting must
// equal buffer entry j. Any mismatch returns false, and the caller falls back to the other source.
bool CBMEngine::ListedScores(const bm::CHashNodeBM& node, const std::vector<unsigned char>& postings,
                             BMTermScores* out) const {
    bm::PostingListCursor list;
    std::vector<unsigned char> bytes;
    if (!m_PostingLists.List(node.termNumber, node.postingCount, &list, &bytes) ||
        postings.size() / bm::kPostingEntryBytes < node.postingCount)
        return false;
    out->postings.resize(node.postingCount);
    bm::ListedPosting listed;
    for (uint32_t j = node.postingCount; j-- > 0;) {
        // The list must give the buffer's postings, which a page reads beside it.
        const bm::Posting posting = bm::DecodeDocOffset(postings.data(), j);
        if (!list.Next(&listed) || listed.fieldKey != bm::DocKey(posting.shard, posting.termListOffset) ||
            listed.docOffset != posting.docOffset || listed.field != posting.field)
            return false;
        const bm::PostingFreq freq = listed.freq.readable ? listed.freq : ReadPostingFreq(posting, node.termNumber);
        out->postings[j] = {listed.fieldKey, freq.dl, static_cast<uint16_t>(freq.tf), freq.readable};
        // Slot j+1 is already filled, so this checks that keys rise strictly.
        if (j + 1 < node.postingCount && out->postings[j + 1].fieldKey <= listed.fieldKey) out->complete = false;
    }
    return true;
}

// The scores are cached only if the entry still holds this very buffer and has no scores yet.
// After a purge or a reload, they serve only this search.
BMTermScoresPtr CBMEngine::KeepScores(const bm::CHashNodeBM& node, const BMRecordBuffer& postings,
                                      const std::shared_ptr<BMTermScores>& scores) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto cached = m_CachedTerm2Doc.find(&node);
    // A purge since the postings were read leaves the scores to this search.
    if (cached != m_CachedTerm2Doc.end() && cached->second.postings == postings && !cached->second.scores) {
        cached->second.scores = scores;
        m_nCacheNum += static_cast<uint32_t>(node.postingCount * sizeof(BMScoredPosting));
    }
    return scores;
}

// A hit gives both the postings and the scores, and leaves *repeated untouched. A miss records the
// term as searched since the last purge, and charges kSearchedTermBytes only the first time.
BMTermScoresPtr CBMEngine::CachedTermScores(const bm::CHashNodeBM& node, BMRecordBuffer* postings, bool* repeated) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto cached = m_CachedTerm2Doc.find(&node);
    if (cached != m_CachedTerm2Doc.end() && cached->second.scores) {
        *postings = cached->second.postings;
        return cached->second.scores;
    }
    *repeated = !m_SearchedTerms.insert(&node).second;
    if (!*repeated) m_nCacheNum += kSearchedTermBytes;
    return nullptr;
}

// An existing entry keeps its postings and gains these scores only if it has none. A new entry is
// charged for the postings and the scores together, and may trigger a purge.
void CBMEngine::KeepReadTerm(const bm::CHashNodeBM& node, BMRecordBuffer postings, BMTermScoresPtr scores) {
    std::lock_guard<std::mutex> lock(m_Lock);
    const auto cached = m_CachedTerm2Doc.find(&node);
    if (cached != m_CachedTerm2Doc.end()) {
        // Postings another search read: the same, from the term's chunks.
        if (!cached->second.scores) {
            cached->second.scores = std::move(scores);
            m_nCacheNum += static_cast<uint32_t>(node.postingCount * sizeof(BMScoredPosting));
        }
        return;
    }
    const uint32_t bytes = node.postingCount * static_cast<uint32_t>(bm::kPostingEntryBytes + sizeof(BMScoredPosting));
    m_nCacheNum += bytes;
    if (m_nCacheNum > m_nCacheLimit) {
        QavLog("m_pHashTable.m_nCacheNum > MAX_BM_CACHE_SIZE\n");
        FreeCacheLocked();
        m_nCacheNum = bytes;
    }
    m_CachedTerm2Doc[&node] = {std::move(postings), std::move(scores)};
}

bool CBMEngine::DecodeHashNode(const bm::CHashNodeBM& node, size_t j, bm::Posting* out) {
    const BMRecordBuffer postings = GetTerm2DocBuffer(node);
    // j must lie inside the buffer, whatever postingCount says.
    if (!postings || j >= postings->size() / bm::kPostingEntryBytes) return false;
    *out = bm::DecodeDocOffset(postings->data(), j);
    return true;
}

BMRecord CBMEngine::GetDoc2TermBuffer(uint32_t offset, uint8_t shard, uint32_t* dl) const {
    // A shard number outside the open set yields an empty record.
    return shard < m_Doc2TermFiles.size() ? bm::FieldRecordAt(Mapped(m_Doc2TermFiles)[shard], offset, dl) : BMRecord();
}

// A record is a 4-byte length and a value for each document information item, then 12 bytes for
// each field. Any bound that fails returns an empty string.
std::string CBMEngine::GetDocInfoBuffer(uint32_t offset, uint8_t shard) const {
    if (shard >= m_DocInfoFiles.size()) return std::string();
    const qz::PositionedFile& file = m_DocInfoFiles[shard];
    // The values' lengths give the record's size; one read of a little more
    // than a usual record's size mostly holds it whole.
    constexpr size_t kUsualRecordBytes = 256;
    std::string record;
    size_t size = 0;
    auto take = [&](size_t length) {
        const size_t wanted = size + length;
        // Bounds are checked by subtraction, so offset plus wanted cannot overflow. No record may
        // exceed kDocInfoWorkBytes.
        if (wanted > kDocInfoWorkBytes || offset > file.size() || wanted > file.size() - offset) return false;
        if (wanted > record.size()) {
            // Example: the first take(4) reads up to 260 bytes. If the first value is 100 bytes
            // long, take(100) reaches 104 and needs no further read.
            const uint64_t readable = std::min<uint64_t>(file.size() - offset, kDocInfoWorkBytes);
            const size_t end = static_cast<size_t>(std::min<uint64_t>(readable, wanted + kUsualRecordBytes));
            if (!file.AppendAt(offset + record.size(), end - record.size(), &record)) return false;
        }
        size = wanted;
        return true;
    };
    for (size_t i = 0; i < m_Config.m_DocInfo.size(); ++i) {
        if (!take(4)) return std::string();
        const auto* bytes = reinterpret_cast<const unsigned char*>(record.data());
        if (!take(qz::bytes::Load<uint32_t>(bytes + size - 4))) return std::string();
    }
    for (size_t i = 0; i < m_Config.m_Field.size(); ++i)
        if (!take(12)) return std::string();
    // The read-ahead beyond the record is dropped.
    record.resize(size);
    return record;
}

// The read is clamped to the length, to maxBytes and to the file's end. Example: with offset 90 in
// a 100-byte file, length 50 and maxBytes 20, 10 bytes are read.
std::string CBMEngine::GetFieldText(uint8_t shard, int64_t offset, int64_t length, size_t maxBytes) const {
    if (offset < 0 || length <= 0 || shard >= m_FieldTextFiles.size()) return std::string();
    const qz::PositionedFile& file = m_FieldTextFiles[shard];
    if (static_cast<uint64_t>(offset) >= file.size()) return std::string();
    const uint64_t available = file.size() - static_cast<uint64_t>(offset);
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>({static_cast<uint64_t>(length), maxBytes, available}));
    std::string text;
    if (!file.AppendAt(static_cast<uint64_t>(offset), wanted, &text)) return std::string();
    return text;
}

bool CBMEngine::RefreshCache() {
    std::lock_guard<std::mutex> lock(m_Lock);
    // The cache is emptied only above the refresh threshold, and the time is noted in the cache
    // log.
    if (m_nCacheNum > m_nRefreshAt) {
        NoteCacheRefresh(Now() + " Refreshing m_pHashTablep: HashNode->m_pnDocOffset ...\n");
        FreeCacheLocked();
        QavLogOnly("Refreshed m_pHashTable\n");
    }
    return true;
}

void CBMEngine::FreeCache() {
    std::lock_guard<std::mutex> lock(m_Lock);
    FreeCacheLocked();
}

// The posting count is capped at kBMCachePostings and multiplied by the bytes one cached posting
// takes with its score. The limit never drops below MAX_BM_CACHE_SIZE.
uint32_t BMCacheLimit(uint64_t postings) {
    const uint64_t perPosting = bm::kPostingEntryBytes + sizeof(BMScoredPosting);
    const uint64_t bytes = std::min(postings, kBMCachePostings) * perPosting;
    return static_cast<uint32_t>(std::max<uint64_t>(bytes, MAX_BM_CACHE_SIZE));
}

void CBMEngine::SizeCache() {
    const uint64_t postings = m_DirectoryTerms.loaded() ? m_DirectoryTerms.postingCount() : m_pHashTable->PostingCount();
    m_nCacheLimit = BMCacheLimit(postings);
    // A limit above the default refreshes at 70 percent of it; for example, a limit of 1,000,000
    // refreshes above 700,000.
    m_nRefreshAt = m_nCacheLimit == MAX_BM_CACHE_SIZE ? kBMRefreshThreshold : m_nCacheLimit / 10 * 7;
}

// The caller holds m_Lock. Buffers and scores that searches still hold stay alive through their
// shared pointers.
void CBMEngine::FreeCacheLocked() {
    m_CachedTerm2Doc.clear();
    m_SearchedTerms.clear();
    m_nCacheNum = 0;
}

}  // namespace qav
