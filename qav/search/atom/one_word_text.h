// A text query whose text is one word of the word list, whole: a record
// makes a hit for certain where the word its text begins with has that
// word's identifier. A count of a frequent word so tests most of its
// millions of records by one identifier, not by the word's text read and
// compared word by word.
#pragma once

#include <cstdint>
#include <limits>

#include "qav/index/format/record_compare.h"
#include "qav/search/atom/atom_query.h"
#include "qav/search/atom/make_ret_info.h"

namespace qav {

class OneWordText {
public:
    OneWordText(const RecordCompareContext& corpus, const CAtomSearchQuery& query);

    // True when MakeRetInfo makes a hit of the record, whose hit lies in the
    // sentence at `sentence` (HitSentenceOf); false where it may not, which
    // is for MakeRetInfo to tell. Inline: counts ask it of every record.
    bool MakesHit(const RecordCompareContext& corpus, const OffsetRecordInfo& record, uint32_t sentence) const {
        if (m_step == 0 || record.fileNo >= corpus.files.size()) return false;
        const CorpusFile& file = corpus.files[record.fileNo];
        const int64_t at = int64_t{record.position} + record.wordIndex + m_step;
        if (at < 0 || at >= int64_t{file.count} || file.words[at] != m_id) return false;
        // The hit starts at the word, counted from its sentence's first place.
        const int64_t start = at - int64_t{sentence};
        if (start < std::numeric_limits<int16_t>::min() || start > std::numeric_limits<int16_t>::max()) return false;
        return IsWordAt(corpus, record.fileNo, record.position);
    }

private:
    uint32_t m_id = 0;
    // Where the text's word lies from the record's anchor: +1 after it, -1
    // before it; 0 where the query is not of this kind.
    int m_step = 0;
};

}  // namespace qav
