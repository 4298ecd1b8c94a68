// The grammar library's conversion entry points: whole texts of at most
// 65,536 bytes, converted into a destination of that size.
#pragma once

#include <cstddef>
#include <string>

namespace zel {

constexpr int kConvertSize = 65536;

// NUL-terminated source; the destination must hold kConvertSize bytes. A
// text that does not fit is cut after its last whole character that does.
// Returns the length of the whole converted text, or -1 when the
// converter's work area cannot be allocated (destination then empty).
int UTF8_2_GBK(const char* source, char* destination);
int GBK2UTF8(const char* source, char* destination);
// The whole GBK text in UTF-8, however long.
std::string Utf8Of(const char* gbk);
// The whole UTF-8 text in GBK, however long; empty for a null source. A
// character beyond U+FFFF becomes the white square.
std::string Utf8ToGbkWhole(const char* utf8);
// The same for the size bytes of a NUL-terminated text, written to out,
// which has room for size bytes (a character never takes more bytes in GBK
// than in UTF-8); the bytes written. A reader of sentence after sentence
// converts its words one after another into one buffer.
size_t Utf8ToGbkInto(const char* utf8, size_t size, char* out);

}  // namespace zel
