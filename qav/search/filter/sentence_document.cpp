/*
 * Finds the document of a sentence key. The sentence information is asked first, and only a
 * sentence without an entry there falls back to a search over the document keys of COrgInfo.
 */
#include "qav/search/filter/sentence_document.h"

#include "qav/index/engine/org_info.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/engine/sent_info.h"

namespace qav {

bool DocumentInTable(const COrgInfo& documents, uint64_t key, int64_t& doc) {
    const OrgKeys keys = documents.Keys();
    const int64_t count = static_cast<int64_t>(keys.size());
    if (count < 2) return false;
    // Entry p ends document p - 1, which starts at entry p - 1.
    const int64_t p = COrgInfo::RetNo(key, keys, 0, count - 1, true);
    if (p < 1 || p >= count) return false;
    const size_t end = static_cast<size_t>(p);
    // Whatever index RetNo returns, a key is accepted only inside [keys[p-1], keys[p]). For
    // example, keys 0, 10, 25 and key 12 pass only with p 2, giving document 1.
    if (key < keys[end - 1] || key >= keys[end]) return false;
    doc = p - 1;
    return true;
}

bool DocumentOfSentence(const CHashTableInfo& sentences, const COrgInfo* documents, uint64_t key,
                        int64_t& doc) {
    uint32_t recorded = 0, tag = 0;
    if (sentences.GetSentInfo(key, recorded, tag)) {
        doc = recorded;
        return true;
    }
    return documents && DocumentInTable(*documents, key, doc);
}

bool DocumentOfSentence(const CQAVEngine& engine, uint64_t key, int64_t& doc) {
    return DocumentOfSentence(engine.m_sentInfo, &engine.m_orgInfo, key, doc);
}

}  // namespace qav
