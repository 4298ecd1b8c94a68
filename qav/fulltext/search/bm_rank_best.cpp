// The best documents of a ranked query in one pass over its terms' postings
// and what the posting list file (or the term frequency file, or without
// either, and for a term searched before, the terms' scored postings) gives
// of them, without a candidate list: the records are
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
#include <array>
#include <bitset>
#include <memory>
#include <vector>

#include "common/platform/byte_codec.h"
#include "qav/fulltext/search/bm_score_order.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// What a term of the walk scores with, whichever postings it reads.
struct TermScope {
    uint32_t termNumber = 0;
    TermWeight weight{};
    std::bitset<256> allowed;
    bool allFields = false;
    int64_t key = -1;  // the field-record key of its posting next, -1 past the last
};

// A term whose list the posting list file holds, decoded as the walk goes.
// Written for that list alone, with no branch on another kind of postings:
// a frequent term's first search spends most of its time here.
struct ListedWalk : TermScope {
    bm::PostingListCursor list;
    std::vector<unsigned char> bytes;  // a short list, which the cursor reads
    bm::ListedPosting at;  // its posting next

    // Places the walk on the term's last posting; false when its list is
    // damaged.
    bool Start() {
        key = list.Next(&at) ? at.fieldKey : -1;
        return !list.damaged();
    }
    bm::PostingFreq Freq() const {
        return at.freq.readable ? at.freq : g_pBMEngine->ReadPostingFreq(at.AsPosting(), termNumber);
    }
    uint8_t Field() const { return at.field; }
    uint32_t DocOffset() const { return at.docOffset; }
    // Steps down to the next posting; false when its key is not below the
    // last (postings out of order) or its list is damaged.
    bool Step() {
        const int64_t last = key;
        if (!list.Next(&at)) {
            key = -1;
            return !list.damaged();
        }
        key = at.fieldKey;
        return key < last;
    }
};

// A listed term of a walk that keeps a term searched before but not cached:
// that term's walk also keeps what it reads, the term's postings and their
// scores, each at the place of the posting in the term's buffer (the walk
// goes from the last to the first), so that the cache gets them without a
// read of its own; the other terms' walks keep nothing.
struct KeepingListedWalk : ListedWalk {
    // Takes over a walk whose cursor is set: a moved vector keeps its bytes
    // where they were, and the cursor reads them there.
    explicit KeepingListedWalk(ListedWalk&& walk) : ListedWalk(std::move(walk)) {}

    std::shared_ptr<std::vector<unsigned char>> postings;  // null: keeps nothing
    std::shared_ptr<BMTermScores> scores;
    size_t next = 0;  // the place of the posting kept next, plus one

    // Sizes what it keeps to the term's postings, then Start.
    bool Start(uint32_t count) {
        if (postings) {
            postings->resize(size_t{count} * bm::kPostingEntryBytes);
            scores->postings.resize(count);
            next = count;
        }
        return ListedWalk::Start();
    }
    bool Step() {
        if (postings && key >= 0) Keep();
        return ListedWalk::Step();
    }
    // Every posting was kept: the walk went past the last.
    bool KeptWhole() const { return postings && next == 0; }

private:
    // The cursor gives no more postings than the count Start was given.
    void Keep() {
        --next;
        bm::EncodeDocOffset(postings->data(), next, at.AsPosting());
        const bm::PostingFreq freq = Freq();
        scores->postings[next] = {at.fieldKey, freq.dl, static_cast<uint16_t>(freq.tf), freq.readable};
    }
};

// A term without a list. Where the index has a term frequency file and the
// term's chunks give exactly its postings, the walk reads both in place
// (nothing is copied for a first search); otherwise it reads the term's
// scored postings beside its posting buffer.
struct TermWalk : TermScope {
    std::vector<bm::PostingChunk> chunks;  // in place: the term's chunks
    const unsigned char* freqs = nullptr;  // and its term frequency entries
    const BMTermScores* scores = nullptr;  // else: scored postings
    const unsigned char* buffer = nullptr; // and the 10-byte postings
    std::ptrdiff_t next = -1;  // the highest posting not yet visited
    size_t chunk = 0;          // in place: the chunk of posting next
    uint32_t inChunk = 0;      // and its place there

