#include "qav/search/atom/engine_views.h"

#include <memory>
#include <string>
#include <vector>

#include "qav/index/engine/qav_engine.h"

namespace qav {

namespace {

// The word numbers of the engine's clause separators. Each search's context
// takes them, and a search of an engine that has been idle waited for every
// step of a bisection of the word list's texts to find each; the thread
// keeps them for its next search of the same list and separators. The list
// is held weakly: a list loaded later is another owner even where it lies
// at the old one's address.
const std::vector<uint32_t>& ClauseEndIds(const CQAVEngine& engine) {
    struct Kept {
        std::weak_ptr<CWordList> list;
        StrSet separators;
        std::vector<uint32_t> ids;
    };
    thread_local Kept kept;
    const std::shared_ptr<CWordList>& list = engine.m_pWordList;
    const StrSet& separators = engine.m_config.m_ClauseSeperator;
    const bool sameList = !kept.list.expired() && !kept.list.owner_before(list) && !list.owner_before(kept.list);
    if (sameList && kept.separators == separators) return kept.ids;
    kept = Kept{list, separators, {}};
    for (const std::string& separator : separators) {
        const int32_t id = list->Word2No(separator);
        if (id >= 0) kept.ids.push_back(static_cast<uint32_t>(id));
    }
    return kept.ids;
}

}  // namespace

RecordCompareContext MakeRecordCompareContext(const CQAVEngine& engine) {
    RecordCompareContext ctx;
    // Made for every query: growing the list file by file cost it a
    // reallocation per doubling.
    ctx.files.reserve(engine.m_corpus.size());
    for (size_t i = 0; i < engine.m_corpus.size(); ++i) {
        // The places of no word first: they hold for whichever words follow.
        const NoWordRuns* noWords = engine.m_corpus[i].NoWords();
        ctx.files.push_back({engine.m_corpus[i].get(), engine.m_corpusLength[i], noWords});
    }
    ctx.wordList = engine.m_pWordList.get();
    ctx.wordEndings = &engine.m_wordEndings;
    ctx.language = engine.m_config.m_Language;
    ctx.sortCompWordLen = engine.m_config.m_SizeInfo.SortCompWordLen;
    ctx.sentenceEnds.assign(engine.m_config.m_SentenceSeperator.begin(), engine.m_config.m_SentenceSeperator.end());
    if (ctx.wordList) ctx.clauseEndIds = ClauseEndIds(engine);
    if (engine.m_sentenceStarts.Listed()) ctx.sentenceStarts = &engine.m_sentenceStarts;
    ctx.recordsInQueryOrder = engine.m_recordsInQueryOrder;
    return ctx;
}

AtomQueryEnv MakeAtomQueryEnv(const CQAVEngine* engine) {
    if (!engine) return {};
    return {&engine->m_unitTable, engine->m_pWordList.get(), engine->m_config.m_Language};
}

}  // namespace qav
