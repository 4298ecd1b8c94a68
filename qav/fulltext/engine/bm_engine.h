// The full-text engine: one loaded full-text index (shard files mapped into
// memory, term table, word list with idf, primary-index map, name transducer)
// and the cache of term postings read from the shard files. The process holds
// at most one, reached through g_pBMEngine, and shut-down frees it.
//
// A start reads what every query needs and no more: with the build's term
// directory the term table and the word list stay mapped and a term becomes
// a node of the table when a query first asks for it; an index without the
// directory has every term read at the start, as before. The primary-index
// map, which no search reads, is read at its first use.
//
// Field records are read straight from the mapped shard files: a search
// reads one field record for every posting of its terms, and a seek and a
// read each, or a copy into a bounded cache that a large term keeps purging,
// cost far more than the scoring. Document-information records and field
// texts are read by position instead: a page shows a few documents, each
// record of which would otherwise fault in a page of its mapping, far dearer
// than the read (and the start would map two more files per shard). A ranked search also keeps, beside a term's postings, what each
// posting's field record tells of it (its field length and the term's
// frequency in it), so that a term asked for again is scored without
// touching its records; the term frequency file of the build gives that
// for a term's first search in one pass, where the records would take a
// random read and a binary search per posting. The posting cache holds as
// much as every posting of the index needs (at least MAX_BM_CACHE_SIZE
// bytes), up to as many postings as MAX_BM_CACHE_SIZE holds at 10 bytes
// each: a smaller one would be emptied by every few frequent terms, a larger
// one grows with the corpus (26 bytes a posting). Cached buffers are handed out as
// shared pointers: a purge only drops the engine's own reference, so buffers
// a running search still holds stay valid until it lets them go. One lock
// guards the posting cache and its counter; the mappings are read-only and the
// positioned reads move no file position, so concurrent searches may use one
// engine.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/platform/folder_files.h"
#include "common/platform/mapped_file.h"
#include "common/platform/mapped_on_use.h"
#include "common/platform/positioned_file.h"
#include "qav/fulltext/engine/fst_index.h"
#include "qav/fulltext/engine/directory_terms.h"
#include "qav/fulltext/engine/word_list.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/fulltext/format/field_record.h"
#include "qav/fulltext/format/posting_chunks.h"
#include "qav/fulltext/format/posting_list_file.h"
#include "qav/fulltext/format/term_freq_file.h"
#include "qav/fulltext/format/term_table.h"
#include "qav/index/base/config.h"
#include "qav/index/engine/index_check.h"

namespace qav {

// Least limit of the posting cache, in bytes.
constexpr uint32_t MAX_BM_CACHE_SIZE = 0xA00000;
// RefreshCache empties the posting cache when its counter is above this
// (with the least limit; seven tenths of a larger one).
constexpr uint32_t kBMRefreshThreshold = 0x700000;
// Longest document-information record.
constexpr uint32_t kDocInfoWorkBytes = bm::kDocInfoRecordBytes;

// A term's postings, 10-byte entries.
using BMRecordBuffer = std::shared_ptr<const std::vector<unsigned char>>;

// One posting of a term as a ranked search reads it: the field record's key
// (shard << 32 | term-list offset), its field length, the term's frequency
// in it and whether the record could be read (a posting whose record cannot
// be is no candidate).
struct BMScoredPosting {
    int64_t fieldKey;
    uint32_t dl;
    uint16_t tf;
    bool readable;
};
struct BMTermScores {
    std::vector<BMScoredPosting> postings;  // in the order of the term's postings
    // The keys ascend and the term's chunks held every one of its postings,
    // so a record whose key is not among them does not hold the term.
    bool complete = false;
};
using BMTermScoresPtr = std::shared_ptr<const BMTermScores>;

// What the posting cache counts for a term noted as searched.
constexpr uint32_t kSearchedTermBytes = 32;
// Most postings the posting cache holds with their scores.
constexpr uint64_t kBMCachePostings = MAX_BM_CACHE_SIZE / bm::kPostingEntryBytes;
// The posting cache's limit in bytes for an index of this many postings:
// room for every one with its scores, at least MAX_BM_CACHE_SIZE, at most
// kBMCachePostings of them.
uint32_t BMCacheLimit(uint64_t postings);

class CBMEngine {
public:
    CBMEngine() = default;
    ~CBMEngine() { BMEngineExit(); }
    CBMEngine(const CBMEngine&) = delete;
    CBMEngine& operator=(const CBMEngine&) = delete;

