#include "qav/search/atom/one_word_text.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "qav/search/atom/segment.h"

namespace qav {

OneWordText::OneWordText(const RecordCompareContext& corpus, const CAtomSearchQuery& query) {
    // Only the plain text kinds read the text from a word next to the anchor
    // with nothing else to test: no dots (which may run past a sentence's
    // end), no waves (which need units beside the hit), no "|" (which may be
    // a sentence's end mark). English texts are matched by the records' own
    // order, not spelled.
    if (corpus.language != kLanguageChinese || query.ids.size() != 1 || query.ids[0] == kNotAWord) return;
    if (query.type != UNIT_HZ_R && query.type != UNIT_HZ_L) return;
    if (query.queryLength != static_cast<int>(query.pattern.size()) || query.pattern == "|") return;
    if (std::any_of(query.waves.begin(), query.waves.end(), [](const CBracketInfo& wave) { return wave.value != 0; }))
        return;
    const std::optional<std::string_view> text = corpus.WordText(query.ids[0]);
    if (!text || *text != query.pattern) return;
    m_id = query.ids[0];
    m_step = query.type == UNIT_HZ_R ? 1 : -1;
}

}  // namespace qav
