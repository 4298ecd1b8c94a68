#include "qav/index/build/sentence_stream.h"

#include <algorithm>
#include <cstring>

namespace qav {

namespace {

static_assert(sizeof(StreamedUnit) == 8, "units are written as they lie in memory");

// A line starts with one byte of these flags; a line number (i64) follows
// when it has one, then, when collected, the word and unit counts (u32 each),
// the word places (u32 each) and the units (8 bytes each).
constexpr uint8_t kHasLineNumber = 1;
constexpr uint8_t kCollected = 2;
constexpr uint8_t kClosingBar = 4;

constexpr size_t kBufferBytes = size_t{1} << 20;
// More words or units than a line could hold mark a damaged file.
constexpr uint32_t kMostPerLine = uint32_t{1} << 24;

}  // namespace

bool SentenceStreamWriter::Open(const std::string& path) {
    file_ = qz::OpenFile(path, "wb");
    buffer_.assign(kBufferBytes, 0);
    used_ = 0;
    failed_ = false;
    return is_open();
}

unsigned char* SentenceStreamWriter::Room(size_t size) {
    if (used_ + size > buffer_.size()) Flush();
    // A line longer than the buffer (a line of tens of thousands of words)
    // gets a buffer of its size.
    if (size > buffer_.size()) buffer_.resize(size);
    unsigned char* at = buffer_.data() + used_;
    used_ += size;
    return at;
}

void SentenceStreamWriter::Flush() {
    if (used_ > 0 && !failed_ && fwrite(buffer_.data(), 1, used_, file_.get()) != used_) failed_ = true;
    used_ = 0;
}

void SentenceStreamWriter::Add(bool hasLineNo, int64_t lineNo, const SentenceUnits* sentence,
                               const std::vector<uint32_t>& wordPlaces, const std::vector<uint32_t>& unitPlaces) {
    if (!file_) return;
    uint8_t flags = 0;
    if (hasLineNo) flags |= kHasLineNumber;
    if (sentence) flags |= kCollected;
    if (sentence && sentence->closing_bar) flags |= kClosingBar;
    const auto words = static_cast<uint32_t>(sentence ? wordPlaces.size() : 0);
    const auto units = static_cast<uint32_t>(sentence ? sentence->units.size() : 0);
    // The line's bytes are laid out in place: copied field by field into a
    // growing buffer, they cost most of the stream's share of the count.
    const size_t size = 1 + (hasLineNo ? sizeof lineNo : 0) +
                        (sentence ? 2 * sizeof(uint32_t) + sizeof(uint32_t) * words + sizeof(StreamedUnit) * units : 0);
    unsigned char* to = Room(size);
    *to++ = flags;
    auto put = [&to](const void* bytes, size_t n) {
        std::memcpy(to, bytes, n);
        to += n;
    };
    if (hasLineNo) put(&lineNo, sizeof lineNo);
    if (sentence) {
        put(&words, sizeof words);
        put(&units, sizeof units);
        if (words > 0) put(wordPlaces.data(), sizeof(uint32_t) * words);
        for (uint32_t i = 0; i < units; ++i) {
            const CSortIdxUnit& fields = sentence->units[i].fields;
            const StreamedUnit unit{unitPlaces[i], fields.index, fields.clause, fields.span};
            put(&unit, sizeof unit);
        }
    }
}

bool SentenceStreamWriter::Close() {
    if (!file_) return false;
    Flush();
    return qz::CloseFile(file_) && !failed_;
}

bool SentenceStreamReader::Open(const std::string& path) {
    file_ = qz::OpenFile(path, "rb");
    buffer_.resize(kBufferBytes);
    at_ = end_ = 0;
    failed_ = !file_;
    return !failed_;
}

bool SentenceStreamReader::Take(void* out, size_t size) {
    auto* to = static_cast<unsigned char*>(out);
    while (size > 0) {
        if (at_ == end_) {
            end_ = fread(buffer_.data(), 1, buffer_.size(), file_.get());
            at_ = 0;
            if (end_ == 0) return false;
        }
        const size_t n = std::min(size, end_ - at_);
        std::memcpy(to, buffer_.data() + at_, n);
        at_ += n;
        to += n;
        size -= n;
    }
    return true;
}

bool SentenceStreamReader::Next(StreamedLine& line) {
    if (!file_ || failed_) return false;
    uint8_t flags = 0;
    if (!Take(&flags, 1)) {
        // A clean end falls between lines.
        failed_ = ferror(file_.get()) != 0;
        return false;
    }
    line.has_line_no = (flags & kHasLineNumber) != 0;
    line.line_no = 0;
    line.collected = (flags & kCollected) != 0;
    line.closing_bar = (flags & kClosingBar) != 0;
    line.words.clear();
    line.units.clear();
    bool whole = !line.has_line_no || Take(&line.line_no, sizeof line.line_no);
    if (whole && line.collected) {
        uint32_t words = 0;
        uint32_t units = 0;
        whole = Take(&words, sizeof words) && Take(&units, sizeof units) && words <= kMostPerLine &&
                units <= kMostPerLine;
        if (whole) {
            line.words.resize(words);
            line.units.resize(units);
            whole = Take(line.words.data(), sizeof(uint32_t) * words) &&
                    Take(line.units.data(), sizeof(StreamedUnit) * units);
        }
    }
    if (!whole) failed_ = true;
    return whole;
}

}  // namespace qav
