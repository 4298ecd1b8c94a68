// The key/value items of an index's documents, flat: every key and value in
// one text and each document's items, sorted by key, in one array. An index
// holds tens of thousands of documents, mostly with no item or a few; a map
// per document cost a start more than all the rest of reading them. Where
// the items end is kept only up to the last document that has any: an index
// whose documents have none writes no table a document, which cost a start
// a fresh page for every 512 documents.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qav {

class DocItems {
public:
    size_t size() const { return documents_; }
    void clear();
    // Room for this many documents' ends, taken once a document has items.
    void reserve(size_t documents) { expected_ = documents; }

    // Appends a document of "key=value" lines; a line without "=" is no item,
    // and of one key the last line holds.
    void Add(const std::vector<std::string_view>& lines) {
        if (lines.empty()) {  // most documents: nothing to keep
            ++documents_;
            return;
        }
        AddItems(lines);
    }
    // The value of key in document doc (< size()); false when it has none.
    bool Find(size_t doc, std::string_view key, std::string_view* value) const;
    // Calls visit(key, value) for document doc's items in key order.
    template <typename Visit>
    void ForEach(size_t doc, Visit visit) const {
        for (size_t i = Begin(doc), end = End(doc); i < end; ++i) visit(Key(items_[i]), Value(items_[i]));
    }

private:
    void AddItems(const std::vector<std::string_view>& lines);

    struct Item {
        size_t key;  // offset in text_; the value follows the key
        uint32_t key_bytes;
        uint32_t value_bytes;
    };
    size_t End(size_t doc) const { return doc < ends_.size() ? ends_[doc] : items_.size(); }
    size_t Begin(size_t doc) const { return doc == 0 ? 0 : End(doc - 1); }
    std::string_view Key(const Item& item) const { return {text_.data() + item.key, item.key_bytes}; }
    std::string_view Value(const Item& item) const {
        return {text_.data() + item.key + item.key_bytes, item.value_bytes};
    }

    std::string text_;
    std::vector<Item> items_;
    // Per document up to the last one with items, the end of its items.
    std::vector<size_t> ends_;
    size_t documents_ = 0;
    size_t expected_ = 0;
};

}  // namespace qav
