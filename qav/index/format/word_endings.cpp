/*
 * Gathers from a word list its longest text length and the byte-reversed texts of words that hold
 * a one-byte character. These are sorted and split by odd or even length, so words ending with a
 * text form a contiguous run. WordEndingsOnUse builds them on first request under a mutex and
 * rebuilds them when asked about another list.
 */
#include "qav/index/format/word_endings.h"

#include <algorithm>
#include <atomic>
#include <optional>

#include "common/text/gbk_char.h"
#include "qav/index/format/word_list.h"

namespace qav {

namespace {

bool HoldsOneByteCharacter(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const size_t length = qz::GbkCharLen(text.data() + i, text.size() - i);
        if (length == 1) return true;
        i += length;
    }
    return false;
}

}  // namespace

WordEndings::WordEndings(const CWordList& words) {
    // Shared by all instances; serials start at 1 and never repeat within a process.
    static std::atomic<uint64_t> made{0};
    serial_ = ++made;
    const uint32_t count = words.IdCount();
    for (uint32_t id = 0; id < count; ++id) {
        const std::optional<std::string_view> text = words.Text(id);
        if (!text) continue;
        longest_ = std::max(longest_, text->size());
        if (HoldsOneByteCharacter(*text)) reversed_[text->size() % 2].emplace_back(text->rbegin(), text->rend());
    }
    for (std::vector<std::string>& list : reversed_) std::sort(list.begin(), list.end());
}

bool WordEndings::LongerOneByteWordEndsWith(std::string_view ending, bool oddLength) const {
    const std::string key(ending.rbegin(), ending.rend());
    const std::vector<std::string>& list = reversed_[oddLength ? 1 : 0];
    // The word that is the ending itself, if there is one, sorts first in the run.
    auto it = std::lower_bound(list.begin(), list.end(), key);
    if (it != list.end() && *it == key) ++it;
    return it != list.end() && it->compare(0, key.size(), key) == 0;
}

const WordEndings& WordEndingsOnUse::Of(const CWordList& words) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!made_ || madeFrom_ != &words) {
        made_ = std::make_unique<const WordEndings>(words);
        madeFrom_ = &words;
    }
    return *made_;
}

void WordEndingsOnUse::Forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    made_.reset();
    madeFrom_ = nullptr;
}

}  // namespace qav
