/*
 * Picks out the word-table names a rule condition mentions. AddConditionTables trims the
 * condition's brackets and leading marks and splits it at '&' and '|' outside two-byte characters.
 * It keeps an item's value when the item's key compares with tables and LooksLikeTableName accepts
 * the value.
 */
#include "zel/rules/format/table_names.h"

namespace zel {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

bool ComparesWithTables(const std::string& key) {
    return key == "Tab" || key == "Word" || key == "HeadWord" || key == "UF" || key == "Prefix" || key == "Suffix";
}

}  // namespace

bool LooksLikeTableName(const std::string& text) {
    if (text.size() < 2 || !IsAsciiLetter(text[0]) || text == "XB") return false;
    // ULeft, UEntry, UThis and their kin name units.
    if (text[0] == 'U' && text[1] >= 'A' && text[1] <= 'Z') return false;
    for (char c : text) {
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
    }
    return true;
}

void AddConditionTables(const std::string& condition, std::set<std::string>& names) {
    size_t start = 0;
    while (start < condition.size() && (condition[start] == '[' || condition[start] == '|' || condition[start] == '_'))
        ++start;
    size_t end = condition.size();
    while (end > start && condition[end - 1] == ']') --end;
    std::string item;
    const auto take = [&names](const std::string& text) {
        const size_t equals = text.find('=');
        if (equals == std::string::npos) return;
        std::string key = text.substr(0, equals);
        // A negated key loses its '!': "[Tab=Names&Word!=Foo]" gives items "Tab=Names" and
        // "Word!=Foo", adding Names and Foo.
        if (!key.empty() && key.back() == '!') key.pop_back();
        const std::string value = text.substr(equals + 1);
        if (ComparesWithTables(key) && LooksLikeTableName(value)) names.insert(value);
    };
    // A two-byte character is stepped over whole: its second byte may be '|'.
    for (size_t at = start; at < end; ++at) {
        // A lead byte at the end has no second byte and is taken alone.
        if (static_cast<unsigned char>(condition[at]) >= 0x81 && at + 1 < end) {
            item.append(condition, at++, 2);
        } else if (condition[at] == '&' || condition[at] == '|') {
            take(item);
            item.clear();
        } else {
            item += condition[at];
        }
    }
    // The last item has no separator after it.
    take(item);
}

}  // namespace zel
