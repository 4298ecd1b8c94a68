#include "qav/index/format/mapped_word_list.h"

#include <algorithm>
#include <cerrno>

#include "common/platform/byte_codec.h"
#include "common/platform/byte_cursor.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/word.h"

namespace qav {

namespace {

// Smallest sizes of one entry in each section of the word list file:
// length and identifier, then length alone.
constexpr uint64_t kMinEntryBytesByText = 8;
constexpr uint64_t kMinEntryBytesById = 4;
// Bytes of an entry of the text order besides its text: length, identifier.
constexpr uint32_t kTextEntryFrame = 8;

}  // namespace

bool MappedWordList::Open(const std::string& path, ReadStop& stop, const std::string& placesPath,
                          const WordListIdentity& identity) {
    Close();
    if (!file_.Open(path)) {
        stop.open_error = errno;
        return false;
    }
    if (file_.size() > UINT32_MAX) {
        Close();
        stop.open_error = EFBIG;
        return false;
    }
    if (!placesPath.empty() && placesFile_.Open(placesPath, identity)) {
        const uint64_t words = file_.size() >= sizeof(uint32_t) ? qz::bytes::Load<uint32_t>(file_.data()) : 0;
        if (placesFile_.places().count == words) {
            places_ = placesFile_.places();
            return true;
        }
        QavLog("Warning: word places file %s does not hold the words of %s; the word list is walked instead\n",
               placesPath.c_str(), path.c_str());
        placesFile_.Close();
    }
    if (Read(stop)) return true;
    Close();
    return false;
}

void MappedWordList::Close() {
    std::vector<uint32_t>().swap(byText_);
    qz::WrittenWholeArray<uint32_t>().swap(byId_);
    placesFile_.Close();
    places_ = WordPlaces();
    file_.Close();
}

// Reads both sections; a refusal leaves in stop the section, entry and byte
// where the file went wrong. Tight loops over the mapped bytes: a start walks
// every entry of both sections, about a hundred thousand at 500M.
bool MappedWordList::Read(ReadStop& stop) {
    const unsigned char* const begin = file_.data();
    const uint64_t size = file_.size();
    stop.size = size;
    stop.Begin("words", 0);
    if (size < sizeof(uint32_t)) return false;
    const uint32_t n = qz::bytes::Load<uint32_t>(begin);
    stop.count = n;
    if (n > (size - sizeof(uint32_t)) / (kMinEntryBytesByText + kMinEntryBytesById)) return false;
    byText_.resize(WordTextPlaceCount(n));
    byId_.resize(n);
    // Entry i at byte at: a length below the limit, that many text bytes
    // and, in the text order, an identifier below n.
    uint64_t at = sizeof(uint32_t);
    for (uint32_t i = 0; i < n; ++i) {
        if (i % kWordTextStride == 0) byText_[i / kWordTextStride] = static_cast<uint32_t>(at);
        const uint64_t length = size - at >= 4 ? qz::bytes::Load<uint32_t>(begin + at) : kMaxWordTextBytes + 1;
        const uint64_t next = at + kTextEntryFrame + length;
        if (length > kMaxWordTextBytes || next > size || qz::bytes::Load<uint32_t>(begin + next - 4) >= n) {
            stop.Entry(uint64_t{i} + 1, at);
            return false;
        }
        at = next;
    }
    stop.Begin("words by identifier", at);
    stop.count = n;
    uint32_t* const places = byId_.data();
    for (uint32_t i = 0; i < n; ++i) {
        places[i] = static_cast<uint32_t>(at);
        const uint64_t length = size - at >= 4 ? qz::bytes::Load<uint32_t>(begin + at) : kMaxWordTextBytes + 1;
        const uint64_t next = at + sizeof(uint32_t) + length;
        if (length > kMaxWordTextBytes || next > size) {
            stop.Entry(uint64_t{i} + 1, at);
            return false;
        }
        at = next;
    }
    stop.Entry(uint64_t{n} + 1, at);
    if (at != size) return false;
    places_ = WordPlaces{byId_.data(), n, byText_.data()};
    return true;
}

int32_t MappedWordList::Word2No(std::string_view text) const {
    // The first entry not before text lies after the last kept place that
    // is before it (or is the very first entry), within kWordTextStride
    // entries. A place that leaves the file ends the search: a text there
    // reads as empty.
    const uint32_t* const first = places_.by_text;
    const uint32_t* const end = first + WordTextPlaceCount(places_.count);
    if (first == end) return -1;
    const uint32_t* next = std::lower_bound(
        first, end, text, [this](uint32_t at, std::string_view key) { return TextAt(at).value_or("") < key; });
    const bool fromFirst = next == first;
    size_t entry = fromFirst ? 0 : static_cast<size_t>(next - first - 1) * kWordTextStride;
    uint32_t at = fromFirst ? *next : *(next - 1);
    for (; entry < places_.count; ++entry) {
        const std::optional<std::string_view> found = TextAt(at);
        // The identifier follows the text.
        if (!found || found->size() + sizeof(uint32_t) > file_.size() - sizeof(uint32_t) - at) return -1;
        if (!(*found < text)) {
            if (*found != text) return -1;
            return static_cast<int32_t>(
                qz::bytes::Load<uint32_t>(reinterpret_cast<const unsigned char*>(found->data() + found->size())));
        }
        at += kTextEntryFrame + static_cast<uint32_t>(found->size());
    }
    return -1;
}

}  // namespace qav
