#include "qav/index/format/sentence_starts.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "common/platform/file_handle.h"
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

}  // namespace

bool SentenceStarts::Load(const std::string& path, const std::vector<uint32_t>& fileLengths) {
    starts_.clear();
    std::string text;
    if (!qz::ReadWholeFile(path, text)) return false;
    std::vector<std::vector<uint32_t>> starts(fileLengths.size());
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
        std::vector<uint32_t>& file = starts[fileNo];
        // A line of no word takes the key of the sentence after it.
        if (!file.empty() && place < file.back()) return false;
        if (file.empty() || place != file.back()) file.push_back(place);
    }
    starts_ = std::move(starts);
    return true;
}

bool SentenceStarts::StartsAt(uint8_t fileNo, int64_t place) const {
    if (fileNo >= starts_.size() || place < 0 || place > UINT32_MAX) return false;
    const std::vector<uint32_t>& file = starts_[fileNo];
    return std::binary_search(file.begin(), file.end(), static_cast<uint32_t>(place));
}

int64_t SentenceStarts::StartOf(uint8_t fileNo, int64_t place) const {
    if (fileNo >= starts_.size() || place < 0 || place > UINT32_MAX) return -1;
    const std::vector<uint32_t>& file = starts_[fileNo];
    const auto after = std::upper_bound(file.begin(), file.end(), static_cast<uint32_t>(place));
    return after == file.begin() ? -1 : int64_t{*std::prev(after)};
}

}  // namespace qav