    // Configuration of the full-text index; the first part of the object.
    CConfig m_Config;

    // Loads the index of indexDir with its configuration file configFile.
    // A failed step leaves what was loaded in place for BMEngineExit.
    bool BMEngineInit(const std::string& configFile, const std::string& indexDir);
    // Closes and frees what the load opened.
    void BMEngineExit();

    // Shard count: the first i for which term-to-document file i or
    // document-to-term file i is not a file, told by folder, a listing of
    // the shards' folder.
    int GetDocNum(const qz::FolderFiles& folder) const;
    // Opens the four files of every shard (the term-to-document and
    // document-to-term files are mapped when first read in place); false at
    // the first that does not open. opened, when given, gets each opened
    // file's identity by its path, for the check of the index's files.
    bool OpenDoc(OpenedFiles* opened = nullptr);
    bool CloseDoc();
    // Maps the term frequency file and the posting list file where the index
    // has them (folder, a listing of the index's folder, tells); false when
    // one is damaged.
    bool OpenTermFreqs(const qz::FolderFiles& folder);
    // Reads the ".pid" files into the primary-index map; shards without one
    // are skipped. Always true.
    bool PidIdxInit();
    // The primary-index map, read by the first call.
    const std::map<std::string, int64_t>& PidIdx();
    // Loads the name transducer ("%s.BYTE" of the "Data" path).
    bool DocInfoInit();

    // The term of that name, null when the index has none (or no term
    // table is loaded). Safe on several threads at once; a term's node stays
    // in place until BMEngineExit.
    const bm::CHashNodeBM* FindTerm(std::string_view name);
    std::string No2Word(int32_t number) const {
        return m_DirectoryTerms.loaded() ? m_DirectoryTerms.Word(number) : m_WordList.No2Word(number);
    }
    float No2Idf(int32_t number) const {
        return m_DirectoryTerms.loaded() ? m_DirectoryTerms.Idf(number) : m_WordList.No2Idf(number);
    }

    // The term's postings (10-byte entries), read once and cached; null when
    // no term table is loaded.
    BMRecordBuffer GetTerm2DocBuffer(const bm::CHashNodeBM& node);
    // Entry j of the term's postings (GetTerm2DocBuffer) into *out; false
    // when the term has no entry j.
    bool DecodeHashNode(const bm::CHashNodeBM& node, size_t j, bm::Posting* out);
    // The term's postings with what their field records give a ranked
    // search (an empty record where one cannot be read), read once and
    // cached with the postings; null when GetTerm2DocBuffer gives none.
    BMTermScoresPtr GetTermScores(const bm::CHashNodeBM& node);
    // For a ranked page that reads a term in place: the term's scored
    // postings when the cache holds them, with its posting buffer into
    // *postings; else null, and *repeated tells whether the term was searched
    // since the cache was emptied. Its first search reads it in place and
    // keeps nothing; a later one keeps what it reads (KeepReadTerm, or
    // GetTermScores where it does not read the term whole), so that a term
    // asked for again is read from memory in fixed-width entries.
    BMTermScoresPtr CachedTermScores(const bm::CHashNodeBM& node, BMRecordBuffer* postings, bool* repeated);
    // Puts in the cache a term's postings and their scores as a ranked page
    // read them whole from the term's list; where the cache holds the term's
    // postings already, only the scores.
    void KeepReadTerm(const bm::CHashNodeBM& node, BMRecordBuffer postings, BMTermScoresPtr scores);
    // The term's entries in the term frequency file (TermFreqFile::Decode),
    // in the order of its postings; null when the index has no such file or
    // the file does not hold the term's postings.
    const unsigned char* TermFreqEntries(const bm::CHashNodeBM& node) const {
        return m_TermFreqs.Entries(node.termNumber, node.postingCount);
    }
    // A cursor on the term's list in the posting list file into *out, a
    // short list read into bytes when given (bm::PostingListFile::List);
    // false when the index has no such file or the file no list for the term.
    bool PostingList(const bm::CHashNodeBM& node, bm::PostingListCursor* out,
                     std::vector<unsigned char>* bytes = nullptr) const {
        return m_PostingLists.List(node.termNumber, node.postingCount, out, bytes);
    }
    // The term's chunks in the mapped shards (bm::MappedChunks); false when
    // they do not give exactly the term's postings.
    bool PostingChunks(const bm::CHashNodeBM& node, std::vector<bm::PostingChunk>* out) const {
        return bm::MappedChunks(node, Mapped(m_Term2DocFiles), out);
    }
    // What the posting's field record gives of the term.
    bm::PostingFreq ReadPostingFreq(const bm::Posting& posting, uint32_t termNumber) const {
        return bm::ReadPostingFreq(Mapped(m_Doc2TermFiles), posting, termNumber);
    }
    // u32 count k, then k 5-byte entries; the record's field length goes to
    // *dl. Empty when the record cannot be read.
    BMRecord GetDoc2TermBuffer(uint32_t offset, uint8_t shard, uint32_t* dl) const;
    // Every "DocInfo" value (u32 length, bytes), then every field (i64, u32).
    // Empty when the record cannot be read or is longer than kDocInfoWorkBytes.
    std::string GetDocInfoBuffer(uint32_t offset, uint8_t shard) const;
    // Up to maxBytes of the field text at offset of the shard's ".ori" file;
    // empty when it cannot be read.
    std::string GetFieldText(uint8_t shard, int64_t offset, int64_t length, size_t maxBytes) const;

