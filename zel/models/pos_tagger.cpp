/*
 * Tags segmented GBK words with a Viterbi search. InitLattice builds one column of candidate items
 * per word, and Search gives each item of column 1 onward its best score through the previous
 * column, along with a back pointer. BestTags then follows the back pointers from the last column.
 * Callers wrap the words in two full-stop columns, so the first and last columns carry no answer
 * and tags[i] belongs to column i + 1. POSTagger and TagWords run InitLattice, Search and then the
 * read-out, in that order, on the same handle.
 */
#include "zel/models/pos_tagger.h"

#include <limits>
#include <vector>

#include "zel/models/crf_seg.h"
#include "zel/models/crf_template.h"
#include "zel/models/pos_dict.h"

namespace zel {
namespace {

// Weight of a tag pair the dictionary does not hold.
constexpr float kMissingBigram = -10000000.0f;
// The GBK full stop that wraps a sentence for tagging.
constexpr char kFullStop[] = "\xA1\xA3";

// The text cut to at most limit bytes at a word boundary (a blank).
std::string_view CutAtBlank(std::string_view text, size_t limit) {
    if (text.size() <= limit) return text;
    // The blank may sit at byte limit itself: "ab cd" with limit 2 gives "ab"; text with no blank
    // in range gives an empty view.
    size_t blank = text.substr(0, limit + 1).rfind(' ');
    return blank == std::string_view::npos ? std::string_view() : text.substr(0, blank);
}

}  // namespace

float CRFPOS::GetBigram(const CDictSearch* dict, const std::string& a, const std::string& b) {
    if (dict == nullptr) return 0.0f;
    CDictItem entry;
    // Pair weights are kept as dictionary entries keyed "A/B"; without a dictionary every pair
    // weighs 0.
    if (!dict->DictSearch(a + "/" + b, entry) || entry.weights.empty()) return kMissingBigram;
    return entry.weights.front();
}

void CRFPOS::InitLattice(const std::vector<std::string>& words, const CDictSearch* dict) {
    columns_.assign(words.size(), CColumn());
    for (size_t k = 0; k < words.size(); ++k) columns_[k].SetColumn(words[k], dict);
}

void CRFPOS::SetVP(const CDictSearch* dict, size_t i, CItem& c) const {
    const std::vector<CItem>& previous = columns_[i - 1].items();
    float best = -std::numeric_limits<float>::infinity();
    int back = -1;
    for (size_t j = 0; j < previous.size(); ++j) {
        float s = GetBigram(dict, previous[j].tag, c.tag) + previous[j].score;
        // The first candidate is always taken, so back is set whenever the previous column has
        // items; ties keep the earliest.
        if (back < 0 || s > best) {
            best = s;
            back = static_cast<int>(j);
        }
    }
    c.score += best;
    c.back = back;
}

void CRFPOS::Search(const CDictSearch* dict) {
    for (size_t i = 1; i < columns_.size(); ++i)
        for (CItem& c : columns_[i].items()) SetVP(dict, i, c);
}

std::vector<std::string> CRFPOS::BestTags() const {
    const size_t n = columns_.size();
    std::vector<std::string> tags(n < 2 ? 0 : n - 2);
    if (n < 3 || columns_[n - 1].items().empty()) return tags;
    // The path starts from the first item of the closing full-stop column.
    int back = columns_[n - 1].items().front().back;
    for (size_t i = n - 2; i >= 1; --i) {
        const std::vector<CItem>& items = columns_[i].items();
        // A word without candidates (an entry with no pair) ends the path.
        if (back < 0 || back >= static_cast<int>(items.size())) break;
        tags[i - 1] = items[back].tag;
        back = items[back].back;
    }
    return tags;
}

void CRFPOS::GetPOS(std::string& out, size_t limit) const {
    out.clear();
    const std::vector<std::string> tags = BestTags();
    for (size_t i = 0; i < tags.size(); ++i) {
        if (tags[i].empty()) continue;
        std::string tagged = columns_[i + 1].text() + "/" + tags[i] + " ";
        // Stops at the first word that would reach the limit, leaving a byte for a terminator.
        if (out.size() + tagged.size() >= limit) break;
        out += tagged;
    }
}

std::vector<std::string> TagWords(CRFPOS& handle, const CDictSearch* dict, const std::vector<std::string>& words) {
    std::vector<std::string> wrapped;
    wrapped.reserve(words.size() + 2);
    wrapped.emplace_back(kFullStop);
    wrapped.insert(wrapped.end(), words.begin(), words.end());
    wrapped.emplace_back(kFullStop);
    handle.InitLattice(wrapped, dict);
    handle.Search(dict);
    return handle.BestTags();
}

bool POSTagger(CRFPOS& handle, const CDictSearch* dict, std::string_view words, std::string& out) {
    std::string wrapped = std::string(kFullStop) + " ";
    wrapped += CutAtBlank(words, kMaxTaggedWordsBytes);
    wrapped += std::string(" ") + kFullStop;
    std::vector<std::string> parts;
    SplitString(wrapped, " ", parts);
    handle.InitLattice(parts, dict);
    handle.Search(dict);
    handle.GetPOS(out, kMaxTaggedAnswerBytes);
    return true;
}

}  // namespace zel
