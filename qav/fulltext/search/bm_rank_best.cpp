// The best documents of a ranked query in one pass over its terms' postings
// and what the term frequency file (or, without it, the terms' scored
// postings) gives of them, without a candidate list: the records are
// visited in descending field-record key, each scored as the candidate
// list's scoring scores it, a document's records summed in the order the
// merge of the candidate list sums them, and only the n best documents kept
// (or, for every document, only the documents rather than their records).
// The answers are those of the steps it stands for (collection, scoring,
// merge, ordering), to the last bit of every score; where the terms'
// postings do not allow that (a term whose postings miss a record holding it
// or are out of order, a document whose records are not together, a
// collection that the candidate capacity would cut) the search takes the
// steps instead.
#include <algorithm>
#include <bitset>

#include "common/platform/byte_codec.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// One term of the walk, read from the term frequency file beside its
// postings where the index has one (nothing is copied for a first search),
// else from its scored postings.
struct TermWalk {
    const BMTermScores* scores;     // null: read freqs
    const unsigned char* postings;  // the term's 10-byte postings
    const unsigned char* freqs;
    uint32_t termNumber;
    TermWeight weight;
    std::bitset<256> allowed;
    bool allFields;
    std::ptrdiff_t next;  // the highest posting not yet visited
    int64_t key;          // its field-record key, -1 past the last

    int64_t KeyAt(size_t j) const {
        if (scores) return scores->postings[j].fieldKey;
        const unsigned char* entry = postings + j * bm::kPostingEntryBytes;
        return bm::DocKey(entry[0], qz::bytes::Load<uint32_t>(entry + 1));
    }
    bm::PostingFreq FreqAt(size_t j) const {
        if (scores) {
            const BMScoredPosting& scored = scores->postings[j];
            return {scored.readable, scored.dl, scored.tf};
        }
        const bm::PostingFreq freq = bm::TermFreqFile::Decode(freqs, j);
        return freq.readable ? freq : g_pBMEngine->ReadPostingFreq(bm::DecodeDocOffset(postings, j), termNumber);
    }
    // Steps down to the next posting; false when its key is not below the
    // last (postings out of order).
    bool Step() {
        --next;
        const int64_t last = key;
        key = next >= 0 ? KeyAt(static_cast<size_t>(next)) : -1;
        return next < 0 || key < last;
    }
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
        if (!item->postings) return false;
        const bm::CHashNodeBM& node = *item->node;
        TermWalk walk{nullptr, item->postings->data(), g_pBMEngine->TermFreqEntries(node), node.termNumber,
                      WeighTerm(table.m_nDocNum, node.df, item->qtf, sizes.BM_K2), {}, false,
                      static_cast<std::ptrdiff_t>(node.postingCount) - 1, -1};
        // The walk needs every posting of the term that a record holding
        // it has; their order it checks as it goes.
        if (!walk.freqs || !g_pBMEngine->ChunksHoldEveryPosting(node)) {
            BMTermScoresPtr scores = g_pBMEngine->GetTermScores(node);
            if (!scores || !scores->complete) return false;
            walk.scores = scores.get();
            held.push_back(std::move(scores));
        }
        postingTotal += node.postingCount;
        if (walk.next >= 0) walk.key = walk.KeyAt(static_cast<size_t>(walk.next));
        const auto fields = m_Query.m_Fields.find(node.name);
        walk.allFields = fields != m_Query.m_Fields.end() && fields->second.size() == fieldCount;
        if (fields != m_Query.m_Fields.end())
            for (const int32_t field : fields->second)
                if (field >= 0 && static_cast<size_t>(field) < walk.allowed.size())
                    walk.allowed.set(static_cast<size_t>(field));
        terms.push_back(walk);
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
    std::vector<bm::PostingFreq> freqs(terms.size());  // what each term's posting on the record gives
    BMTimeCheck time(m_Deadline);
    for (;;) {
        if (time.Step()) return true;
        int64_t key = -1;
        for (const TermWalk& term : terms) key = std::max(key, term.key);
        if (key < 0) break;
        // The record's candidate: the first posting on it, in the scoring
        // order, that is in an allowed field and whose record was read; and
        // what each term's posting on it gives.
        bool found = false;
        bm::Posting candidate;
        uint32_t dl = 0;
        for (size_t t = 0; t < terms.size(); ++t) {
            const TermWalk& term = terms[t];
            freqs[t] = bm::PostingFreq();
            if (term.key != key) continue;
            const size_t j = static_cast<size_t>(term.next);
            freqs[t] = term.FreqAt(j);
            if (!freqs[t].readable) continue;
            const bm::Posting posting = bm::DecodeDocOffset(term.postings, j);
            if (!term.allFields && !term.allowed[posting.field]) continue;
            ++collected;
            if (!found) {
                found = true;
                candidate = posting;
                dl = freqs[t].dl;
            }
        }
        if (found) {
            ++records;
            if (candidate.field != lastField) {
                lastField = candidate.field;
                const auto average = table.m_FieldAvgLen.find(candidate.field);
                avgdl = average == table.m_FieldAvgLen.end() ? 0 : average->second;
            }
            const float lengthPart = LengthPart(dl, avgdl, sizes.BM_K1, sizes.BM_B);
            float score = 0;
            for (size_t t = 0; t < terms.size(); ++t)
                if (freqs[t].tf != 0) score += Contribution(terms[t].weight, freqs[t].tf, lengthPart, sizes.BM_K1);
            const int64_t docKey = bm::DocKey(candidate.shard, candidate.docOffset);
            if (docKey == doc.docKey) {
                doc.score += score;
            } else {
                // A document's records must come together for its sum to be
                // the merge's.
                if (doc.docKey >= 0 && docKey > doc.docKey) return false;
                offer(doc);
                doc = {score, docKey, key, candidate.field};
            }
        }
        for (TermWalk& term : terms)
            if (term.key == key && !term.Step()) return false;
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
