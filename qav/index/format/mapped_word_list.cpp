#include "qav/index/format/mapped_word_list.h"

#include <algorithm>
#include <cerrno>

#include "common/platform/byte_cursor.h"
#include "qav/index/format/word.h"

namespace qav {

namespace {

// Smallest sizes of one entry in each section of the word list file:
// length and identifier, then length alone.
constexpr uint64_t kMinEntryBytesByText = 8;
constexpr uint64_t kMinEntryBytesById = 4;

}  // namespace

bool MappedWordList::Open(const std::string& path, ReadStop& stop) {
    Close();
    if (!file_.Open(path)) {
        stop.open_error = errno;
        return false;
    }
    if (Read(stop)) return true;
    Close();
    return false;
}

void MappedWordList::Close() {
    std::vector<TextEntry>().swap(byText_);
    std::vector<std::string_view>().swap(byId_);
    file_.Close();
}

// Reads both sections, keeping in stop where it is, so that a refusal can
// say where the file went wrong.
bool MappedWordList::Read(ReadStop& stop) {
    qz::ByteCursor in(file_.data(), file_.size());
    stop.size = file_.size();
    const auto at = [&] { return stop.size - in.remaining(); };
    uint32_t n;
    stop.Begin("words", 0);
    if (!in.Fixed(&n)) return false;
    stop.count = n;
    if (n > in.remaining() / (kMinEntryBytesByText + kMinEntryBytesById)) return false;
    byText_.resize(n);
    byId_.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        stop.Entry(i + 1, at());
        TextEntry& entry = byText_[i];
        if (!in.LengthText(kMaxWordTextBytes + 1, &entry.text) || !in.Fixed(&entry.id) || entry.id >= n) return false;
    }
    stop.Begin("words by identifier", at());
    stop.count = n;
    for (uint32_t i = 0; i < n; ++i) {
        stop.Entry(i + 1, at());
        if (!in.LengthText(kMaxWordTextBytes + 1, &byId_[i])) return false;
    }
    stop.Entry(uint64_t{n} + 1, at());
    return in.AtEnd();
}

int32_t MappedWordList::Word2No(std::string_view text) const {
    auto it = std::lower_bound(byText_.begin(), byText_.end(), text,
                               [](const TextEntry& entry, std::string_view key) { return entry.text < key; });
    return it != byText_.end() && it->text == text ? static_cast<int32_t>(it->id) : -1;
}

}  // namespace qav
