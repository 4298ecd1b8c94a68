// Reads the text lines of corpus, data and index text files. Every stage of an
// index build reads its lines through this class, so a line refused by one
// stage is refused by all of them in the same way.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "common/platform/file_handle.h"

namespace qz {

// Longest corpus line (line end excluded) a build accepts.
constexpr size_t kMaxLineBytes = 102400;
// Longest line of a data text file: a line number, a tab and a corpus line.
constexpr size_t kMaxDataLineBytes = kMaxLineBytes + 24;

// What becomes of a line longer than the reader's limit.
enum class LongLines {
    // Reported as kTooLong with its first maxBytes bytes; zero bytes are
    // reported as kHasNul.
    kRefuse,
    // The fixed-size text files of an index: a line arrives in pieces of at
    // most maxBytes - 1 bytes (line end included), each cut at a zero byte
    // and then of its final "\n" and "\r", every piece a kLine.
    kSplit,
    // As kSplit, for GBK text: a piece that fills up ends before a two-byte
    // character it would cut, so every piece holds whole characters.
    kSplitGbk,
};

class LineReader {
public:
    enum Result {
        kLine,     // a line, its "\n" and then its "\r" removed
        kTooLong,  // longer than the limit; line holds its first limit bytes
        kHasNul,   // holds a zero byte, which no later stage could carry
        kEnd,
    };

    // Reads from file (not owned); maxBytes bounds the line content.
    explicit LineReader(FILE* file, size_t maxBytes = kMaxLineBytes, LongLines longLines = LongLines::kRefuse);
    // Opens path "rb" and owns it; ok() tells whether it opened.
    LineReader(const std::string& path, size_t maxBytes, LongLines longLines);

    bool ok() const { return file_ != nullptr; }
    Result Next(std::string& line);
    // After a piece of a splitting reader: whether it closes its line, and
    // whether a zero byte cut its content short.
    bool PieceEndsLine() const { return piece_ends_line_; }
    bool PieceHeldZeroByte() const { return piece_held_zero_; }

private:
    Result NextWhole(std::string& line);
    Result NextPiece(std::string& line);
    bool Fill();

    FileHandle owned_;
    FILE* file_;
    size_t max_bytes_;
    LongLines long_lines_;
    // Sized to the file when it is a regular file smaller than a block: a
    // start reads several files of a few hundred bytes, and a block each
    // stretched the heap by a fresh page or two per file.
    size_t capacity_;
    // Left unset: a reader of a small file (an index's settings, a stop-word
    // list) then touches only the memory its bytes fill.
    std::unique_ptr<char[]> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    bool piece_ends_line_ = false;
    bool piece_held_zero_ = false;
};

// The pieces a LongLines::kSplit reader of maxBytes gives, taken from text
// in memory as views into it: a file of many short lines read whole costs a
// copy of each line less.
class TextPieces {
public:
    TextPieces(std::string_view text, size_t maxBytes);
    // The next piece; false at the end of the text. Inline: an index's text
    // files have tens of thousands of short lines.
    bool Next(std::string_view& piece) {
        if (rest_.empty()) return false;
        const size_t limit = max_bytes_ > 1 ? max_bytes_ - 1 : 1;
        size_t take = std::min(rest_.size(), limit);
        if (const void* newline = std::memchr(rest_.data(), '\n', take))
            take = static_cast<size_t>(static_cast<const char*>(newline) - rest_.data()) + 1;
        piece = rest_.substr(0, take);
        rest_.remove_prefix(take);
        if (has_zero_byte_) piece = piece.substr(0, strnlen(piece.data(), piece.size()));
        if (!piece.empty() && piece.back() == '\n') piece.remove_suffix(1);
        if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
        return true;
    }

private:
    std::string_view rest_;
    size_t max_bytes_;
    bool has_zero_byte_;  // text files seldom have any: then no piece is searched for one
};

}  // namespace qz
