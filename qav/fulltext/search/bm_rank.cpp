// Ranked search: query terms, candidate collection, BM25 scoring, merging a
// document's fields and placing the best documents in a result slot.
#include <algorithm>
#include <bitset>
#include <thread>
#include <unordered_set>

#include "qav/fulltext/search/bm_score_order.h"
#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// Candidate lists from this size on are scored on several threads.
constexpr size_t kThreadedScoringFrom = 1024001;

uint64_t PostingDocKey(const bm::Posting& posting) {
    return static_cast<uint64_t>(bm::DocKey(posting.shard, posting.docOffset));
}

// The field numbers (a posting's field is one byte) a term may be found in.
using FieldMask = std::bitset<256>;

FieldMask AllowedFields(const TermFields& fields, const std::string& term) {
    FieldMask mask;
    const auto allowed = fields.find(term);
    if (allowed == fields.end()) return mask;
    for (const int32_t field : allowed->second)
        if (field >= 0 && static_cast<size_t>(field) < mask.size()) mask.set(static_cast<size_t>(field));
    return mask;
}

bool FieldKeyAbove(const CBMOneDoc& a, const CBMOneDoc& b) { return a.fieldKey > b.fieldKey; }
bool DocKeyAbove(const CBMOneDoc& a, const CBMOneDoc& b) { return a.docKey > b.docKey; }

// Orders the candidates by field-record key, larger first. They come as one
// run per term, each in the order of the term's postings, which follow the
// order of the field records in every shard: reversing each run and merging
// the runs costs a fraction of a sort. A run in another order is sorted.
void SortByFieldKey(std::vector<CBMOneDoc>& candidates, std::vector<size_t> runStarts) {
    runStarts.push_back(candidates.size());
    const auto at = [&candidates](size_t i) { return candidates.begin() + static_cast<std::ptrdiff_t>(i); };
    for (size_t r = 0; r + 1 < runStarts.size(); ++r) {
        const auto begin = at(runStarts[r]);
        const auto end = at(runStarts[r + 1]);
        if (std::is_sorted(begin, end, [](const CBMOneDoc& a, const CBMOneDoc& b) { return a.fieldKey < b.fieldKey; }))
            std::reverse(begin, end);
        else if (!std::is_sorted(begin, end, FieldKeyAbove))
            std::sort(begin, end, FieldKeyAbove);
        if (r > 0) std::inplace_merge(candidates.begin(), begin, end, FieldKeyAbove);
    }
}

}  // namespace

bool CBMSearch::CountAndLookUp(const std::string& text, bool loadPostings) {
    const CConfig& config = g_pBMEngine->m_Config;
    TermCounts counts;
    TermFields fields;
    CountQueryEx(text, config.m_Field, config.m_StopWord, config.m_StopPOS, config.m_DelNumber, &counts, &fields);
    return m_Query.QueryTerm2Doc(counts, fields, loadPostings);
}

bool CBMSearch::CollectItem(const CBMQuery::Item& item, bool allFields) {
    const int32_t limit = g_pBMEngine->m_Config.m_SizeInfo.MaxAtomSearchRetSize;
    const FieldMask allowed = AllowedFields(m_Query.m_Fields, item.node->name);
    std::vector<CBMOneDoc>& candidates = m_BMDoc.m_vBMCandidateDoc;
    candidates.reserve(std::min(candidates.size() + item.node->postingCount, static_cast<size_t>(std::max(limit, 0))));
    const BMTermScoresPtr scores = item.postings ? g_pBMEngine->GetTermScores(*item.node) : nullptr;
    BMTimeCheck time(m_Deadline);
    for (uint32_t j = 0; scores && j < item.node->postingCount; ++j) {
        if (time.Step()) return true;
        const bm::Posting posting = bm::DecodeDocOffset(item.postings->data(), j);
        if (!allFields && !allowed[posting.field]) continue;
        if (!scores->postings[j].readable) continue;
        if (!m_BMDoc.Add(Candidate(posting, scores->postings[j]), limit)) return false;
    }
    return true;
}

