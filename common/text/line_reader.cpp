#include "common/text/line_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/text/gbk_char.h"

namespace qz {

namespace {
constexpr size_t kBlockBytes = 1 << 16;

// Whether the last byte of text is the lead byte of a character whose trail
// byte is not in text.
bool EndsInLeadByte(const std::string& text) {
    size_t at = 0;
    while (at + 1 < text.size()) at += GbkCharLen(text.data() + at, text.size() - at);
    const unsigned char last = static_cast<unsigned char>(text.back());
    return at + 1 == text.size() && last >= 0x81 && last <= 0xFE;
}

// A block, or for a smaller regular file its length and a byte more, so that
// the first read takes it whole and the second meets its end. A file that
// grows meanwhile is still read to its end, a buffer at a time.
size_t BufferBytes(FILE* file) {
    struct stat info {};
    if (!file || fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<uint64_t>(info.st_size) >= kBlockBytes)
        return kBlockBytes;
    return static_cast<size_t>(info.st_size) + 1;
}
}  // namespace

LineReader::LineReader(FILE* file, size_t maxBytes, LongLines longLines)
    : file_(file), max_bytes_(maxBytes), long_lines_(longLines), capacity_(BufferBytes(file_)),
      buffer_(new char[capacity_]) {}

LineReader::LineReader(const std::string& path, size_t maxBytes, LongLines longLines)
    : owned_(OpenFile(path, "rb")), file_(owned_.get()), max_bytes_(maxBytes), long_lines_(longLines),
      capacity_(BufferBytes(file_)), buffer_(new char[capacity_]) {
    // The reader's own block is the buffer: a stream buffer beside it would
    // only cost a fresh page for every file read.
    if (file_) setvbuf(file_, nullptr, _IONBF, 0);
}

bool LineReader::Fill() {
    begin_ = 0;
    end_ = file_ ? fread(buffer_.get(), 1, capacity_, file_) : 0;
    return end_ > 0;
}

LineReader::Result LineReader::Next(std::string& line) {
    return long_lines_ == LongLines::kRefuse ? NextWhole(line) : NextPiece(line);
}

LineReader::Result LineReader::NextWhole(std::string& line) {
    line.clear();
    size_t length = 0;  // bytes of the line seen, kept or not
    bool seen_any = false;
    bool has_nul = false;
    for (;;) {
        if (begin_ == end_ && !Fill()) {
            if (!seen_any) return kEnd;
            break;
        }
        seen_any = true;
        const char* start = buffer_.get() + begin_;
        size_t available = end_ - begin_;
        const char* newline = static_cast<const char*>(memchr(start, '\n', available));
        size_t piece = newline ? static_cast<size_t>(newline - start) : available;
        // Keep one byte past the limit so that a final "\r" can still be cut.
        if (line.size() <= max_bytes_) line.append(start, std::min(piece, max_bytes_ + 1 - line.size()));
        if (memchr(start, '\0', piece)) has_nul = true;
        length += piece;
        begin_ += piece;
        if (newline) {
            ++begin_;
            break;
        }
    }
    if (length > 0 && length <= max_bytes_ + 1 && line.back() == '\r') {
        line.pop_back();
        --length;
    }
    if (length > max_bytes_) {
        line.resize(max_bytes_);
        return kTooLong;
    }
    return has_nul ? kHasNul : kLine;
}

LineReader::Result LineReader::NextPiece(std::string& line) {
    line.clear();
    // A piece is what a buffer of max_bytes_ holds beside its closing zero.
    const size_t limit = max_bytes_ > 1 ? max_bytes_ - 1 : 1;
    bool ended = false;
    while (!ended && line.size() < limit) {
        if (begin_ == end_ && !Fill()) {
            ended = true;  // the file's last line
            break;
        }
        const char* start = buffer_.get() + begin_;
        size_t take = std::min(end_ - begin_, limit - line.size());
        if (const void* newline = memchr(start, '\n', take)) {
            take = static_cast<size_t>(static_cast<const char*>(newline) - start) + 1;
            ended = true;
        }
        line.append(start, take);
        begin_ += take;
    }
    if (line.size() == limit && limit > 1 && long_lines_ == LongLines::kSplitGbk && EndsInLeadByte(line)) {
        // The byte just taken is still in the buffer: the next piece starts with it.
        line.pop_back();
        --begin_;
    }
    if (line.empty()) return kEnd;
    piece_ends_line_ = ended;
    // The files are text: a zero byte ends the piece's content.
    const size_t content = strnlen(line.data(), line.size());
    piece_held_zero_ = content < line.size();
    line.resize(content);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return kLine;
}

TextPieces::TextPieces(std::string_view text, size_t maxBytes)
    : rest_(text), max_bytes_(maxBytes), has_zero_byte_(!text.empty() && memchr(text.data(), 0, text.size()) != nullptr) {}

}  // namespace qz
