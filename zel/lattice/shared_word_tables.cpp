#include "zel/lattice/shared_word_tables.h"

#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/unit.h"

namespace zel {

namespace {

// Tags a lattice keeps tables for: tag sets are small, and a host that
// hands out ever new tags must not grow the lattice without end.
constexpr size_t kSharedTags = 512;
// Numbers the process gives index keys before tags are no longer numbered
// (their words fill tables of their own): a server that meets ever new tags
// keeps a bounded map of them.
constexpr size_t kNumberedKeys = size_t{1} << 16;
constexpr size_t kPlainTagSize = sizeof(uint64_t);

bool IsPlainTagByte(char c) {
    // Printable ASCII but for the blank, ';', the brackets and the quote,
    // which split or quote a value.
    return c > ' ' && c < 0x7f && c != ';' && c != '[' && c != ']' && c != '"';
}

}  // namespace

const char* WordTypeName(int kind) { return kind == kUnitWord ? "Word" : "Phrase"; }

SharedWordTables::Tag* SharedWordTables::FindPlain(const char* attributes) {
    // Every tagged word asks: compared byte by byte, without a call, and the
    // tag checked and packed in one pass.
    if (attributes[0] != 'P' || attributes[1] != 'O' || attributes[2] != 'S' || attributes[3] != '=') return nullptr;
    const char* tag = attributes + 4;
    uint64_t key = 0;
    size_t length = 0;
    for (; tag[length]; ++length) {
        if (length == kPlainTagSize || !IsPlainTagByte(tag[length])) return nullptr;
        key |= static_cast<uint64_t>(static_cast<unsigned char>(tag[length])) << (8 * length);
    }
    if (length == 0) return nullptr;
    Recent& recent = recent_[(key * 0x9E3779B97F4A7C15u) >> (64 - kRecentBits)];
    if (recent.tag && recent.key == key) return recent.tag;
    Tag* found = InMap(key, std::string_view(tag, length));
    if (found) recent = {key, found};
    return found;
}

SharedWordTables::Tag* SharedWordTables::InMap(uint64_t key, std::string_view tag) {
    auto at = tags_.find(key);
    if (at != tags_.end()) return &at->second;
    if (tags_.size() >= kSharedTags) return nullptr;
    std::string indexKey = "POS=" + std::string(tag);
    const int indexKeyId = IndexKeyIdWithin(indexKey, kNumberedKeys);
    if (indexKeyId < 0) return nullptr;
    Tag& made = tags_[key];
    made.tag = tag;
    made.indexHash = KVHash(indexKey);
    made.indexKey = std::move(indexKey);
    made.indexKeyId = indexKeyId;
    return &made;
}

CKVTable& SharedWordTables::Tag::TableFrom(const CKVTable* start, int kind) {
    for (Made& made : made_)
        if (made.start == start && made.kind == kind) return *made.table;
    // Made as a word's own table is filled: a copy of what it started from,
    // the tag, the type.
    auto table = std::make_unique<CKVTable>();
    if (start) table->AppendValuesOf(*start);
    table->Insert2KV(std::string_view("POS"), std::string_view(tag));
    table->ValueSet("Type").insert(WordTypeName(kind));
    made_.push_back(Made{start, kind, std::move(table)});
    return *made_.back().table;
}

}  // namespace zel