CBMOneDoc CBMSearch::Candidate(const bm::Posting& posting, const BMScoredPosting& scored) {
    CBMOneDoc candidate;
    candidate.dl = scored.dl;
    candidate.fieldKey = scored.fieldKey;
    candidate.docKey = bm::DocKey(posting.shard, posting.docOffset);
    candidate.field = posting.field;
    return candidate;
}

size_t CBMSearch::SelectedItems(int32_t mode) const {
    const size_t items = m_Query.m_Items.size();
    if (items == 1) return 1;
    if (mode <= 0) return 0;
    return static_cast<size_t>(static_cast<int64_t>(mode) * static_cast<int64_t>(items) / 100);
}

// Documents holding every term (each in one of its allowed fields); the
// candidates are the first term's records of those documents, any field.
void CBMSearch::CollectAnd() {
    const std::vector<CBMQuery::Item>& items = m_Query.m_Items;
    std::unordered_set<uint64_t> common;
    BMTimeCheck time(m_Deadline);
    for (size_t i = 0; i < items.size(); ++i) {
        const FieldMask allowed = AllowedFields(m_Query.m_Fields, items[i].node->name);
        std::unordered_set<uint64_t> documents;
        for (uint32_t j = 0; items[i].postings && j < items[i].node->postingCount; ++j) {
            if (time.Step()) return;
            const bm::Posting posting = bm::DecodeDocOffset(items[i].postings->data(), j);
            if (!allowed[posting.field]) continue;
            if (i == 0 || common.count(PostingDocKey(posting))) documents.insert(PostingDocKey(posting));
        }
        common.swap(documents);
    }
    if (items.size() == 1) {
        CollectItem(items[0], false);
        return;
    }
    const int32_t limit = g_pBMEngine->m_Config.m_SizeInfo.MaxAtomSearchRetSize;
    const CBMQuery::Item& first = items[0];
    const BMTermScoresPtr scores = first.postings ? g_pBMEngine->GetTermScores(*first.node) : nullptr;
    for (uint32_t j = 0; scores && j < first.node->postingCount; ++j) {
        if (time.Step()) return;
        const bm::Posting posting = bm::DecodeDocOffset(first.postings->data(), j);
        if (!common.count(PostingDocKey(posting))) continue;
        if (!scores->postings[j].readable) continue;
        if (!m_BMDoc.Add(Candidate(posting, scores->postings[j]), limit)) return;
    }
}

void CBMSearch::GetCandidateDoc(int32_t mode) {
    m_BMDoc.clear();
    if (mode == -1) {
        CollectAnd();
        return;
    }
    // Each collection starts afresh: a list filled by an earlier query does
    // not cut this one short.
    m_bOverflow = false;
    const std::vector<CBMQuery::Item>& items = m_Query.m_Items;
    const size_t fieldCount = g_pBMEngine->m_Config.m_Field.size();
    const size_t selected = mode == 0 ? items.size() : std::min(SelectedItems(mode), items.size());
    std::vector<CBMOneDoc>& candidates = m_BMDoc.m_vBMCandidateDoc;
    std::vector<size_t> runStarts;
    for (size_t s = 0; s < selected && !m_bOverflow && !TimedOut(); ++s) {
        const CBMQuery::Item& item = items[items.size() - 1 - s];
        const auto fields = m_Query.m_Fields.find(item.node->name);
        const bool allFields = fields != m_Query.m_Fields.end() && fields->second.size() == fieldCount;
        runStarts.push_back(candidates.size());
        if (!CollectItem(item, allFields)) m_bOverflow = true;
    }
    QavLog("pBMDoc->m_nBMCandidateDocNum: %zu\n", candidates.size());
    if (m_Deadline.Check()) return;
    SortByFieldKey(candidates, std::move(runStarts));
    // Candidates of one field record are the same record, whichever term
    // collected it.
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const CBMOneDoc& a, const CBMOneDoc& b) { return a.fieldKey == b.fieldKey; }),
                     candidates.end());
    QavLog("pBMDoc->m_nBMCandidateDocNum: %zu\n", candidates.size());
}

void CBMSearch::CalCandidateDoc(int32_t mode) { ScoreBlock(mode, 0, m_BMDoc.m_vBMCandidateDoc.size()); }

