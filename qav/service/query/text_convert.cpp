#include "qav/service/query/text_convert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdint>

#include "common/text/cp936_tables.h"
#include "common/text/encoding.h"
#include "common/text/utf8_check.h"

namespace qav {

namespace {

// The converters count in int; longer texts are converted up to that size.
int ClampedLength(size_t length) { return static_cast<int>(std::min<size_t>(length, INT_MAX - 1)); }

// Where a conversion stands in its GBK text: the next byte to read and the
// characters converted before it.
struct GbkReading {
    size_t at = 0;
    size_t chars = 0;
};

// Converts the GBK characters of bytes from reading->at on into out, until
// the text (length bytes) ends, maxChars characters are converted or out
// reaches limit, before which there is room for one more character; returns
// the end of what it wrote. One pass, as the converters of
// common/text/encoding.h read GBK: a lead byte takes the byte after it
// whatever it is, a lead byte that ends the text is dropped, and a byte or
// pair without a character becomes a blank.
char* ConvertGbk(const unsigned char* bytes, size_t length, size_t maxChars, GbkReading* reading, char* out,
                 const char* limit) {
    size_t i = reading->at;
    size_t chars = reading->chars;
    for (; i < length && chars < maxChars && out < limit; ++i, ++chars) {
        // The table holds every ASCII byte but zero as itself.
        if (bytes[i] > 0 && bytes[i] < 0x80) {
            *out++ = static_cast<char>(bytes[i]);
            continue;
        }
        size_t index = size_t{bytes[i]} * 256;
        if (bytes[i] >= 0x81 && bytes[i] <= 0xFE) {
            if (i + 1 == length) {
                i = length;
                break;
            }
            index += bytes[++i];
        }
        const unsigned unit = qz::g_gbk2ucs[index] ? qz::g_gbk2ucs[index] : ' ';
        if (unit < 0x80) {
            *out++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
            *out++ = static_cast<char>(0xC0 | (unit >> 6));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else {
            *out++ = static_cast<char>(0xE0 | (unit >> 12));
            *out++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *out++ = static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    reading->at = i;
    reading->chars = chars;
    return out;
}

}  // namespace

size_t QavGbkPrefixLength(std::string_view gbk, size_t maxBytes) {
    size_t end = 0;
    while (end < gbk.size()) {
        const size_t width = cv_is_gbk_leadbyte(static_cast<unsigned char>(gbk[end])) ? 2 : 1;
        if (end + width > maxBytes || end + width > gbk.size()) break;
        end += width;
    }
    return end;
}

std::string QavUtf8ToGbk(std::string_view utf8, size_t maxBytes) {
    std::string gbk = qz::Utf8ToGbkText(utf8.substr(0, static_cast<size_t>(ClampedLength(utf8.size()))));
    gbk.resize(QavGbkPrefixLength(gbk, maxBytes));
    return gbk;
}

std::string QavGbkToUtf8(std::string_view gbk, size_t maxChars) {
    const size_t length = static_cast<size_t>(ClampedLength(gbk.size()));
    const auto* bytes = reinterpret_cast<const unsigned char*>(gbk.data());
    // Written through a pointer into a block on the stack, which is appended
    // to the text each time it fills: the text is sized for GBK's two-byte
    // characters (three bytes each in UTF-8) and touches no more memory than
    // it holds, where room for the longest answer (three bytes for each byte
    // read) and a copy out of it cost a large answer a fresh page fault per
    // page of both. Appending a byte at a time checks the room for every
    // byte, which cost as much as the conversion.
    const size_t read = maxChars < length / 2 ? 2 * maxChars : length;  // bytes at most
    std::string utf8;
    utf8.reserve(read + read / 2);
    constexpr size_t kBlockBytes = 2048;
    char block[kBlockBytes + kUtf8BytesPerTextByte];
    GbkReading reading;
    do {
        const char* end = ConvertGbk(bytes, length, maxChars, &reading, block, block + kBlockBytes);
        utf8.append(block, static_cast<size_t>(end - block));
    } while (reading.at < length && reading.chars < maxChars);
    return utf8;
}

std::string QavTextInUtf8(std::string_view text, size_t maxChars) {
    return qz::IsValidUtf8(text) ? std::string(text) : QavGbkToUtf8(text, maxChars);
}

size_t QavTextInUtf8Into(std::string_view text, char* out) {
    size_t written = text.size();
    if (qz::IsValidUtf8(text)) {
        std::memcpy(out, text.data(), text.size());
    } else {
        const size_t length = static_cast<size_t>(ClampedLength(text.size()));
        GbkReading reading;
        // Three bytes at most for each byte read: the room never runs out
        // before the text does.
        written = static_cast<size_t>(ConvertGbk(reinterpret_cast<const unsigned char*>(text.data()), length, kWholeText,
                                                 &reading, out, out + kUtf8BytesPerTextByte * length) -
                                      out);
    }
    out[written] = '\0';
    return written;
}

}  // namespace qav
