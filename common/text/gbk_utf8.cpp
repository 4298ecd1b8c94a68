/*
 * A first gbk_to_utf8 call without a buffer gives the length; the second fills length + 1 bytes,
 * and the spare last byte is then dropped.
 */
#include "common/text/gbk_utf8.h"

#include "common/text/encoding.h"

namespace qz {

std::string Utf8OfGbk(const std::string& gbk) {
    const int length = gbk_to_utf8(gbk.c_str(), nullptr, 0);
    if (length <= 0) return std::string();
    std::string utf8(static_cast<size_t>(length) + 1, '\0');
    gbk_to_utf8(gbk.c_str(), utf8.data(), length + 1);
    utf8.resize(static_cast<size_t>(length));
    return utf8;
}

}  // namespace qz