void CBMSearch::CalCandidateDocEx(int32_t mode) {
    const size_t count = m_BMDoc.m_vBMCandidateDoc.size();
    const int32_t configured = std::max(g_pBMEngine->m_Config.m_SizeInfo.ThreadNum_Count, 1);
    const size_t threads = std::min(count, static_cast<size_t>(configured));
    std::vector<std::thread> workers;
    size_t begin = 0;
    for (size_t t = 0; t < threads; ++t) {
        const size_t end = begin + count / threads + (t < count % threads ? 1 : 0);
        workers.emplace_back([this, mode, begin, end] { ScoreBlock(mode, begin, end); });
        begin = end;
    }
    for (std::thread& worker : workers) worker.join();
}

// Reads only the query, the block's own candidates and the engine's counts,
// so blocks may be scored side by side.
void CBMSearch::ScoreBlock(int32_t mode, size_t begin, size_t end) {
    if (mode == 0 || mode == -1) mode = 100;
    const std::vector<CBMQuery::Item>& items = m_Query.m_Items;
    const size_t selected = std::min(SelectedItems(mode), items.size());
    const CSizeInfo& sizes = g_pBMEngine->m_Config.m_SizeInfo;
    const bm::CHashTableBM& table = *g_pBMEngine->m_pHashTable;
    std::vector<CBMOneDoc>& candidates = m_BMDoc.m_vBMCandidateDoc;
    const auto first = candidates.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto last = candidates.begin() + static_cast<std::ptrdiff_t>(end);
    // A block in descending record order reads a term's frequency from the
    // term's own postings, walked down beside it; any other block, or a
    // term whose postings do not tell every record holding it, binary
    // searches each record. Both give the record's frequency.
    const bool descending = std::is_sorted(first, last, FieldKeyAbove);
    struct Scored {
        uint32_t termNumber;
        TermWeight weight;
        BMTermScoresPtr scores;  // walked when complete and the block descends
        std::ptrdiff_t next;     // the highest posting not above the current record
    };
    std::vector<Scored> scored;
    for (size_t s = 0; s < selected; ++s) {
        const CBMQuery::Item& item = items[items.size() - 1 - s];
        Scored term{item.node->termNumber, WeighTerm(table.m_nDocNum, item.node->df, item.qtf, sizes.BM_K2),
                    nullptr, -1};
        if (descending && first != last && item.postings) {
            BMTermScoresPtr scores = g_pBMEngine->GetTermScores(*item.node);
            if (scores && scores->complete) {
                const std::vector<BMScoredPosting>& postings = scores->postings;
                const int64_t top = first->fieldKey;
                term.next = std::upper_bound(postings.begin(), postings.end(), top,
                                             [](int64_t key, const BMScoredPosting& p) { return key < p.fieldKey; }) -
                            postings.begin() - 1;
                term.scores = std::move(scores);
            }
        }
        scored.push_back(std::move(term));
    }
    int32_t lastField = -1;
    uint32_t avgdl = 0;
    BMTimeCheck time(m_Deadline);
    for (auto candidate = first; candidate != last; ++candidate) {
        if (time.Step()) return;
        if (candidate->field != lastField) {
            lastField = candidate->field;
            const auto average = table.m_FieldAvgLen.find(static_cast<uint32_t>(candidate->field));
            avgdl = average == table.m_FieldAvgLen.end() ? 0 : average->second;
        }
        const float lengthPart = LengthPart(candidate->dl, avgdl, sizes.BM_K1, sizes.BM_B);
        for (Scored& term : scored) {
            uint32_t tf = 0;
            if (term.scores) {
                const std::vector<BMScoredPosting>& postings = term.scores->postings;
                while (term.next >= 0 && postings[static_cast<size_t>(term.next)].fieldKey > candidate->fieldKey)
                    --term.next;
                if (term.next >= 0 && postings[static_cast<size_t>(term.next)].fieldKey == candidate->fieldKey)
                    tf = postings[static_cast<size_t>(term.next)].tf;
            } else {
                tf = TermFreq(FieldRecord(candidate->fieldKey), term.termNumber);
            }
            if (tf == 0) continue;
            candidate->score += Contribution(term.weight, tf, lengthPart, sizes.BM_K1);
        }
    }
}

