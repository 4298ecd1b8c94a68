#include "qav/search/merge/one_word_hits.h"

#include <algorithm>
#include <string_view>

#include "qav/index/format/word_list.h"
#include "qav/search/atom/make_ret_info.h"

namespace qav {

bool OneWordHitLength(const RecordCompareContext& corpus, const CAtomSearchQuery& query, uint8_t& length) {
    // Only a Chinese text spells its words byte for byte, and only without
    // dots does the text alone decide where the walk over the words stops.
    if (query.type != UNIT_HZ_R || corpus.language != kLanguageChinese || !corpus.wordList ||
        query.queryLength != static_cast<int>(query.pattern.size()))
        return false;
    const std::string_view text = query.pattern;
    for (size_t bytes = 0; bytes < text.size(); ++bytes)
        if (corpus.wordList->Word2No(text.substr(0, bytes)) >= 0) return false;
    length = static_cast<uint8_t>(std::min<uint64_t>(uint64_t{1} + WaveCount(query, 0) + WaveCount(query, 1), 255));
    return true;
}

}  // namespace qav
