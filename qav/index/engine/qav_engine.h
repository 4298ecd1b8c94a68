// The structured engine: everything a query needs from a loaded index
// directory. One per process, reached through g_pCQAVEngine.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "qav/index/base/config.h"
#include "common/platform/file_handle.h"
#include "common/platform/mapped_file.h"
#include "qav/index/engine/load_offset.h"
#include "qav/index/engine/unit_key_samples.h"
#include "qav/index/engine/unit_table.h"
#include "qav/index/engine/org_info.h"
#include "qav/index/engine/sent_info.h"
#include "qav/index/format/data_file_words.h"
#include "qav/index/format/sentence_starts.h"
#include "qav/index/format/word_endings.h"
#include "qav/index/format/word_list.h"

namespace qav {

struct VerifiedFiles;

class CQAVEngine {
public:
    // Each data file whole, as 4-byte units (header and tail blocks
    // included), and its number of units; at most 255 files.
    std::vector<DataFileWords> m_corpus;
    std::vector<uint32_t> m_corpusLength;
    // The word list; shared so that a builder can lend its own list.
    std::shared_ptr<CWordList> m_pWordList;
    // Units by name; offset records are loaded into the nodes on first use.
    UnitTable m_unitTable;
    // Offset files, open for reading; at most 255.
    std::vector<qz::FileHandle> m_offsetFiles;
    // Each offset file mapped whole, or nothing where mapping it failed.
    // Units' records are views of them, so they go only with the unit table.
    std::vector<qz::MappedFile> m_offsetMaps;
    // Whether the system caches files read through mappings on huge page
    // boundaries in huge pieces, as the data files' load saw: the files the
    // engine keeps mapped are then left for the next start to map so.
    bool m_hugePiecesOnRead = false;
    // Changes whenever the offset files are (re)opened, so that threads
    // holding handles of their own know to reopen them.
    uint64_t m_offsetGeneration = 0;
    // Whether the index's record order mark, sound as the build listed it,
    // says every unit was sorted by this configuration's SortCompWordLen:
    // a unit where bisection finds no match then has none
    // (record_order_mark.h).
    bool m_recordsInQueryOrder = false;
    // Where every sentence begins, from the index's sentence identifiers
    // when they are sound as the build listed them; otherwise unknown, and
    // a sentence that ends with a clause separator is not told from the
    // next one.
    SentenceStarts m_sentenceStarts;
    CConfig m_config;
    COrgInfo m_orgInfo;
    CHashTableInfo m_sentInfo;
    // Offset records currently held by unit nodes, views and copies alike,
    // which FreeMem keeps to the configured budget: releasing a view frees
    // no memory but costs nothing to take again.
    std::atomic<int64_t> m_loadedRecords{0};
    // Queries started since the engine loaded.
    std::atomic<uint64_t> m_queriesStarted{0};
    // Limit ranges of sentence keys.
    std::vector<std::pair<int64_t, int64_t>> m_limits;
    // Beginnings of the records of the large units searched so far.
    UnitKeySampleCache m_keySamples;
    // The word list's longest word and words of one-byte characters by their
    // endings, made for the first query key that reads left contexts.
    WordEndingsOnUse m_wordEndings;

    size_t DataFileCount() const { return m_corpus.size(); }
    size_t OffsetFileCount() const { return m_offsetFiles.size(); }

    // Loads the index directory: configuration, data files, word list and
    // unit index (each required), then offset files, document table,
    // category table, cache, sentence and document information.
    bool QAVEngineInit(const std::string& configName, const std::string& indexDir);
    // Frees everything loaded; the object stays.
    void QAVEngineExit();
    // For a process about to end: does what QAVEngineExit does that outlasts
    // the process (mapped files whose closing drops their cached pages are
    // closed) and leaves the rest to the process's end. Only QAVEngineExit
    // or the process's end may follow.
    void LeaveForProcessEnd();
    // Data files prefix + "_%d.dat", 0 to 254 up to the first missing one.
    bool ShareDataInit(const std::string& prefix);
    void ShareDataExit();
    // Finds the places of no word of the data files in memory under the
    // loaded word list.
    void FindNoWords();
    // The sentence starts of the index's identifier file, when the check
    // before loading found it as the build listed it (verified).
    void LoadSentenceStarts(const std::string& indexDir, const VerifiedFiles& verified);
    // Called as each query starts: the second query of the engine finds the
    // places of no word of mapped data files, while others read on.
    void NoteQueryStart();
    // Opens and maps the configured offset files "_%d.dat", 0 to 254. No
    // unit may hold records of earlier mappings: it is called before any
    // unit's records are loaded.
    bool OffsetFileHandleInit();
    // Preloads the records of the configured cache units, kind by kind, up
    // to the first failure.
    bool Cache();
    // Preloads the children of every configured unit of one cache kind
    // ("|POS", "POS|", "<HZ", "HZ>", "$ML", "MR@"); false when a load fails
    // or the kind is none of these.
    bool LoadCache(const std::string& kind);

    // The count records of the width of unit kind `kind` at byte fileOffset
    // of offset file offsetFileNo, as a view of its mapping or else read into
    // a new buffer; adds count to m_loadedRecords. False (records empty) when
    // the file does not hold all their bytes.
    bool LoadOffset(int64_t fileOffset, int64_t count, LoadedRecords& records, int kind, int offsetFileNo);
};

// The engine; null when there is none.
extern CQAVEngine* g_pCQAVEngine;
// Stripe locks for loading and freeing a unit node's records.
extern std::mutex g_nodeLoadMutex[256];

// The stripe of g_nodeLoadMutex that guards a node.
inline std::mutex& NodeLoadMutex(const CHashNode* node) {
    return g_nodeLoadMutex[(reinterpret_cast<uintptr_t>(node) >> 5) & 0xFF];
}

// Sets the language of the engine's configuration (0 Chinese, 1 English)
// when there is an engine; call it while no query runs.
void SetEngineLanguageType(int language);

// Use counts of the first unit of that name and of its first children (at
// most "MaxAtomSearchRetSize" of them), one up or one down.
void InsertCurrentSearch(const std::string& name);
void EraseCurrentSearch(const std::string& name);

// Releases loaded offset records of units not in use, until none are loaded
// or more than "ToFreeMemCount" were released.
void FreeMem();

}  // namespace qav
