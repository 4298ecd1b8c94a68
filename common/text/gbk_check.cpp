#include "common/text/gbk_check.h"

#include "common/text/gbk_char.h"

namespace qz {

size_t FirstNonGbkByte(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const size_t step = GbkCharLen(text.data() + i, text.size() - i);
        if (step == 1 && lead >= 0x81 && lead <= 0xFE) return i;
        i += step;
    }
    return std::string_view::npos;
}

bool LooksLikeUtf8(std::string_view text) {
    bool beyondAscii = false;
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        beyondAscii = beyondAscii || length > 1;
        i += length;
    }
    return beyondAscii;
}

GbkCheck CheckGbkText(std::string_view text) {
    GbkCheck check;
    const bool utf8 = LooksLikeUtf8(text);
    size_t line = 1;
    for (size_t start = 0; start < text.size(); ++line) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view content = text.substr(start, end - start);
        if (utf8) {
            for (char c : content) {
                if (static_cast<unsigned char>(c) >= 0x80) {
                    check.line = line;
                    check.utf8 = true;
                    return check;
                }
            }
        } else {
            const size_t bad = FirstNonGbkByte(content);
            if (bad != std::string_view::npos) {
                check.line = line;
                check.byte = bad + 1;
                check.utf8 = LooksLikeUtf8(content);
                return check;
            }
        }
        start = end + 1;
    }
    return check;
}

std::string NotGbkMessage(const std::string& file, const GbkCheck& check) {
    std::string text = file + " line " + std::to_string(check.line) + " is not GBK text";
    text += check.utf8 ? ", it reads as UTF-8" : " (byte " + std::to_string(check.byte) + ")";
    return text + "; convert the file to GBK";
}

}  // namespace qz