    // Empties the posting cache when its counter passed kBMRefreshThreshold,
    // noting it in "info/Log" when that can be written. Always true: a note
    // that cannot be written never fails a search.
    bool RefreshCache();
    // Frees every cached posting buffer; the posting counter becomes 0.
    void FreeCache();

    // N and the field counts; every term too for an index without the term
    // directory, else the terms looked up so far (FindTerm).
    std::unique_ptr<bm::CHashTableBM> m_pHashTable;
    CWordListBM m_WordList;  // empty with the term directory
    int m_nShardCount = 0;
    std::map<std::string, FSTIndex> m_FST;  // one entry, under the "Data" path

    // Bytes counted in the posting cache: 10 per posting, and
    // sizeof(BMScoredPosting) more per posting of a term GetTermScores read;
    // kSearchedTermBytes per term CachedTermScores noted.
    uint32_t m_nCacheNum = 0;
    // The cache's limit: room for every posting of the loaded index, at
    // least MAX_BM_CACHE_SIZE; and the counter above which RefreshCache
    // empties it.
    uint32_t m_nCacheLimit = MAX_BM_CACHE_SIZE;
    uint32_t m_nRefreshAt = kBMRefreshThreshold;

private:
    // The term table and the word list: mapped through the term directory
    // when the index has one (folder tells), else read whole.
    bool LoadTerms(const qz::FolderFiles& folder);
    void FreeCacheLocked();
    // The scored postings of a term from its list in the posting list file
    // into *out (complete set as the term's chunks give it); false when the
    // file has no list for the term or its list does not give the postings.
    bool ListedScores(const bm::CHashNodeBM& node, const std::vector<unsigned char>& postings,
                      BMTermScores* out) const;
    // Puts the scores in the cache beside their postings, unless a purge
    // since they were read dropped those; gives them back.
    BMTermScoresPtr KeepScores(const bm::CHashNodeBM& node, const BMRecordBuffer& postings,
                               const std::shared_ptr<BMTermScores>& scores);
    // Sizes the posting cache for the loaded term table.
    void SizeCache();

    struct CachedTerm {
        BMRecordBuffer postings;
        BMTermScoresPtr scores;  // null until a ranked search asks
    };
    std::mutex m_Lock;
    std::unordered_map<const bm::CHashNodeBM*, CachedTerm> m_CachedTerm2Doc;
    std::unordered_set<const bm::CHashNodeBM*> m_SearchedTerms;  // by CachedTermScores
    // The term-to-document and document-to-term shards, read in place; a
    // ranked page over the posting list file never reads them.
    const std::vector<qz::MappedFile>& Mapped(const qz::MappedOnUse& shards) const;
    qz::MappedOnUse m_Term2DocFiles;
    qz::MappedOnUse m_Doc2TermFiles;
    mutable std::once_flag m_MapFailureTold;
    std::vector<qz::PositionedFile> m_DocInfoFiles;
    std::vector<qz::PositionedFile> m_FieldTextFiles;
    bm::TermFreqFile m_TermFreqs;        // not loaded for an index built without it
    bm::PostingListFile m_PostingLists;  // nor this
    DirectoryTerms m_DirectoryTerms;     // not loaded for an index built without a term directory
    std::mutex m_TermLock;         // FindTerm's additions to m_pHashTable
    std::mutex m_PidIdxLock;
    bool m_bPidIdxRead = false;
    std::map<std::string, int64_t> m_PidIdx;
};

// The full-text engine; null unless one was created.
extern CBMEngine* g_pBMEngine;

}  // namespace qav
