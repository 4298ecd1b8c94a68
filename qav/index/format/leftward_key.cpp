#include "qav/index/format/leftward_key.h"

#include <algorithm>
#include <vector>

#include "common/text/gbk_char.h"
#include "common/text/text_utils.h"
#include "qav/index/format/word_endings.h"
#include "qav/index/format/word_list.h"

namespace qav {

namespace {

// The pairs of bytes read leftward from the end of bytes, each in its own
// order; a lone first byte is left out, as its pair begins before it.
void AppendPairsFromEnd(std::string_view bytes, std::string& out) {
    for (size_t end = bytes.size(); end >= 2; end -= 2) out.append(bytes.substr(end - 2, 2));
}

// A word's part of a left context.
std::string WordReading(std::string_view word) {
    std::string reading;
    AppendPairsFromEnd(word.substr(0, word.size() / 2 * 2), reading);
    return reading;
}

// The beginning that the readings of the text's end met so far share; none
// until one is met (no words make that end).
class Shared {
public:
    bool Known() const { return known_; }
    const std::string& Text() const { return text_; }

    // Meets the reading `first` followed by `rest`.
    void Meet(std::string_view first, std::string_view rest) {
        if (!known_) {
            known_ = true;
            text_.assign(first).append(rest);
            return;
        }
        size_t same = 0;
        while (same < text_.size()) {
            const size_t inRest = same - std::min(same, first.size());
            const bool inFirst = same < first.size();
            if (!inFirst && inRest >= rest.size()) break;
            if (text_[same] != (inFirst ? first[same] : rest[inRest])) break;
            ++same;
        }
        text_.resize(same);
    }

private:
    bool known_ = false;
    std::string text_;
};

}  // namespace

std::string LeftwardTextKey(std::string_view query, const CWordList& words, const WordEndings& endings) {
    std::string text;
    // Where each character begins, the text's end last, and how many
    // characters of one byte come before each of them.
    std::vector<size_t> starts;
    std::vector<size_t> oneByteBefore;
    size_t oneByte = 0;
    for (size_t i = 0; i < query.size();) {
        const size_t length = qz::GbkCharLen(query.data() + i, query.size() - i);
        if (length > 1 || !qz::IsBlank(query[i])) {
            starts.push_back(text.size());
            oneByteBefore.push_back(oneByte);
            text.append(query.substr(i, length));
            oneByte += length == 1;
        }
        i += length;
    }
    starts.push_back(text.size());
    oneByteBefore.push_back(oneByte);

    // shared[k]: what the readings share from the end of the text's first k
    // characters leftward, where a word of the corpus ends there. At the
    // text's beginning a reading runs on into what lies before it, unknown.
    std::vector<Shared> shared(starts.size());
    shared[0].Meet("", "");
    for (size_t k = 1; k < starts.size(); ++k) {
        const size_t end = starts[k];
        for (size_t j = k; j-- > 0 && end - starts[j] <= endings.LongestWord();) {
            if (!shared[j].Known()) continue;
            const std::string_view word = std::string_view(text).substr(starts[j], end - starts[j]);
            // Words of two-byte characters read alike wherever they begin:
            // whether the list holds one changes nothing but the key's length.
            if (oneByteBefore[k] > oneByteBefore[j] && words.Word2No(word) < 0) continue;
            shared[k].Meet(WordReading(word), shared[j].Text());
        }
        // A word that begins before the text and ends here: the reading
        // stops where its pairs take a byte from before the text.
        const std::string_view head = std::string_view(text).substr(0, end);
        std::string reading;
        if (oneByteBefore[k] == 0 || endings.LongerOneByteWordEndsWith(head, false)) {
            AppendPairsFromEnd(head, reading);
            shared[k].Meet(reading, "");
        }
        if (endings.LongerOneByteWordEndsWith(head, true)) {
            reading.clear();
            AppendPairsFromEnd(head.substr(0, end - 1), reading);
            shared[k].Meet(reading, "");
        }
    }
    // No words of the list make the text's end: no record holds it.
    if (!shared.back().Known()) {
        std::string reading;
        AppendPairsFromEnd(text, reading);
        return reading;
    }
    return shared.back().Text();
}

}  // namespace qav
