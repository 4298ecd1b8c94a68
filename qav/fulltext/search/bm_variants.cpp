// Operations of a full-text search that no query function calls: the scoring
// variants, a query's join, a candidate's log line, the ranked order of the
// merged candidates, the counting of query lines, the conditioned appends and
// one record's outputs, and the integer sort by a tag.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qav/fulltext/search/bm_search.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// idf of a term held by df of documents, as the ranked search takes it.
float Idf(int32_t documents, int32_t df) {
    // The sum is computed in double because of the 0.5 terms. While df ≤ documents the argument of
    // the log is at least 1, so idf is never negative. For example, 100 documents and df = 10 give
    // ln(90.5 / 10.5 + 1) ≈ 2.26.
    return static_cast<float>(std::log((documents - df + 0.5) / (df + 0.5) + 1));
}

// Without a loaded engine this is a default-constructed CSizeInfo, so the scoring variants still
// run on its default constants.
const CSizeInfo& Sizes() {
    static const CSizeInfo kNone;
    return g_pBMEngine ? g_pBMEngine->m_Config.m_SizeInfo : kNone;
}

// True for any word made only of digits and dots, so "3.14" and "1.2.3" both count as numbers.
bool IsNumber(const std::string& word) { return word.find_first_not_of("0123456789.") == std::string::npos; }

}  // namespace

// Logs the five integer arguments, then idf, the saturation part and the constant 2. It returns 2
// · idf · saturation. For example, with k1 = 1.2, b = 0.75, tf = 2 and dl = avgdl, the divisor is
// (0.75 + 1 − 0.75) · 1.2 + 2 = 3.2, so saturation = 2.2 · 2 / 3.2 = 1.375.
float CBMSearch::ScoreWord(int32_t tf, int32_t df, int32_t documents, int32_t dl, int32_t avgdl, int32_t /*unused*/) {
    const CSizeInfo& sizes = Sizes();
    const float k1 = sizes.BM_K1;
    const float b = sizes.BM_B;
    QavLog("%d\t%d\t%d\t%d\t%d\n", tf, df, documents, dl, avgdl);
    const float idf = Idf(documents, df);
    const float saturation = (k1 + 1) * static_cast<float>(tf) /
                             ((static_cast<float>(dl) * b / static_cast<float>(avgdl) + 1 - b) * k1 +
                              static_cast<float>(tf));
    QavLog("%f\t%f\t%f\n", idf, saturation, 2.0);
    return 2 * idf * saturation;
}

float CBMSearch::ScoreWordBM25F(int32_t /*unused*/, int32_t tf, int32_t df, int32_t documents, int32_t dl,
                                int32_t avgdl, float weight) {
    const CSizeInfo& sizes = Sizes();
    const float b = sizes.BM25F_B;
    // Here the length normalisation uses "BM25F_B" rather than BM_B. The field weight scales tf
    // before saturation; for example, tf = 3, weight = 2 and dl = avgdl give t = 6 and a result of
    // idf · 6 / (k1 + 6).
    const float t = static_cast<float>(tf) * weight / (static_cast<float>(dl) * b / static_cast<float>(avgdl) + 1 - b);
    return Idf(documents, df) * t / (sizes.BM_K1 + t);
}

float CBMSearch::ScoreWordLucene(int32_t tf, int32_t df, int32_t documents, int32_t length, float boost) {
    // documents / (df + 1) is an integer division before the log. For example, 100 documents with
    // df = 9 give ln 10, but df = 10 gives ln 9, since 100 / 11 is 9.
    const float i = static_cast<float>(std::log(static_cast<double>(documents / (df + 1))));
    return std::sqrt(static_cast<float>(tf)) * (i + 1) * (i + 1) * boost / std::sqrt(static_cast<float>(length));
}

float CBMSearch::ScoreWordLuceneBM25(int32_t tf, int32_t df, int32_t documents, int32_t dl, int32_t avgdl,
                                     int32_t qtf) {
    const CSizeInfo& sizes = Sizes();
    // Forwards to ScoreTerm with k1, b and BM_K2 from the configuration. Every count is cast to
    // uint32_t, so a negative argument reaches ScoreTerm as a large unsigned value.
    return ScoreTerm(static_cast<uint32_t>(documents), static_cast<uint32_t>(df), static_cast<uint32_t>(tf),
                     static_cast<uint32_t>(dl), static_cast<uint32_t>(avgdl), qtf, sizes.BM_K1, sizes.BM_B,
                     sizes.BM_K2);
}

void CBMQuery::JoinQuery(const CBMQuery& first, const CBMQuery& second) {
    // The joined list is built in a local vector before it is assigned, so this query may itself
    // be first or second. The items keep their order, first's before second's.
    std::vector<Item> items = first.m_Items;
    items.insert(items.end(), second.m_Items.begin(), second.m_Items.end());
    m_Items = std::move(items);
}

