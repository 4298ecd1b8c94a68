#include "common/text/gbk_check.h"

#include <cstdint>

#include "common/text/byte_words.h"
#include "common/text/gbk_char.h"
#include "common/text/line_reader.h"
#include "common/text/zero_bytes.h"

namespace qz {

// Corpus text is Chinese characters between short ASCII runs (tags, blanks,
// English words): a run is passed up to eight bytes at a time, and the
// characters beyond ASCII are stepped through two bytes at a time without
// looking at words. Only a lead byte can start a bad character.
size_t FirstNonGbkByte(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            if (size - i < 8) {
                ++i;
                continue;
            }
            const uint64_t high = words::Load(text.data() + i) & words::kHighBits;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
            // Straight to the first byte beyond ASCII: the lowest set bit is the first byte in memory.
            i += high == 0 ? 8 : static_cast<size_t>(__builtin_ctzll(high)) / 8;
#else
            i += high == 0 ? 8 : 1;
#endif
            continue;
        }
        // 0x80 and 0xFF are characters of one byte; 0x81-0xFE lead two.
        if (static_cast<unsigned char>(lead - 0x81) > 0xFE - 0x81) {
            ++i;
            continue;
        }
        // A lead byte without its trail byte.
        if (GbkCharLen(text.data() + i, size - i) != 2) return i;
        i += 2;
    }
    return std::string_view::npos;
}

namespace {

// What a UTF-8 reading of a text finds: whether it is well-formed, and
// whether it holds a character beyond ASCII and a Chinese one.
struct Utf8Reading {
    bool wellFormed = true;
    bool beyondAscii = false;
    bool chinese = false;
};

// Ideographs, their radicals and the marks written with them, full-width
// forms included: the code points of Chinese text, three bytes each.
bool IsChineseCodePoint(uint32_t code) {
    return (code >= 0x2E80 && code <= 0x9FFF) || (code >= 0xF900 && code <= 0xFAFF) ||
           (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFFEF);
}

Utf8Reading ReadAsUtf8(std::string_view text) {
    Utf8Reading reading;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return Utf8Reading{false, false, false};
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return Utf8Reading{false, false, false};
            code = (code << 6) | (next & 0x3F);
        }
        reading.beyondAscii = reading.beyondAscii || length > 1;
        reading.chinese = reading.chinese || (length == 3 && IsChineseCodePoint(code));
        i += length;
    }
    return reading;
}

}  // namespace

bool LooksLikeUtf8(std::string_view text) {
    const Utf8Reading reading = ReadAsUtf8(text);
    return reading.wellFormed && reading.beyondAscii;
}

void GbkLineCheck::Line(std::string_view line) {
    ++lines_;
    bool ascii = true;
    for (char c : line) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return;
    if (beyondAscii_ == 0) beyondAscii_ = lines_;
    const Utf8Reading reading = ReadAsUtf8(line);
    utf8_ = utf8_ && reading.wellFormed;
    utf8Chinese_ = utf8Chinese_ || reading.chinese;
    if (notGbk_.line == 0) {
        const size_t bad = FirstNonGbkByte(line);
        if (bad != std::string_view::npos) {
            notGbk_.line = lines_;
            notGbk_.byte = bad + 1;
            notGbk_.utf8 = LooksLikeUtf8(line);
        }
    }
}

GbkCheck GbkLineCheck::Result() const {
    if (beyondAscii_ != 0 && utf8_ && utf8Chinese_) return GbkCheck{beyondAscii_, 0, true};
    return notGbk_;
}

GbkCheck CheckGbkText(std::string_view text) {
    GbkLineCheck check;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        check.Line(text.substr(start, end - start));
        start = end + 1;
    }
    GbkCheck result = check.Result();
    result.zeroByteLine = ZeroByteLineOfText(text);
    return result;
}

bool CheckGbkFile(const std::string& path, GbkCheck& check) {
    LineReader reader(path, kMaxLineBytes, LongLines::kSplitGbk);
    if (!reader.ok()) return false;
    GbkLineCheck lines;
    std::string line;
    size_t number = 1, zeroByteLine = 0;
    while (reader.Next(line) != LineReader::kEnd) {
        lines.Line(line);
        if (zeroByteLine == 0 && reader.PieceHeldZeroByte()) zeroByteLine = number;
        if (reader.PieceEndsLine()) ++number;
    }
    check = lines.Result();
    check.zeroByteLine = zeroByteLine;
    return true;
}

std::string NotGbkMessage(const std::string& file, const GbkCheck& check) {
    std::string text = file + " line " + std::to_string(check.line) + " is not GBK text";
    text += check.utf8 ? ", it reads as UTF-8" : " (byte " + std::to_string(check.byte) + ")";
    return text + "; convert the file to GBK";
}

}  // namespace qz
