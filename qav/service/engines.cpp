#include "qav/service/engines.h"

#include <memory>

#include "qav/fulltext/engine/bm_engine.h"
#include "qav/index/base/config.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/search/merge/sentence_records.h"
#include "qav/search/merge/tag_places.h"

namespace qav {

namespace {

// Whether a leak checker looks at the process's end: it cannot tell memory
// left to that end from memory lost (an engine's nodes, which point into its
// heap blocks, lie on mappings it does not scan), so the engine is freed.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLeaksChecked = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLeaksChecked = true;
#else
constexpr bool kLeaksChecked = false;
#endif
#else
constexpr bool kLeaksChecked = false;
#endif

constexpr int kFullTextIndexKind = 2;  // GetEngineType of "Engine=BM"

void DropStructuredEngine() {
    if (!g_pCQAVEngine) return;
    g_pCQAVEngine->QAVEngineExit();
    delete g_pCQAVEngine;
    g_pCQAVEngine = nullptr;
}

void DropFullTextEngine() {
    if (!g_pBMEngine) return;
    g_pBMEngine->BMEngineExit();
    delete g_pBMEngine;
    g_pBMEngine = nullptr;
}

// Frees the engines of both kinds: an engine left by an earlier start (failed
// or not, of either kind) must not carry its lists and tables into the next.
void DropEngines() {
    DropKeptTagPlaces();
    DropKeptSentenceRecords();
    DropStructuredEngine();
    DropFullTextEngine();
}

bool StartFullTextEngine(const std::string& configName, const std::string& indexDir) {
    // The configuration reader takes the full-text keys only under this kind.
    g_nEngineType = kEngineFullText;
    auto engine = std::make_unique<CBMEngine>();
    if (!engine->BMEngineInit(configName, indexDir)) {
        QavLog("Error: cannot load the full-text index in %s\n", indexDir.c_str());
        return false;
    }
    g_pBMEngine = engine.release();
    return true;
}

}  // namespace

bool GlobalInit(const std::string& configName, const std::string& indexDir) {
    DropEngines();
    if (GetEngineType(indexDir) == kFullTextIndexKind) return StartFullTextEngine(configName, indexDir);
    const int64_t corpusSize = GetCorpusSize(indexDir);
    if (corpusSize > kMaxCorpusBytes) {
        QavLog("Error: corpus size (%lld bytes) exceeds limit (%lld bytes)\n", static_cast<long long>(corpusSize),
               static_cast<long long>(kMaxCorpusBytes));
        return false;
    }
    g_pCQAVEngine = new CQAVEngine();
    g_nEngineType = kEngineStructured;
    return g_pCQAVEngine->QAVEngineInit(configName, indexDir);
}

void GlobalExitBeforeProcessEnd() {
    if (g_nEngineType != kEngineStructured || !g_pCQAVEngine || kLeaksChecked) {
        GlobalExit();
        return;
    }
    g_pCQAVEngine->LeaveForProcessEnd();
}

void GlobalExit() {
    // The places and filings kept for the joins belong to the index going away.
    DropKeptTagPlaces();
    DropKeptSentenceRecords();
    if (g_nEngineType == kEngineStructured) DropStructuredEngine();
    if (g_nEngineType == kEngineFullText) DropFullTextEngine();
}

}  // namespace qav