void printBMDoc(const CBMOneDoc& candidate) {
    QavLog("DocID:%lld\tFieldID:%lld\tScore:%f\n", static_cast<long long>(candidate.docKey),
           static_cast<long long>(candidate.fieldKey), static_cast<double>(candidate.score));
}

void CBMSearch::SortCandidateDoc() {
    // The merge runs again on every call, and only then is the merged list sorted. stable_sort
    // keeps candidates with equal scores in the order MergeCandidateDoc left them.
    MergeCandidateDoc();
    std::stable_sort(m_BMDoc.m_Merged.begin(), m_BMDoc.m_Merged.end(),
                     [](const CBMOneDoc& a, const CBMOneDoc& b) { return a.score > b.score; });
}

bool CBMSearch::CountQuery(const std::vector<std::string>& lines, int32_t n, TermCounts* counts) {
    const CConfig* config = g_pBMEngine ? &g_pBMEngine->m_Config : nullptr;
    // A negative n counts no lines, and n past the end counts every line. Counts are added to
    // whatever counts already holds; it is never cleared here.
    const size_t count = std::min(lines.size(), static_cast<size_t>(std::max(n, 0)));
    for (size_t i = 0; i < count; ++i) {
        const std::string& line = lines[i];
        for (size_t from = 0; from < line.size();) {
            // A missing blank gives npos, which is clamped to the line's end. from then moves past
            // the end, which ends the loop. Runs of blanks produce empty tokens, which are
            // skipped.
            const size_t end = std::min(line.find_first_of(" \t", from), line.size());
            const std::string token = line.substr(from, end - from);
            from = end + 1;
            if (token.empty()) continue;
            const size_t slash = token.find('/');
            const std::string word = token.substr(0, slash);
            // Only the first "/" splits the token, so "a/b/c" has word "a" and tag "b/c".
            const std::string tag = slash == std::string::npos ? "" : token.substr(slash + 1);
            // Without an engine, neither the number nor the stop-word filter applies, and every
            // token is counted.
            if (config && config->m_DelNumber && IsNumber(word)) continue;
            if (config && (config->m_StopWord.count(word) || config->m_StopWord.count(tag))) continue;
            ++(*counts)[word];
        }
    }
    return true;
}

bool CBMSearch::BM25(const std::vector<std::string>& /*texts*/) { return true; }

bool CBMSearch::InsertType(CBMRet& slot, const bm::Posting& record) {
    // The slot is marked in use before the condition check, so it stays in use even when the
    // record is rejected or Append finds no room.
    slot.m_bFree = false;
    // The record's termListOffset fills IsConditionOk's unused parameter.
    if (!IsConditionOk(record.shard, record.termListOffset, record.docOffset)) return false;
    return slot.Append(record);
}

bool CBMSearch::SetBMConditionRet(const CBMRet& slot, int32_t n, CBMRet& out) {
    if (n < 0 || n >= slot.m_nDocNum) return false;
    // Whether InsertType accepted the record is ignored. Any in-range n returns true.
    InsertType(out, slot[n]);
    return true;
}

bool CBMSearch::SetBMConditionRet(const CBMRet& /*slot*/) { return true; }

bool CBMSearch::GetOrgInfo(const CBMRet& slot, int32_t n, std::string* out, const std::string& fields) {
    if (n < 0 || n >= slot.m_nDocNum) return false;
    // True for any in-range n, whatever length GetDocInfoBuff reports.
    GetDocInfoBuff(bm::DocKey(slot[n].shard, slot[n].docOffset), fields, out);
    return true;
}

bool CBMSearch::GetOrgInfoJSON(const CBMRet& slot, int32_t n, cJSON* object, const std::string& fields) {
    if (n < 0 || n >= slot.m_nDocNum) return false;
    return GetDocInfoBuffJSON(bm::DocKey(slot[n].shard, slot[n].docOffset), fields, object);
}

bool CBMSearch::GetRetGroupBy(int64_t /*handle*/, const std::string& /*tags*/) { return true; }

void CBMSearch::SortByTag(const CBMRet& slot, const std::string& tag, int32_t sortType, IntTagPairs* pairs) {
    TagPairs texts;
    // The text sort, with the same sortType, picks the documents and gives the order that equal
    // integers keep.
    SortByTag(slot, tag, sortType, &texts);
    pairs->clear();
    for (const auto& [key, value] : texts) pairs->emplace_back(key, std::atoi(value.c_str()));
    // The re-sort orders by integer value, so ascending texts "10", "9" become 9, 10. A value with
    // no leading digits reads as 0.
    std::stable_sort(pairs->begin(), pairs->end(), [sortType](const auto& a, const auto& b) {
        return sortType == 1 ? a.second < b.second : b.second < a.second;
    });
}

}  // namespace qav