void CBMSearch::MergeCandidateDoc() {
    std::vector<CBMOneDoc>& candidates = m_BMDoc.m_vBMCandidateDoc;
    auto& merged = m_BMDoc.m_Merged;
    merged.clear();
    if (m_Deadline.Check()) return;
    // Sorted by field-record key, the candidates are mostly in document
    // order already (a shard writes a document's records together).
    if (!std::is_sorted(candidates.begin(), candidates.end(), DocKeyAbove))
        std::stable_sort(candidates.begin(), candidates.end(), DocKeyAbove);
    merged.reserve(candidates.size());
    for (const CBMOneDoc& candidate : candidates) {
        if (!merged.empty() && merged.back().docKey == candidate.docKey) merged.back().score += candidate.score;
        else merged.push_back(candidate);
    }
}

bool CBMSearch::SetBMRet(CBMRet** out, int32_t n) {
    *out = nullptr;
    for (int number = 1; number <= 3 && !*out; ++number)
        if (Slot(number).m_bFree) *out = &Slot(number);
    if (!*out) {
        QavLogOnly("Free BMRet NOT FOUND\n");
        return false;
    }
    // A new result, even an empty one that leaves the slot free.
    (*out)->Renew();
    // Documents the candidates' capacity left out are missing here too.
    if (m_BMDoc.m_bCut) (*out)->m_bApproximate = true;
    const auto& merged = m_BMDoc.m_Merged;
    const size_t limit = n == -1 ? merged.size() : static_cast<size_t>(std::max(n, 0));
    (*out)->Reserve(std::min(limit, merged.size()));
    for (size_t i = 0; i < merged.size() && static_cast<size_t>((*out)->m_nDocNum) < limit; ++i) {
        (*out)->m_bFree = false;
        bm::Posting record;
        record.shard = static_cast<uint8_t>(static_cast<uint64_t>(merged[i].docKey) >> 32);
        record.termListOffset = static_cast<uint32_t>(merged[i].fieldKey);
        record.docOffset = static_cast<uint32_t>(merged[i].docKey);
        record.field = static_cast<uint8_t>(merged[i].field);
        if (IsSetBaseOk(record) && !(*out)->Append(record)) break;
    }
    m_BMDoc.clear();
    return true;
}

CBMRet* CBMSearch::Rank(const std::string& text, int32_t n, int32_t mode, int32_t scoringMode) {
    if (!g_pBMEngine || !g_pBMEngine->m_pHashTable || !g_pBMEngine->RefreshCache()) return nullptr;
    // The one-pass search reads the terms' postings in place where it can.
    const bool onePass = mode == 0 && scoringMode == 0 && (n > 0 || n == -1);
    if (!CountAndLookUp(text, !onePass)) return nullptr;
    if (onePass) {
        m_BMDoc.clear();
        if (RankBest(n)) {
            m_bOverflow = false;
            return TimedRet(n);
        }
        m_Query.LoadPostings();
    }
    GetCandidateDoc(mode);
    if (m_BMDoc.m_vBMCandidateDoc.size() < kThreadedScoringFrom) {
        CalCandidateDoc(scoringMode);
    } else {
        QavLog("m_BMDoc.m_nBMCandidateDocNum > 1024000\n");
        CalCandidateDocEx(scoringMode);
    }
    MergeCandidateDoc();
    OrderBest(n);
    return TimedRet(n);
}

CBMRet* CBMSearch::TimedRet(int32_t n) {
    CBMRet* out = nullptr;
    if (TimedOut()) m_BMDoc.clear();
    else SetBMRet(&out, n);
    return out;
}