    // Places the walk on the term's last posting.
    void Start(uint32_t postings) {
        next = static_cast<std::ptrdiff_t>(postings) - 1;
        if (!chunks.empty()) {
            chunk = chunks.size() - 1;
            inChunk = chunks[chunk].count - 1;
        }
        key = next >= 0 ? Key() : -1;
    }
    bm::Posting Current() const {
        return scores ? bm::DecodeDocOffset(buffer, static_cast<size_t>(next)) : chunks[chunk].At(inChunk);
    }
    uint8_t Field() const { return Current().field; }
    uint32_t DocOffset() const { return Current().docOffset; }
    int64_t Key() const {
        if (scores) return scores->postings[static_cast<size_t>(next)].fieldKey;
        const unsigned char* entry = chunks[chunk].entries + size_t{inChunk} * bm::kChunkEntryBytes;
        return bm::DocKey(chunks[chunk].shard, qz::bytes::Load<uint32_t>(entry));
    }
    bm::PostingFreq Freq() const {
        const size_t j = static_cast<size_t>(next);
        if (scores) {
            const BMScoredPosting& scored = scores->postings[j];
            return {scored.readable, scored.dl, scored.tf};
        }
        const bm::PostingFreq freq = bm::TermFreqFile::Decode(freqs, j);
        return freq.readable ? freq : g_pBMEngine->ReadPostingFreq(Current(), termNumber);
    }
    // Steps down to the next posting; false when its key is not below the
    // last (postings out of order).
    bool Step() {
        --next;
        const int64_t last = key;
        if (next < 0) {
            key = -1;
            return true;
        }
        if (!scores) {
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

// The candidate list's entry of a document.
CBMOneDoc Entry(const WalkedDoc& doc) {
    CBMOneDoc entry;
    entry.score = doc.score;
    entry.docKey = doc.docKey;
    entry.fieldKey = doc.fieldKey;
    entry.field = doc.field;
    return entry;
}

// What scores a record beside its terms' frequencies. Copied out of the
// configuration and the term table, so that the walk's calls cannot change
// them as the compiler sees it and it keeps them in registers.
struct RecordScoring {
    float k1 = 0;
    float b = 0;
    std::array<uint32_t, 256> averageLength{};  // by field; 0 where the table has none
};

enum class WalkEnd { kDone, kTimedOut, kUnordered };

// Visits the terms' records in descending field-record key, scores each and
// hands offer every document with its summed score, the last one included.
// kUnordered when a term's postings are out of order or damaged, or a
// document's records are not together. kTerms, when not 0, is the number of
// terms, known to the compiler: a one-word query then walks without loops
// over its terms.
template <size_t kTerms, class Walk, class Offer>
WalkEnd WalkRecords(std::vector<Walk>& terms, const RecordScoring& scoring, const BMDeadline& deadline,
                    Offer&& offer, size_t* collected, size_t* records) {
    const size_t count = kTerms ? kTerms : terms.size();
    WalkedDoc doc;
    std::vector<bm::PostingFreq> freqs(count);  // what each term's posting on the record gives
    BMTimeCheck time(deadline);
    for (;;) {
        if (time.Step()) return WalkEnd::kTimedOut;
        int64_t key = -1;
        for (size_t t = 0; t < count; ++t) key = std::max(key, terms[t].key);
        if (key < 0) break;
        // The record's candidate: the first posting on it, in the scoring
        // order, that is in an allowed field and whose record was read; and
        // what each term's posting on it gives.
        bool found = false;
        uint8_t field = 0;
        uint32_t docOffset = 0;
        uint32_t dl = 0;
        for (size_t t = 0; t < count; ++t) {
            const Walk& term = terms[t];
            freqs[t] = bm::PostingFreq();
            if (term.key != key) continue;
            freqs[t] = term.Freq();
            if (!freqs[t].readable) continue;
            const uint8_t termField = term.Field();
            if (!term.allFields && !term.allowed[termField]) continue;
            ++*collected;
            if (!found) {
                found = true;
                field = termField;
                docOffset = term.DocOffset();
                dl = freqs[t].dl;
            }
        }
        if (found) {
            ++*records;
            const float lengthPart = LengthPart(dl, scoring.averageLength[field], scoring.k1, scoring.b);
            float score = 0;
            for (size_t t = 0; t < count; ++t)
                if (freqs[t].tf != 0) score += Contribution(terms[t].weight, freqs[t].tf, lengthPart, scoring.k1);
            const int64_t docKey = bm::DocKey(static_cast<int>(static_cast<uint64_t>(key) >> 32), docOffset);
            if (docKey == doc.docKey) {
                doc.score += score;
            } else {
                // A document's records must come together for its sum to be
                // the merge's.
                if (doc.docKey >= 0 && docKey > doc.docKey) return WalkEnd::kUnordered;
                offer(doc);
                doc = {score, docKey, key, field};
            }
        }
        for (size_t t = 0; t < count; ++t)
            if (terms[t].key == key && !terms[t].Step()) return WalkEnd::kUnordered;
    }
    offer(doc);
    return WalkEnd::kDone;
}

}  // namespace

bool CBMSearch::RankBest(int32_t n) {
    const std::vector<CBMQuery::Item>& items = m_Query.m_Items;
    const CSizeInfo& sizes = g_pBMEngine->m_Config.m_SizeInfo;
    const bm::CHashTableBM& table = *g_pBMEngine->m_pHashTable;
    const size_t fieldCount = g_pBMEngine->m_Config.m_Field.size();
    uint64_t postingTotal = 0;
    for (const CBMQuery::Item& item : items) postingTotal += item.node->postingCount;
    // A page of every document keeps one entry per document, as the
    // candidate list would: its capacity then cuts it as it cuts the list.
    // A page of the n best keeps n, whatever the terms' postings, and stays
    // exact.
    if (n < 0 && postingTotal > static_cast<uint64_t>(std::max(sizes.MaxAtomSearchRetSize, 0))) return false;

    // The terms in the scoring order, the rarest first.
    const auto scope = [&](const bm::CHashNodeBM& node, int32_t qtf, TermScope* term) {
        term->termNumber = node.termNumber;
        term->weight = WeighTerm(table.m_nDocNum, node.df, qtf, sizes.BM_K2);
        const auto fields = m_Query.m_Fields.find(node.name);
        term->allFields = fields != m_Query.m_Fields.end() && fields->second.size() == fieldCount;
        if (fields != m_Query.m_Fields.end())
            for (const int32_t field : fields->second)
                if (field >= 0 && static_cast<size_t>(field) < term->allowed.size())
                    term->allowed.set(static_cast<size_t>(field));
    };
    // A term searched before is read from the scored postings the cache
    // keeps; where the posting list file holds every other term's list, the
    // walk reads only those, and keeps what it reads of a term searched
    // before that the cache does not hold.
    std::vector<BMTermScoresPtr> held(items.size());
    std::vector<BMRecordBuffer> buffers(items.size());
    std::vector<bool> repeated(items.size());
    std::vector<ListedWalk> listed(items.size());
    bool allListed = true;
    bool keeps = false;
    for (size_t t = 0; t < items.size(); ++t) {
        const bm::CHashNodeBM& node = *items[items.size() - 1 - t].node;
        bool again = false;
        held[t] = g_pBMEngine->CachedTermScores(node, &buffers[t], &again);
        if (held[t] && (!held[t]->complete || !buffers[t])) held[t] = nullptr;
        repeated[t] = again && !held[t];
        keeps = keeps || repeated[t];
        allListed = allListed && !held[t] && g_pBMEngine->PostingList(node, &listed[t].list, &listed[t].bytes);
    }
    std::vector<KeepingListedWalk> keeping;
    std::vector<TermWalk> walked;
    if (allListed) {
        if (keeps) keeping.reserve(items.size());
        for (size_t t = 0; t < items.size(); ++t) {
            const CBMQuery::Item& item = items[items.size() - 1 - t];
            scope(*item.node, item.qtf, &listed[t]);
            if (!keeps) {
                if (!listed[t].Start()) return false;
                continue;
            }
            KeepingListedWalk& walk = keeping.emplace_back(std::move(listed[t]));
            if (repeated[t]) {
                walk.postings = std::make_shared<std::vector<unsigned char>>();
                walk.scores = std::make_shared<BMTermScores>();
            }
            if (!walk.Start(item.node->postingCount)) return false;
        }
        if (keeps) listed.clear();
    } else {
        listed.clear();
        walked.resize(items.size());
        for (size_t t = 0; t < items.size(); ++t) {
            const bm::CHashNodeBM& node = *items[items.size() - 1 - t].node;
            TermWalk& walk = walked[t];
            scope(node, items[items.size() - 1 - t].qtf, &walk);
            if (repeated[t]) {
                held[t] = g_pBMEngine->GetTermScores(node);
                buffers[t] = g_pBMEngine->GetTerm2DocBuffer(node);
                if (held[t] && (!held[t]->complete || !buffers[t])) held[t] = nullptr;
            }
            walk.freqs = held[t] ? nullptr : g_pBMEngine->TermFreqEntries(node);
            // The walk needs every posting of the term that a record holding
            // it has; their order it checks as it goes.
            if (!walk.freqs || !g_pBMEngine->PostingChunks(node, &walk.chunks)) {
                if (!held[t]) {
                    held[t] = g_pBMEngine->GetTermScores(node);
                    buffers[t] = g_pBMEngine->GetTerm2DocBuffer(node);
                }
                if (!held[t] || !held[t]->complete || !buffers[t]) return false;
                walk.scores = held[t].get();
                walk.buffer = buffers[t]->data();
            }
            walk.Start(node.postingCount);
        }
    }

    // With n = -1 every document that passes the base filter, straight into
    // the merged list in the order the walk hands them (descending document
    // key), ordered there in place; else a heap of the n best, the worst on
    // top. No more documents come than postings, nor than the index holds:
    // the list takes its room at once and is not copied as it grows.
    auto& merged = m_BMDoc.m_Merged;
    std::vector<WalkedDoc> best;
    if (n > 0) best.reserve(static_cast<size_t>(n) + 1);
    if (n < 0) merged.reserve(static_cast<size_t>(std::min<uint64_t>(postingTotal, table.m_nDocNum)));
    const auto offer = [&](const WalkedDoc& doc) {
        if (doc.docKey < 0 || (n > 0 && best.size() == static_cast<size_t>(n) && !Better(doc, best.front()))) return;
        bm::Posting record;
        record.shard = static_cast<uint8_t>(static_cast<uint64_t>(doc.docKey) >> 32);
        record.docOffset = static_cast<uint32_t>(doc.docKey);
        if (!IsSetBaseOk(record)) return;
        if (n < 0) {
            merged.push_back(Entry(doc));
            return;
        }
        best.push_back(doc);
        std::push_heap(best.begin(), best.end(), Better);
        if (best.size() > static_cast<size_t>(n)) {
            std::pop_heap(best.begin(), best.end(), Better);
            best.pop_back();
        }
    };

    RecordScoring scoring;
    scoring.k1 = sizes.BM_K1;
    scoring.b = sizes.BM_B;
    for (const auto& [field, average] : table.m_FieldAvgLen)
        if (field < scoring.averageLength.size()) scoring.averageLength[field] = average;
    size_t collected = 0;
    size_t records = 0;
    const auto walk = [&](auto& terms) {
        return terms.size() == 1 ? WalkRecords<1>(terms, scoring, m_Deadline, offer, &collected, &records)
                                 : WalkRecords<0>(terms, scoring, m_Deadline, offer, &collected, &records);
    };
    WalkEnd end;
    if (!allListed) end = WalkRecords<0>(walked, scoring, m_Deadline, offer, &collected, &records);
    else if (keeps) end = walk(keeping);
    else end = walk(listed);
    if (end == WalkEnd::kTimedOut) return true;
    if (end == WalkEnd::kUnordered) return false;
    // A walk that went past every posting of its terms in descending key
    // read each term whole and in order.
    for (size_t t = 0; t < keeping.size(); ++t) {
        if (!keeping[t].KeptWhole()) continue;
        keeping[t].scores->complete = true;
        g_pBMEngine->KeepReadTerm(*items[items.size() - 1 - t].node, std::move(keeping[t].postings),
                                  std::move(keeping[t].scores));
    }
    QavLog("pBMDoc->m_nBMCandidateDocNum: %zu\n", collected);
    QavLog("pBMDoc->m_nBMCandidateDocNum: %zu\n", records);

    if (n < 0) {
        // Descending document key is Better's order among equal scores: a
        // stable order by score is Better's.
        OrderByScore(merged);
    } else {
        std::sort(best.begin(), best.end(), Better);
        merged.reserve(best.size());
        for (const WalkedDoc& kept : best) merged.push_back(Entry(kept));
    }
    return true;
}

}  // namespace qav
