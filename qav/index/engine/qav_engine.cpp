#include "qav/index/engine/qav_engine.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "qav/index/base/cat_table.h"
#include "qav/index/engine/index_check.h"
#include "qav/index/format/data_file.h"
#include "qav/index/format/index_files.h"
#include "qav/index/format/record_order_mark.h"
#include "qav/index/format/word_list.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/engine/unit_table.h"
#include "common/platform/parallel_for.h"
#include "common/platform/zq_files.h"
#include "qav/index/engine/load_offset.h"

namespace qav {

CQAVEngine* g_pCQAVEngine = nullptr;
std::mutex g_nodeLoadMutex[256];

bool CQAVEngine::ShareDataInit(const std::string& prefix) {
    // The word list loads after the data files, but its count, read ahead,
    // lets a file read into memory be searched for places of no word as it
    // is read; FindNoWords searches anew a file whose guess proves wrong.
    return LoadDataFiles(prefix, m_corpus, m_corpusLength, WordListFileCount(m_config.m_FileInfo.WordList),
                         &m_hugePiecesOnRead);
}

void CQAVEngine::ShareDataExit() {
    m_corpus.clear();
    m_corpusLength.clear();
    m_queriesStarted = 0;
}

namespace {

uint32_t LoadedWordCount(const CQAVEngine& engine) {
    return engine.m_pWordList ? engine.m_pWordList->IdCount() : 0;
}

}  // namespace

void CQAVEngine::FindNoWords() {
    for (size_t i = 0; i < m_corpus.size(); ++i)
        if (!m_corpus[i].Mapped()) m_corpus[i].FindNoWords(m_corpusLength[i], LoadedWordCount(*this));
}

void CQAVEngine::LoadSentenceStarts(const std::string& indexDir, const VerifiedFiles& verified) {
    m_sentenceStarts.Clear();
    if (verified.sound.count(kCorpusIdName) == 0) {
        QavLogOnly("Warning: %s lists no sound %s: a sentence that ends with a clause separator is not told from "
                   "the next (rebuild the index)\n",
                   indexDir.c_str(), kCorpusIdName);
        return;
    }
    m_sentenceStarts.LoadWhenAsked(JoinPath(indexDir, kCorpusIdName), m_corpusLength);
}

void CQAVEngine::NoteQueryStart() {
    // Finding them reads every page of a mapped file, which one query
    // alone rarely does; queries ask the words meanwhile.
    if (m_queriesStarted.fetch_add(1, std::memory_order_relaxed) != 1) return;
    const int workers = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    qz::ParallelFor(m_corpus.size(), workers, [&](size_t i) {
        if (m_corpus[i].Mapped()) m_corpus[i].FindNoWords(m_corpusLength[i], LoadedWordCount(*this));
    });
}

bool CQAVEngine::OffsetFileHandleInit() {
    m_offsetFiles.clear();
    m_offsetMaps.clear();
    m_offsetGeneration = NextOffsetFileGeneration();
    const std::string& prefix = m_config.m_FileInfo.Offset;
    const int count = CountNumberedFiles(prefix);
    if (count == 0) return false;
    for (int i = 0; i < count; ++i) {
        qz::FileHandle file(fopen(DatFilePath(prefix, i).c_str(), "rb"));
        if (!file) {
            m_offsetFiles.clear();
            m_offsetMaps.clear();
            return false;
        }
        // A file that cannot be mapped is read from its handle instead. A
        // query reads a few records here and there in it: on huge page
        // boundaries each place costs one fault for 2 MB where the system
        // caches the file in huge pieces.
        qz::MappedFile mapped;
        if (mapped.OpenDescriptor(fileno(file.get()), true) && m_hugePiecesOnRead)
            mapped.LeaveInHugePiecesOnClose(DatFilePath(prefix, i));
        m_offsetMaps.push_back(std::move(mapped));
        m_offsetFiles.push_back(std::move(file));
    }
    return true;
}

bool CQAVEngine::Cache() {
    if (m_offsetFiles.empty() || !m_unitTable.loaded()) return false;
    for (const char* kind : {"|POS", "POS|", "<HZ", "HZ>", "$ML", "MR@"})
        if (!LoadCache(kind)) return false;
    return true;
}

bool CQAVEngine::QAVEngineInit(const std::string& configName, const std::string& indexDir) {
    const clock_t start = clock();
    const std::string configPath = indexDir + "/" + configName;
    QavLog("QAV engine loading [%s] ...\n", indexDir.c_str());
    fflush(stdout);

    // Samples of another index's units would be compared with this one's,
    // and another word list's endings read.
    m_keySamples.Clear();
    m_wordEndings.Forget();
    if (!ReadIndexConfig(m_config, configPath, indexDir)) return false;
    VerifiedFiles verified;
    if (!VerifyIndexFiles(m_config, indexDir, &verified)) return false;
    // This index's comparison width, not whatever an earlier index left.
    g_nSortCompWordLen = m_config.m_SizeInfo.SortCompWordLen;
    m_recordsInQueryOrder = verified.sound.count(kRecordOrderMarkName) != 0 &&
                            ReadRecordOrderMark(indexDir) == m_config.m_SizeInfo.SortCompWordLen;
    const CFileInfo& files = m_config.m_FileInfo;
    if (!ShareDataInit(files.Data)) return false;
    m_pWordList = std::make_shared<CWordList>();
    const WordPlacesSource places = WordPlacesSourceOf(m_config, indexDir, verified);
    if (!m_pWordList->WordListInitEx(files.WordList, places.path, places.word_list)) return false;
    FindNoWords();
    LoadSentenceStarts(indexDir, verified);
    UnitTableSource units = UnitTableSourceOf(m_config, indexDir, verified);
    units.leave_in_huge_pieces = m_hugePiecesOnRead;
    if (!m_unitTable.Load(units)) return false;
    OffsetFileHandleInit();
    // A missing document table is allowed; a damaged one is not served.
    if (!m_orgInfo.OrgInfoInit(files.OrgDat) && zq_isfile(files.OrgDat.c_str())) return false;
    CatTableInit(files.CatTable);
    Cache();
    if (m_orgInfo.EntryCount() > 0) m_sentInfo.ReserveDocuments(static_cast<size_t>(m_orgInfo.EntryCount() - 1));
    m_sentInfo.HashTableInfoInit(m_config);
    m_config.m_Language = GetEngineLanguageType(indexDir);
    if (!CheckLoadedIndex(*this, verified.deep_checks)) return false;

    QavLog("QAV engine ready. (%.2fs)\n", static_cast<double>(clock() - start) / CLOCKS_PER_SEC);
    return true;
}

void CQAVEngine::QAVEngineExit() {
    ShareDataExit();
    m_offsetFiles.clear();
    m_wordEndings.Forget();  // with the list they were made from
    m_pWordList.reset();
    m_keySamples.Clear();  // before the nodes it is keyed by
    m_unitTable.Clear();
    m_offsetMaps.clear();  // after the units that viewed them
    m_loadedRecords = 0;
    m_recordsInQueryOrder = false;
    m_sentenceStarts.Clear();
    m_orgInfo.OrgInfoExit();
    m_sentInfo.HashTableInfoExit();
    m_limits.clear();
}

void CQAVEngine::LeaveForProcessEnd() {
    for (qz::MappedFile& mapped : m_offsetMaps) mapped.CloseWhereItDropsCachedPages();
    m_unitTable.CloseWhereItDropsCachedPages();
}

void SetEngineLanguageType(int language) {
    if (g_pCQAVEngine) g_pCQAVEngine->m_config.m_Language = language;
}

}  // namespace qav
