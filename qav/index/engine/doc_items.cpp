/*
 * Builds and searches the flat per-document item store. AddItems appends a document's "key=value"
 * items to one shared text and one item array, sorted by key and deduplicated within the document,
 * and records where the document's items end. Find binary-searches that document's slice.
 */
#include "qav/index/engine/doc_items.h"

#include <algorithm>

namespace qav {

void DocItems::clear() {
    text_.clear();
    items_.clear();
    ends_.clear();
    documents_ = 0;
}

void DocItems::AddItems(const std::vector<std::string_view>& lines) {
    const size_t begin = items_.size();
    for (const std::string_view line : lines) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        // The key and value are stored back to back without the '='; for example, "ab=xyz"
        // appended at text size 10 gives key offset 10, 2 key bytes and 3 value bytes.
        items_.push_back(Item{text_.size(), static_cast<uint32_t>(equals),
                              static_cast<uint32_t>(line.size() - equals - 1)});
        text_.append(line.substr(0, equals));
        text_.append(line.substr(equals + 1));
    }
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(begin);
    const auto byKey = [this](const Item& a, const Item& b) { return Key(a) < Key(b); };
    // A stable sort keeps equal keys in line order, so the loop below lets the later line
    // overwrite the earlier one.
    std::stable_sort(first, items_.end(), byKey);
    // Of equal keys the last added stays, the place of the first.
    auto kept = first;
    for (auto item = first; item != items_.end(); ++item) {
        if (kept != first && Key(*(kept - 1)) == Key(*item))
            *(kept - 1) = *item;
        else
            *kept++ = *item;
    }
    items_.erase(kept, items_.end());
    // A document whose lines all lack '=' adds no end entry and reads as a document without items.
    if (items_.size() > begin) {
        // Sized once for all documents, as a table grown document by
        // document moved onto fresh pages at every doubling.
        if (ends_.empty()) ends_.reserve(std::max(expected_, documents_ + 1));
        // Documents since the last one with items get begin as their end, which equals the
        // previous end, so their slices are empty.
        ends_.resize(documents_, begin);
        ends_.push_back(items_.size());
    }
    ++documents_;
}

bool DocItems::Find(size_t doc, std::string_view key, std::string_view* value) const {
    const auto first = items_.begin() + static_cast<std::ptrdiff_t>(Begin(doc));
    const auto last = items_.begin() + static_cast<std::ptrdiff_t>(End(doc));
    const auto found = std::lower_bound(first, last, key, [this](const Item& item, std::string_view k) {
        return Key(item) < k;
    });
    // lower_bound relies on each document's slice being sorted by key, which AddItems ensures.
    if (found == last || Key(*found) != key) return false;
    *value = Value(*found);
    return true;
}

}  // namespace qav
