#include "zel/rules/tables/whole_text_convert.h"

#include "common/text/encoding.h"

namespace zel {
namespace {

// The converters count a C text when given no room, then fill a destination
// of that size.
template <class Convert>
void AppendConverted(const std::string& piece, Convert convert, std::string& out) {
    const int n = convert(piece.c_str(), nullptr, 0);
    if (n <= 0) return;
    const size_t start = out.size();
    out.resize(start + static_cast<size_t>(n) + 1);
    convert(piece.c_str(), out.data() + start, n + 1);
    out.resize(start + static_cast<size_t>(n));
}

// Converts the text piece by piece between NUL bytes, which it keeps: an
// answer built from a script's text holds all of it.
template <class Convert>
std::string ConvertWhole(const std::string& text, Convert convert) {
    std::string out;
    size_t from = 0;
    for (size_t nul = text.find('\0'); nul != std::string::npos; nul = text.find('\0', from)) {
        AppendConverted(text.substr(from, nul - from), convert, out);
        out += '\0';
        from = nul + 1;
    }
    AppendConverted(from == 0 ? text : text.substr(from), convert, out);
    return out;
}

}  // namespace

std::string GbkToUtf8(const std::string& gbk) { return ConvertWhole(gbk, gbk_to_utf8); }
std::string Utf8ToGbk(const std::string& utf8) { return ConvertWhole(utf8, utf8_to_gbk); }

}  // namespace zel