void CBMSearch::OrderBest(int32_t n) {
    if (m_Deadline.Check()) return;
    auto& merged = m_BMDoc.m_Merged;
    if (n < 0 || merged.size() <= static_cast<size_t>(n)) {
        OrderByScore(merged);
        return;
    }
    // SetBMRet takes the first n that pass the base filter, in the order of
    // a stable sort by score of a list ordered by document key, larger
    // first: the order (score, document key), larger first. Those n are the
    // best n of the passing documents; the rest it skips or never reaches.
    const auto passing = std::partition(merged.begin(), merged.end(), [this](const CBMOneDoc& doc) {
        bm::Posting record;
        record.shard = static_cast<uint8_t>(static_cast<uint64_t>(doc.docKey) >> 32);
        record.docOffset = static_cast<uint32_t>(doc.docKey);
        return IsSetBaseOk(record);
    });
    const auto best = merged.begin() + std::min<std::ptrdiff_t>(n, passing - merged.begin());
    std::partial_sort(merged.begin(), best, passing, [](const CBMOneDoc& a, const CBMOneDoc& b) {
        return a.score > b.score || (a.score == b.score && a.docKey > b.docKey);
    });
}

CBMRet* CBMSearch::BM25(const std::string& text, int32_t n, int32_t mode) { return Rank(text, n, mode, mode); }

CBMRet* CBMSearch::KeyWordSearch(const std::string& text, int32_t n, int32_t mode) { return Rank(text, n, mode, 0); }

bool CBMSearch::KeyWord(const std::string& text, int32_t n, std::vector<std::string>* words,
                        std::vector<float>* scores) {
    words->clear();
    scores->clear();
    if (!g_pBMEngine || !g_pBMEngine->m_pHashTable || !CountAndLookUp(text, false)) return false;
    const float k3 = g_pBMEngine->m_Config.m_SizeInfo.BM_K2;
    std::vector<std::pair<uint32_t, float>> scored;
    for (const CBMQuery::Item& item : m_Query.m_Items) {
        const float qtf = static_cast<float>(item.qtf);
        const int32_t number = static_cast<int32_t>(item.node->termNumber);
        scored.emplace_back(item.node->termNumber, (k3 + 1) * qtf / (k3 + qtf) * g_pBMEngine->No2Idf(number));
    }
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    const size_t count = n == -1 ? scored.size() : std::min(scored.size(), static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < count; ++i) {
        words->push_back(g_pBMEngine->No2Word(static_cast<int32_t>(scored[i].first)));
        scores->push_back(scored[i].second);
    }
    return true;
}

CBMRet* CBMSearch::BM25(const std::string& text1, int32_t mode1, const std::string& text2, int32_t mode2,
                        int32_t n) {
    if (!g_pBMEngine || !g_pBMEngine->m_pHashTable) return nullptr;
    if (!CountAndLookUp(text2)) return nullptr;
    const CBMQuery second = m_Query;
    if (!CountAndLookUp(text1)) return nullptr;
    GetCandidateDoc(mode1);
    std::vector<CBMOneDoc> first = std::move(m_BMDoc.m_vBMCandidateDoc);
    bool cut = m_BMDoc.m_bCut;
    const CBMQuery query1 = m_Query;
    m_Query = second;
    GetCandidateDoc(mode2);
    std::vector<CBMOneDoc> other = std::move(m_BMDoc.m_vBMCandidateDoc);
    cut = cut || m_BMDoc.m_bCut;
    m_Query = query1;
    m_Query.m_Items.insert(m_Query.m_Items.end(), second.m_Items.begin(), second.m_Items.end());

    // The candidates of the smaller list whose document the other list holds.
    const bool firstSmaller = first.size() <= other.size();
    const std::vector<CBMOneDoc>& smaller = firstSmaller ? first : other;
    const std::vector<CBMOneDoc>& larger = firstSmaller ? other : first;
    std::unordered_set<int64_t> documents;
    BMTimeCheck time(m_Deadline);
    for (const CBMOneDoc& candidate : larger) {
        if (time.Step()) break;
        documents.insert(candidate.docKey);
    }
    m_BMDoc.clear();
    const int32_t limit = g_pBMEngine->m_Config.m_SizeInfo.MaxAtomSearchRetSize;
    for (const CBMOneDoc& candidate : smaller)
        if (documents.count(candidate.docKey) && !m_BMDoc.Add(candidate, limit)) break;
    m_BMDoc.m_bCut = m_BMDoc.m_bCut || cut;

    CalCandidateDoc(0);
    MergeCandidateDoc();
    OrderBest(n);
    return TimedRet(n);
}

}  // namespace qav
