#include "qav/search/atom/engine_views.h"

#include "qav/index/engine/qav_engine.h"

namespace qav {

RecordCompareContext MakeRecordCompareContext(const CQAVEngine& engine) {
    RecordCompareContext ctx;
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
    if (ctx.wordList) {
        for (const std::string& separator : engine.m_config.m_ClauseSeperator) {
            const int32_t id = ctx.wordList->Word2No(separator);
            if (id >= 0) ctx.clauseEndIds.push_back(static_cast<uint32_t>(id));
        }
    }
    if (engine.m_sentenceStarts.Listed()) ctx.sentenceStarts = &engine.m_sentenceStarts;
    ctx.recordsInQueryOrder = engine.m_recordsInQueryOrder;
    return ctx;
}

AtomQueryEnv MakeAtomQueryEnv(const CQAVEngine* engine) {
    if (!engine) return {};
    return {&engine->m_unitTable, engine->m_pWordList.get(), engine->m_config.m_Language};
}

}  // namespace qav
