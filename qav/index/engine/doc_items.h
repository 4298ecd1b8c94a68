// The key/value items of an index's documents, flat: every key and value in
// one text and each document's items, sorted by key, in one array. An index
// holds tens of thousands of documents, mostly with no item or a few; a map
// per document cost a start more than all the rest of reading them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qav {

class DocItems {
public:
    size_t size() const { return ends_.size(); }
    void clear();
    void reserve(size_t documents) { ends_.reserve(documents); }

    // Appends a document of "key=value" lines; a line without "=" is no item,
    // and of one key the last line holds.
    void Add(const std::vector<std::string>& lines);
    // The value of key in document doc (< size()); false when it has none.
    bool Find(size_t doc, std::string_view key, std::string_view* value) const;
    // Calls visit(key, value) for document doc's items in key order.
    template <typename Visit>
    void ForEach(size_t doc, Visit visit) const {
        for (size_t i = Begin(doc); i < ends_[doc]; ++i) visit(Key(items_[i]), Value(items_[i]));
    }

private:
    struct Item {
        size_t key;  // offset in text_; the value follows the key
        uint32_t key_bytes;
        uint32_t value_bytes;
    };
    size_t Begin(size_t doc) const { return doc == 0 ? 0 : ends_[doc - 1]; }
    std::string_view Key(const Item& item) const { return {text_.data() + item.key, item.key_bytes}; }
    std::string_view Value(const Item& item) const {
        return {text_.data() + item.key + item.key_bytes, item.value_bytes};
    }

    std::string text_;
    std::vector<Item> items_;
    std::vector<size_t> ends_;  // per document, the end of its items
};

}  // namespace qav
