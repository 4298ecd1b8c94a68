/*
 * Decodes the backslash escapes of rule-action text. AppendDecodedAction scans the text and skips
 * each two-byte GBK character whole. It replaces each backslash pair that DecodedActionEscape maps
 * with one character.
 */
#include "zel/rules/format/action_escapes.h"

namespace zel {

char DecodedActionEscape(char c) {
    switch (c) {
        case '&': return '"';
        case '*': return '{';
        case '-': return '+';
        case '/': return '~';
        case '!': return '#';
        case '<': return '[';
        case '>': return ']';
        case '@': return '\n';
        case '_': return '?';
        case '`': return '$';
        case '|': return '}';
        default: return 0;
    }
}

void AppendDecodedAction(const std::string& text, std::string& out) {
    // Most actions hold no backslash at all.
    if (text.find('\\') == std::string::npos) {
        out.append(text);
        return;
    }
    out.reserve(out.size() + text.size());
    // Copied a run at a time up to each escape.
    size_t copied = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (static_cast<unsigned char>(text[i]) >= 0x81 && i + 1 < text.size()) {
            ++i;
            continue;
        }
        // A backslash at the end, or before an unlisted character, stays as it is.
        const char decoded = text[i] == '\\' && i + 1 < text.size() ? DecodedActionEscape(text[i + 1]) : 0;
        if (!decoded) continue;
        out.append(text, copied, i - copied).push_back(decoded);
        // Skips the escaped character: "a\&b" appends "a" and '"', sets copied to 3, and the tail
        // then adds "b".
        copied = ++i + 1;
    }
    out.append(text, copied, std::string::npos);
}

}  // namespace zel
