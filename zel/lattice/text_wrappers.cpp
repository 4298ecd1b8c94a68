#include "zel/lattice/text_wrappers.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/text/cp936_tables.h"
#include "common/text/encoding.h"
#include "common/text/utf8_check.h"
#include "zel/lattice/gbk_step.h"

namespace zel {

namespace {

using Converter = int (*)(const char*, char*, int);

// Length of the longest prefix of whole characters that fits in limit bytes.
size_t WholeUtf8Prefix(const char* text, size_t length, size_t limit) {
    return qz::Utf8PrefixLength({text, length}, limit);
}

size_t WholeGbkPrefix(const char* text, size_t length, size_t limit) {
    size_t end = 0;
    while (end < length) {
        size_t bytes = GbkCharBytes(text + end);
        if (bytes == 0 || end + bytes > limit) break;
        end += bytes;
    }
    return end;
}

int Convert(Converter convert, size_t (*prefix)(const char*, size_t, size_t), const char* source,
            char* destination) {
    destination[0] = '\0';
    int length = convert(source, destination, kConvertSize);
    if (length < kConvertSize) return length;
    // Cut: convert the whole text aside and keep whole characters only.
    std::vector<char> whole(static_cast<size_t>(length) + 1);
    if (convert(source, whole.data(), length + 1) < 0) return -1;
    size_t kept = prefix(whole.data(), static_cast<size_t>(length), kConvertSize - 1);
    std::memcpy(destination, whole.data(), kept);
    destination[kept] = '\0';
    return length;
}

}  // namespace

int UTF8_2_GBK(const char* source, char* destination) {
    return Convert(utf8_to_gbk, WholeGbkPrefix, source, destination);
}

int GBK2UTF8(const char* source, char* destination) {
    return Convert(gbk_to_utf8, WholeUtf8Prefix, source, destination);
}

namespace {

bool IsFourByteLead(char byte) {
    const unsigned char lead = static_cast<unsigned char>(byte);
    return lead >= 0xF0 && lead <= 0xF4;
}

// The UTF-8 character at text[at] of a size-byte text as one UCS-2 unit, at
// moved past it; 0 for what the general converter decodes otherwise (a
// character of four bytes or more, a stray, cut or overlong sequence).
unsigned DecodeShort(const char* text, size_t size, size_t& at) {
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80) {
        ++at;
        return lead;
    }
    unsigned unit = 0;
    if (lead >= 0xC0 && lead < 0xE0 && at + 1 < size && qz::IsUtf8ContinuationByte(text[at + 1])) {
        unit = (lead & 0x1Fu) << 6 | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu);
        at += 2;
    } else if (lead >= 0xE0 && lead < 0xF0 && at + 2 < size && qz::IsUtf8ContinuationByte(text[at + 1]) &&
               qz::IsUtf8ContinuationByte(text[at + 2])) {
        unit = (lead & 0x0Fu) << 12 | (static_cast<unsigned char>(text[at + 1]) & 0x3Fu) << 6 |
               (static_cast<unsigned char>(text[at + 2]) & 0x3Fu);
        at += 3;
    }
    return unit;
}

// Converts a text of one- to three-byte characters in one pass, as the
// general converter would, into gbk (room for size bytes); the length
// written, or -1 for any other text. Every word of a sentence passes here,
// where the general way's scans and calls per character cost several times
// the conversion.
int ShortCharactersToGbk(const char* utf8, size_t size, char* gbk) {
    char* at = gbk;
    for (size_t read = 0; read < size;) {
        const unsigned unit = DecodeShort(utf8, size, read);
        if (unit == 0) return -1;
        const uint16_t code = qz::g_ucs2gbk[unit];
        const unsigned char high = static_cast<unsigned char>(code >> 8);
        const unsigned char low = static_cast<unsigned char>(code & 0xFF);
        // A GBK lead byte lies in 0x81..0xFE.
        if (high >= 0x81 && high <= 0xFE) {
            *at++ = static_cast<char>(high);
            *at++ = static_cast<char>(low);
        } else {
            *at++ = low ? static_cast<char>(low) : ' ';
        }
    }
    return static_cast<int>(at - gbk);
}

// The same into a string. A word is written on the stack and copied once:
// sizing the answer twice cost more than converting it.
bool ShortCharactersToGbk(const char* utf8, size_t size, std::string& out) {
    // A character never takes more bytes in GBK than in UTF-8.
    char room[64];
    if (size > sizeof room) {
        out.resize(size);
        const int length = ShortCharactersToGbk(utf8, size, out.data());
        if (length < 0) return false;
        out.resize(static_cast<size_t>(length));
        return true;
    }
    const int length = ShortCharactersToGbk(utf8, size, room);
    if (length < 0) return false;
    out = std::string(room, static_cast<size_t>(length));
    return true;
}

}  // namespace

std::string Utf8ToGbkWhole(const char* utf8) {
    if (!utf8) return {};
    const size_t size = std::strlen(utf8);
    // ASCII is the same in both (tags and most keys are).
    if (std::all_of(utf8, utf8 + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return std::string(utf8, size);
    std::string converted;
    if (ShortCharactersToGbk(utf8, size, converted)) return converted;
    // A character beyond U+FFFF, which the converter drops, keeps its place
    // as the white square (its four bytes hold the square's three). Most
    // texts hold none and are converted where they stand.
    std::string squared;
    const char* text = utf8;
    if (std::any_of(utf8, utf8 + size, IsFourByteLead)) {
        squared = utf8;
        for (size_t at = 0; at < squared.size(); ++at) {
            if (!IsFourByteLead(squared[at]) || at + 3 >= squared.size()) continue;
            squared.replace(at, 4, "\xE2\x96\xA1");
            at += 2;
        }
        text = squared.c_str();
    }
    // A character never takes more bytes in GBK than in UTF-8.
    std::string out(size + 1, '\0');
    const int length = cv_utf8_to_gbk(text, out.data(), static_cast<int>(out.size()));
    out.resize(length > 0 ? std::min(static_cast<size_t>(length), out.size() - 1) : 0);
    return out;
}

size_t Utf8ToGbkInto(const char* utf8, size_t size, char* out) {
    if (std::all_of(utf8, utf8 + size, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::memcpy(out, utf8, size);
        return size;
    }
    const int length = ShortCharactersToGbk(utf8, size, out);
    if (length >= 0) return static_cast<size_t>(length);
    const std::string converted = Utf8ToGbkWhole(utf8);
    const size_t written = std::min(converted.size(), size);
    std::memcpy(out, converted.data(), written);
    return written;
}

std::string Utf8Of(const char* gbk) {
    // A two-byte character takes at most three bytes in UTF-8.
    std::string out(std::strlen(gbk) * 2 + 1, '\0');
    const int length = cv_gbk_to_utf8(gbk, out.data(), static_cast<int>(out.size()));
    out.resize(length > 0 ? std::min(static_cast<size_t>(length), out.size() - 1) : 0);
    return out;
}

}  // namespace zel
