// The best documents of a ranked query in one pass over its terms' scored
// postings, without a candidate list: the records are visited in descending
// field-record key, each scored as the candidate list's scoring scores it,
// a document's records summed in the order the merge of the candidate list
// sums them, and only the n best documents kept (or, for every document,
// only the documents rather than their records). The answers are those of
// the steps it stands for (collection, scoring, merge, ordering), to the
// last bit of every score; where the terms' postings do not allow that (a
// term whose postings miss a record holding it or are out of order, a
// document whose records are not together, a collection that the candidate
// capacity would cut) the search takes the steps instead.
#include <algorithm>
#include <bitset>

#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

struct TermWalk {
    const BMTermScores* scores;
    const unsigned char* postings;  // the term's 10-byte postings, for their fields
    TermWeight weight;
    std::bitset<256> allowed;
    bool allFields;
    std::ptrdiff_t next;  // the highest posting not yet visited
};

// A document of the walk: its score so far and the key and field of its
// first (highest) candidate record, which the result slot keeps.
struct WalkedDoc {
    float score = 0;
    int64_t docKey = -1;
    int64_t fieldKey = 0;
    int32_t field = 0;
};

// Larger score first, then larger document key: the order of the ranked
// search's answer.
bool Better(const WalkedDoc& a, const WalkedDoc& b) {
    return a.score > b.score || (a.score == b.score && a.docKey > b.docKey);
}

}  // namespace

bool CBMSearch::RankBest(int32_t n) {
    const std::vector<CBMQuery::Item>& items = m_Query.m_Items;
    const CSizeInfo& sizes = g_pBMEngine->m_Config.m_SizeInfo;
    const bm::CHashTableBM& table = *g_pBMEngine->m_pHashTable;
    const size_t fieldCount = g_pBMEngine->m_Config.m_Field.size();
    uint64_t postingTotal = 0;
    std::vector<BMTermScoresPtr> held;
    std::vector<TermWalk> terms;
    // In the scoring order: the rarest term first.
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
        BMTermScoresPtr scores = item->postings ? g_pBMEngine->GetTermScores(*item->node) : nullptr;
        if (!scores || !scores->complete) return false;
        postingTotal += scores->postings.size();
        TermWalk walk{scores.get(), item->postings->data(),
                      WeighTerm(table.m_nDocNum, item->node->df, item->qtf, sizes.BM_K2), {}, false,
                      static_cast<std::ptrdiff_t>(scores->postings.size()) - 1};
        const auto fields = m_Query.m_Fields.find(item->node->name);
        walk.allFields = fields != m_Query.m_Fields.end() && fields->second.size() == fieldCount;
        if (fields != m_Query.m_Fields.end())
            for (const int32_t field : fields->second)
                if (field >= 0 && static_cast<size_t>(field) < walk.allowed.size())
                    walk.allowed.set(static_cast<size_t>(field));
        terms.push_back(walk);
        held.push_back(std::move(scores));
    }
    if (postingTotal > static_cast<uint64_t>(std::max(sizes.MaxAtomSearchRetSize, 0))) return false;

    // With n = -1 every document that passes the base filter, else a heap
    // of the n best, the worst on top.
    std::vector<WalkedDoc> best;
    if (n > 0) best.reserve(static_cast<size_t>(n) + 1);
    const auto offer = [&](const WalkedDoc& doc) {
        if (doc.docKey < 0 || (n > 0 && best.size() == static_cast<size_t>(n) && !Better(doc, best.front()))) return;
        bm::Posting record;
        record.shard = static_cast<uint8_t>(static_cast<uint64_t>(doc.docKey) >> 32);
        record.docOffset = static_cast<uint32_t>(doc.docKey);
        if (!IsSetBaseOk(record)) return;
        best.push_back(doc);
        if (n < 0) return;
        std::push_heap(best.begin(), best.end(), Better);
        if (best.size() > static_cast<size_t>(n)) {
            std::pop_heap(best.begin(), best.end(), Better);
            best.pop_back();
        }
    };

    size_t collected = 0;
    size_t records = 0;
    WalkedDoc doc;
    int32_t lastField = -1;
    uint32_t avgdl = 0;
    BMTimeCheck time(m_Deadline);
    for (;;) {
        if (time.Step()) return true;
        int64_t key = -1;
        for (const TermWalk& term : terms)
            if (term.next >= 0) key = std::max(key, term.scores->postings[static_cast<size_t>(term.next)].fieldKey);
        if (key < 0) break;
        // The record's candidate: the first posting on it, in the scoring
        // order, that is in an allowed field and whose record was read.
        const BMScoredPosting* candidate = nullptr;
        bm::Posting candidatePosting;
        for (const TermWalk& term : terms) {
            if (term.next < 0) continue;
            const size_t j = static_cast<size_t>(term.next);
            const BMScoredPosting& scored = term.scores->postings[j];
            if (scored.fieldKey != key || !scored.readable) continue;
            const bm::Posting posting = bm::DecodeDocOffset(term.postings, j);
            if (!term.allFields && !term.allowed[posting.field]) continue;
            ++collected;
            if (!candidate) {
                candidate = &scored;
                candidatePosting = posting;
            }
        }
        if (candidate) {
            ++records;
            if (candidatePosting.field != lastField) {
                lastField = candidatePosting.field;
                const auto average = table.m_FieldAvgLen.find(candidatePosting.field);
                avgdl = average == table.m_FieldAvgLen.end() ? 0 : average->second;
            }
            const float lengthPart = LengthPart(candidate->dl, avgdl, sizes.BM_K1, sizes.BM_B);
            float score = 0;
            for (const TermWalk& term : terms) {
                if (term.next < 0) continue;
                const BMScoredPosting& scored = term.scores->postings[static_cast<size_t>(term.next)];
                if (scored.fieldKey == key && scored.tf != 0)
                    score += Contribution(term.weight, scored.tf, lengthPart, sizes.BM_K1);
            }
            const int64_t docKey = bm::DocKey(candidatePosting.shard, candidatePosting.docOffset);
            if (docKey == doc.docKey) {
                doc.score += score;
            } else {
                // A document's records must come together for its sum to be
                // the merge's.
                if (doc.docKey >= 0 && docKey > doc.docKey) return false;
                offer(doc);
                doc = {score, docKey, key, candidatePosting.field};
            }
        }
        for (TermWalk& term : terms)
            if (term.next >= 0 && term.scores->postings[static_cast<size_t>(term.next)].fieldKey == key) --term.next;
    }
    offer(doc);
    QavLog("pBMDoc->m_nBMCandidateDocNum: %zu\n", collected);
    QavLog("pBMDoc->m_nBMCandidateDocNum: %zu\n", records);

    std::sort(best.begin(), best.end(), Better);
    std::vector<CBMOneDoc>& merged = m_BMDoc.m_Merged;
    merged.reserve(best.size());
    for (const WalkedDoc& kept : best) {
        CBMOneDoc entry;
        entry.score = kept.score;
        entry.docKey = kept.docKey;
        entry.fieldKey = kept.fieldKey;
        entry.field = kept.field;
        merged.push_back(entry);
    }
    return true;
}

}  // namespace qav
