// The best documents of a ranked query in one pass over its terms' postings
// and what the posting list file (or the term frequency file, or without
// either the terms' scored postings) gives of them, without a candidate list: the records are
// visited in descending field-record key, each scored as the candidate
// list's scoring scores it, a document's records summed in the order the
// merge of the candidate list sums them, and only the n best documents kept
// (or, for every document, only the documents rather than their records).
// The answers are those of the steps it stands for (collection, scoring,
// merge, ordering), to the last bit of every score, but that a page of the n
// best is never cut by the candidate capacity: it keeps n documents however
// many records its terms have. Where the terms' postings do not allow that
// (a term whose postings miss a record holding it or are out of order, a
// document whose records are not together) or a page of every document
// would pass the capacity, the search takes the steps instead.
#include <algorithm>
#include <bitset>

#include "common/platform/byte_codec.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// One term of the walk. Where the index has a posting list file with the
// term's list, the walk decodes it as it goes; else, where the index has a
// term frequency file and the term's chunks give exactly its postings, it
// reads both in place (nothing is copied for a first search either way);
// otherwise it reads the term's scored postings beside its posting buffer.
struct TermWalk {
    bm::PostingListCursor list;            // listed: the term's list
    bm::ListedPosting listedAt;            // and its posting next
    bool listed = false;
    std::vector<bm::PostingChunk> chunks;  // in place: the term's chunks
    const unsigned char* freqs = nullptr;  // and its term frequency entries
    const BMTermScores* scores = nullptr;  // else: scored postings
    const unsigned char* buffer = nullptr; // and the 10-byte postings
    uint32_t termNumber = 0;
    TermWeight weight{};
    std::bitset<256> allowed;
    bool allFields = false;
    std::ptrdiff_t next = -1;  // the highest posting not yet visited
    int64_t key = -1;          // its field-record key, -1 past the last
    size_t chunk = 0;          // in place: the chunk of posting next
    uint32_t inChunk = 0;      // and its place there

    // Places the walk on the term's last posting; false when its list is
    // damaged.
    bool Start(uint32_t postings) {
        next = static_cast<std::ptrdiff_t>(postings) - 1;
        if (listed && next >= 0 && !list.Next(&listedAt)) return false;
        if (!chunks.empty()) {
            chunk = chunks.size() - 1;
            inChunk = chunks[chunk].count - 1;
        }
        key = next >= 0 ? Key() : -1;
        return true;
    }
    bm::Posting Current() const {
        if (listed) return listedAt.AsPosting();
        return scores ? bm::DecodeDocOffset(buffer, static_cast<size_t>(next)) : chunks[chunk].At(inChunk);
    }
    int64_t Key() const {
        if (listed) return listedAt.fieldKey;
        if (scores) return scores->postings[static_cast<size_t>(next)].fieldKey;
        const unsigned char* entry = chunks[chunk].entries + size_t{inChunk} * bm::kChunkEntryBytes;
        return bm::DocKey(chunks[chunk].shard, qz::bytes::Load<uint32_t>(entry));
    }
    bm::PostingFreq Freq() const {
        if (listed) return listedAt.freq.readable ? listedAt.freq : g_pBMEngine->ReadPostingFreq(Current(), termNumber);
        const size_t j = static_cast<size_t>(next);
        if (scores) {
            const BMScoredPosting& scored = scores->postings[j];
            return {scored.readable, scored.dl, scored.tf};
        }
        const bm::PostingFreq freq = bm::TermFreqFile::Decode(freqs, j);
        return freq.readable ? freq : g_pBMEngine->ReadPostingFreq(Current(), termNumber);
    }
    // Steps down to the next posting; false when its key is not below the
    // last (postings out of order) or its list is damaged.
    bool Step() {
        --next;
        const int64_t last = key;
        if (next < 0) {
            key = -1;
            return true;
        }
        if (listed && !list.Next(&listedAt)) return false;
        if (!scores && !listed) {
            if (inChunk == 0) inChunk = chunks[--chunk].count;  // chunks hold postings
            --inChunk;
        }
        key = Key();
        return key < last;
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
    std::vector<BMRecordBuffer> buffers;
    std::vector<TermWalk> terms(items.size());
    // In the scoring order: the rarest term first.
    auto walk = terms.begin();
    for (auto item = items.rbegin(); item != items.rend(); ++item, ++walk) {
        const bm::CHashNodeBM& node = *item->node;
        walk->termNumber = node.termNumber;
        walk->weight = WeighTerm(table.m_nDocNum, node.df, item->qtf, sizes.BM_K2);
        walk->listed = g_pBMEngine->PostingList(node, &walk->list);
        if (!walk->listed) walk->freqs = g_pBMEngine->TermFreqEntries(node);
        // The walk needs every posting of the term that a record holding
        // it has; their order it checks as it goes.
        if (!walk->listed && (!walk->freqs || !g_pBMEngine->PostingChunks(node, &walk->chunks))) {
            BMTermScoresPtr scores = g_pBMEngine->GetTermScores(node);
            BMRecordBuffer postings = g_pBMEngine->GetTerm2DocBuffer(node);
            if (!scores || !scores->complete || !postings) return false;
            walk->scores = scores.get();
            walk->buffer = postings->data();
            held.push_back(std::move(scores));
            buffers.push_back(std::move(postings));
        }
        postingTotal += node.postingCount;
        if (!walk->Start(node.postingCount)) return false;
        const auto fields = m_Query.m_Fields.find(node.name);
        walk->allFields = fields != m_Query.m_Fields.end() && fields->second.size() == fieldCount;
        if (fields != m_Query.m_Fields.end())
            for (const int32_t field : fields->second)
                if (field >= 0 && static_cast<size_t>(field) < walk->allowed.size())
                    walk->allowed.set(static_cast<size_t>(field));
    }
    // A page of every document keeps one entry per document, as the
    // candidate list would: its capacity then cuts it as it cuts the list.
    // A page of the n best keeps n, whatever the terms' postings, and stays
    // exact.
    if (n < 0 && postingTotal > static_cast<uint64_t>(std::max(sizes.MaxAtomSearchRetSize, 0))) return false;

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
    // Read once: the walk's calls could otherwise change them, as the
    // compiler sees it, and it would reload them for every record.
    const float k1 = sizes.BM_K1;
    const float b = sizes.BM_B;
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
            freqs[t] = term.Freq();
            if (!freqs[t].readable) continue;
            const bm::Posting posting = term.Current();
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
            const float lengthPart = LengthPart(dl, avgdl, k1, b);
            float score = 0;
            for (size_t t = 0; t < terms.size(); ++t)
                if (freqs[t].tf != 0) score += Contribution(terms[t].weight, freqs[t].tf, lengthPart, k1);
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
