// The terms of a ranked query and the candidate (document, field) records
// they collect.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/search/bm_kept_array.h"
#include "qav/index/base/config.h"

namespace qav {

using TermCounts = std::map<std::string, int32_t>;
using TermFields = std::map<std::string, std::set<int32_t>>;

// Splits a query text at tabs, line feeds and blanks into "word" or
// "word/tag" tokens and counts the words that are neither numbers (when
// dropNumbers), stop words nor stop-tagged. A tag that names a field limits
// the word to that field; any other token allows every field.
void CountQueryEx(const std::string& text, const std::vector<std::string>& fieldNames, const StrSet& stopWords,
                  const StrSet& stopTags, bool dropNumbers, TermCounts* counts, TermFields* fields);

class CBMQuery {
public:
    // Looks the terms up in the engine's term table, loads their postings
    // (unless loadPostings is false: a search that reads them in place
    // loads them with LoadPostings only if it falls back to the buffers)
    // and orders the items by df, larger first. False when no term is known.
    bool QueryTerm2Doc(const TermCounts& counts, const TermFields& fields, bool loadPostings = true);
    // Loads the postings of every item that lacks them.
    void LoadPostings();
    void clear() { m_Items.clear(); }
    // This query becomes the items of first followed by those of second.
    void JoinQuery(const CBMQuery& first, const CBMQuery& second);

    struct Item {
        const bm::CHashNodeBM* node;
        int32_t qtf;
        BMRecordBuffer postings;  // held for the whole search once loaded
    };
    std::vector<Item> m_Items;
    TermFields m_Fields;
};

// One candidate: a (document, field) record holding a query term.
struct CBMOneDoc {
    float score = 0;
    uint32_t dl = 0;
    int64_t fieldKey = 0;  // shard << 32 | term-list offset
    int64_t docKey = 0;    // shard << 32 | document offset
    int32_t field = 0;
};

class CBMCandidatesDoc {
public:
    // False when the list already holds limit ("MaxAtomSearchRetSize")
    // candidates: the list is then cut, which is logged the first time.
    bool Add(const CBMOneDoc& candidate, int32_t limit);
    void clear() {
        m_vBMCandidateDoc.clear();
        m_Merged.clear();
        m_bCut = false;
    }

    std::vector<CBMOneDoc> m_vBMCandidateDoc;
    BMKeptArray<CBMOneDoc> m_Merged;
    bool m_bCut = false;
};

// The field record of a field-record key, read from the engine's shards.
BMRecord FieldRecord(int64_t fieldKey);
// Term frequency of termNumber in a document-to-term record, or 0.
uint32_t TermFreq(BMRecord record, uint32_t termNumber);
// The same, or -1 when the record does not hold the term.
int32_t GetTermFreq(BMRecord record, uint32_t termNumber);
// Logs "DocID:%lld\tFieldID:%lld\tScore:%f\n" for the candidate.
void printBMDoc(const CBMOneDoc& candidate);

// One term's BM25 contribution, in single precision:
//   idf * (tf (k1 + 1) / ((1 - b + dl b / avgdl) k1 + tf)) * (qtf (k3 + 1) / (qtf + k3))
// with idf = ln((N - df + 0.5) / (df + 0.5) + 1), each step rounded as written.
float ScoreTerm(uint32_t documents, uint32_t df, uint32_t tf, uint32_t dl, uint32_t avgdl, int32_t qtf,
                float k1, float b, float k3);
// The same in parts, for a search that scores many records: the term's idf
// and query factor, the record's (1 - b + dl b / avgdl) k1, and the
// contribution from them, equal to ScoreTerm's to the last bit.
struct TermWeight {
    float idf;
    float queryFactor;
};
TermWeight WeighTerm(uint32_t documents, uint32_t df, int32_t qtf, float k3);
// Inline: a ranked page computes it once a record.
inline float LengthPart(uint32_t dl, uint32_t avgdl, float k1, float b) {
    // A field that no document has would have no average length; its
    // records are then scored as if of average length 1.
    const float average = static_cast<float>(avgdl == 0 ? 1 : avgdl);
    return (1 - b + static_cast<float>(dl) * b / average) * k1;
}
inline float Contribution(TermWeight weight, uint32_t tf, float lengthPart, float k1) {
    const float ftf = static_cast<float>(tf);
    return weight.idf * (ftf * (k1 + 1) / (lengthPart + ftf)) * weight.queryFactor;
}

}  // namespace qav
