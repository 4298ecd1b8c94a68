// Attribute text: items separated by blanks, tabs or ';', where "[...]" and
// double-quoted stretches keep separators inside an item; an item is
// key=value split at the first '=', a bare item is a value of "Tag"; a value
// names several values separated by blanks, tabs, ';', '[' and ']'.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Items and pieces hold at most this many bytes less one.
constexpr size_t kItemSize = 51200;

// Whether text of this length is one item as it stands (the most frequent
// attribute text, such as "POS=n"): nothing in it splits or protects.
bool IsPlainItem(const char* text, size_t length);

// Splits attribute text into items; n = the item count, items[0..n-1]
// overwritten in place (the vector grows only when too short).
void SplitAVEx(const char* text, std::vector<std::string>& items, int& n);

// Splits an item at its first '='; an item without one is a value of "Tag".
void SplitItem(const std::string& item, std::string& key, std::string& value);

// The values of a value text: split at blanks, tabs, ';', '[' and ']', empty
// pieces dropped; every double quote is removed, and from the first one on
// nothing splits any more.
std::vector<std::string> SplitValues(const char* value);

// The unit index keys an attribute files its unit under: name=piece for
// every piece of the value (split as SplitValues splits, quotes left alone),
// and name=* for a name beginning with 'U' or 'R'. Each key is handed to
// take(key, context), valid for that call only.
void ForEachIndexKey(std::string_view name, std::string_view value, void (*take)(std::string_view, void*),
                     void* context);
template <class Take>
void ForEachIndexKey(std::string_view name, std::string_view value, Take&& take) {
    ForEachIndexKey(
        name, value, [](std::string_view key, void* context) { (*static_cast<Take*>(context))(key); },
        const_cast<void*>(static_cast<const void*>(&take)));
}

// Rewrites text in place into a '|' list: brackets removed, a run of blanks
// and tabs becomes one '|', except at the start and right after a bracket.
void TransferKV(std::string& text);

}  // namespace zel
