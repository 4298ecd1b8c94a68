/*
 * Turns a query text into counted words with the fields each may match, looks them up in the
 * engine's term table ordered by df, collects (document, field) candidates up to a limit, and
 * scores terms with BM25. The scoring is split into a term part, a length part and a combining
 * step, so a search can compute each part once.
 */
#include "qav/fulltext/search/bm_query.h"

#include <algorithm>
#include <cmath>

#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {
constexpr size_t kMaxTokenBytes = 2047;
}  // namespace

void CountQueryEx(const std::string& text, const std::vector<std::string>& fieldNames, const StrSet& stopWords,
                  const StrSet& stopTags, bool dropNumbers, TermCounts* counts, TermFields* fields) {
    size_t start = 0;
    // Anything after the first NUL byte is ignored.
    const std::string body = text.substr(0, text.find('\0'));
    while (start < body.size()) {
        const size_t end = std::min(body.find_first_of("\t\n ", start), body.size());
        // An over-long token keeps its first 2047 bytes; the rest up to the next separator is
        // skipped, since start moves past end.
        const std::string token = body.substr(start, std::min(end - start, kMaxTokenBytes));
        start = end + 1;
        if (token.empty()) continue;
        // The last slash splits: "a/b/c" gives word "a/b" and tag "c".
        const size_t slash = token.rfind('/');
        const std::string word = slash == std::string::npos ? token : token.substr(0, slash);
        const std::string tag = slash == std::string::npos ? "" : token.substr(slash + 1);
        // With dropNumbers, "3.14" or "42" is dropped, and so is an empty word.
        if (dropNumbers && word.find_first_not_of("0123456789.") == std::string::npos) continue;
        if (stopWords.count(word) || stopTags.count(tag)) continue;
        if (word.empty()) continue;
        ++(*counts)[word];
        std::set<int32_t>& allowed = (*fields)[word];
        const auto named = std::find(fieldNames.begin(), fieldNames.end(), tag);
        // Allowed fields accumulate across a word's occurrences, so one untagged occurrence allows
        // all fields.
        if (slash != std::string::npos && named != fieldNames.end()) {
            allowed.insert(static_cast<int32_t>(named - fieldNames.begin()));
        } else {
            for (size_t f = 0; f < fieldNames.size(); ++f) allowed.insert(static_cast<int32_t>(f));
        }
    }
}

bool CBMQuery::QueryTerm2Doc(const TermCounts& counts, const TermFields& fields, bool loadPostings) {
    m_Items.clear();
    for (const auto& [term, qtf] : counts) {
        const bm::CHashNodeBM* node = g_pBMEngine->FindTerm(term);
        // Terms the engine does not know are left out.
        if (node) m_Items.push_back({node, qtf, nullptr});
    }
    if (m_Items.empty()) return false;
    if (loadPostings) LoadPostings();
    // The stable sort keeps equal-df terms in the map's key order.
    std::stable_sort(m_Items.begin(), m_Items.end(),
                     [](const Item& a, const Item& b) { return a.node->df > b.node->df; });
    m_Fields = fields;
    return true;
}

void CBMQuery::LoadPostings() {
    for (Item& item : m_Items)
        if (!item.postings) item.postings = g_pBMEngine->GetTerm2DocBuffer(*item.node);
}

bool CBMCandidatesDoc::Add(const CBMOneDoc& candidate, int32_t limit) {
    // A negative limit counts as 0, so every Add then fails.
    if (m_vBMCandidateDoc.size() >= static_cast<size_t>(std::max(limit, 0))) {
        if (!m_bCut)
            QavLog("Approximate: MaxAtomSearchRetSize %d cut the full-text candidates at %zu field records\n", limit,
                   m_vBMCandidateDoc.size());
        m_bCut = true;
        return false;
    }
    m_vBMCandidateDoc.push_back(candidate);
    return true;
}

BMRecord FieldRecord(int64_t fieldKey) {
    uint32_t dl = 0;
    // The low 32 bits of the key are the offset, bits 32 to 39 the shard, and the record's length
    // is discarded.
    return g_pBMEngine->GetDoc2TermBuffer(static_cast<uint32_t>(fieldKey), static_cast<uint8_t>(fieldKey >> 32), &dl);
}

uint32_t TermFreq(BMRecord record, uint32_t termNumber) {
    // The -1 for an absent term becomes 0.
    return static_cast<uint32_t>(std::max(GetTermFreq(record, termNumber), 0));
}

int32_t GetTermFreq(BMRecord record, uint32_t termNumber) { return RecordTermFreq(record, termNumber); }

float ScoreTerm(uint32_t documents, uint32_t df, uint32_t tf, uint32_t dl, uint32_t avgdl, int32_t qtf,
                float k1, float b, float k3) {
    return Contribution(WeighTerm(documents, df, qtf, k3), tf, LengthPart(dl, avgdl, k1, b), k1);
}

TermWeight WeighTerm(uint32_t documents, uint32_t df, int32_t qtf, float k3) {
    const int32_t others = static_cast<int32_t>(documents - df);
    const float fqtf = static_cast<float>(qtf);
    // With N=1000 and df=10, idf = ln(990.5/10.5 + 1), about 4.56, computed in double and then
    // narrowed. With qtf=1 the query factor is 1 for any k3.
    return {static_cast<float>(std::log((others + 0.5) / (df + 0.5) + 1)), fqtf * (k3 + 1) / (fqtf + k3)};
}

}  // namespace qav
