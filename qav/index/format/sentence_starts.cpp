#include "qav/index/format/sentence_starts.h"

#include <algorithm>
#include <string_view>

#include "common/platform/file_handle.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/data_file.h"

namespace qav {

namespace {

// The decimal number at the start of text, which must hold one; its end in
// end. Keys are below 2^40, so 19 digits are plenty and never overflow.
bool LeadingKey(std::string_view text, uint64_t& value, size_t& end) {
    value = 0;
    end = 0;
    while (end < text.size() && end < 19 && text[end] >= '0' && text[end] <= '9')
        value = value * 10 + static_cast<uint64_t>(text[end++] - '0');
    return end > 0;
}

// The start bits of an identifier file; false when it does not fit (Load).
bool ReadStartBits(const std::string& path, const std::vector<uint32_t>& fileLengths,
                   std::vector<std::vector<uint64_t>>& out) {
    out.clear();
    std::string text;
    if (!qz::ReadWholeFile(path, text)) return false;
    std::vector<std::vector<uint64_t>> starts(fileLengths.size());
    for (size_t f = 0; f < fileLengths.size(); ++f) starts[f].assign((size_t{fileLengths[f]} + 63) / 64, 0);
    std::vector<int64_t> last(fileLengths.size(), -1);
    std::string_view rest(text);
    while (!rest.empty()) {
        const size_t lineEnd = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        uint64_t key = 0;
        size_t keyEnd = 0;
        if (!LeadingKey(line, key, keyEnd) || keyEnd >= line.size() || line[keyEnd] != '\t') return false;
        const uint64_t fileNo = key >> 32;
        const uint32_t place = static_cast<uint32_t>(key);
        if (fileNo >= starts.size() || place < kFirstWordPosition || place >= fileLengths[fileNo]) return false;
        // A line of no word takes the key of the sentence after it.
        if (int64_t{place} < last[fileNo]) return false;
        last[fileNo] = place;
        starts[fileNo][place / 64] |= uint64_t{1} << (place % 64);
    }
    out = std::move(starts);
    return true;
}

}  // namespace

bool SentenceStarts::Load(const std::string& path, const std::vector<uint32_t>& fileLengths) {
    loaded_ = std::make_unique<Loaded>();
    std::call_once(loaded_->once, [] {});
    loaded_->ok = ReadStartBits(path, fileLengths, loaded_->bits);
    if (!loaded_->ok) {
        loaded_.reset();
        return false;
    }
    loaded_->ready = &loaded_->bits;
    return true;
}

void SentenceStarts::LoadWhenAsked(const std::string& path, const std::vector<uint32_t>& fileLengths) {
    loaded_ = std::make_unique<Loaded>();
    loaded_->path = path;
    loaded_->fileLengths = fileLengths;
}

const SentenceStarts::Bits* SentenceStarts::FirstStarts() const {
    Loaded& loaded = *loaded_;
    std::call_once(loaded.once, [&loaded] {
        loaded.ok = ReadStartBits(loaded.path, loaded.fileLengths, loaded.bits);
        if (loaded.ok) loaded.ready.store(&loaded.bits, std::memory_order_release);
        loaded.failed.store(!loaded.ok, std::memory_order_relaxed);
        if (!loaded.ok)
            QavLog("Warning: %s does not fit the data files: a sentence that ends with a clause separator is not "
                   "told from the next (rebuild the index)\n",
                   loaded.path.c_str());
    });
    return loaded.ok ? &loaded.bits : nullptr;
}

int64_t SentenceStarts::StartOf(uint8_t fileNo, int64_t place) const {
    const Bits* starts = Starts();
    if (!starts || fileNo >= starts->size() || place < 0) return -1;
    const std::vector<uint64_t>& bits = (*starts)[fileNo];
    const uint64_t at = static_cast<uint64_t>(place);
    if (at / 64 >= bits.size()) return -1;
    // The bits at and below the place, then whole words back: a sentence
    // is a few words long, so a few words of bits are read at most.
    size_t word = at / 64;
    uint64_t below = bits[word] & (~uint64_t{0} >> (63 - at % 64));
    while (below == 0) {
        if (word == 0) return -1;
        below = bits[--word];
    }
    return static_cast<int64_t>(word * 64 + 63 - static_cast<size_t>(__builtin_clzll(below)));
}

}  // namespace qav
