// Attribute tables shared by the words of tagged sentences. Most words hold
// nothing of their own but one plain part-of-speech tag ("POS") and their
// "Type": a word that reuses a character unit starts from the character's
// class table, any other from an empty table. Such a word reads a table made
// once per lattice for its start, tag and kind instead of filling a table
// of its own (a unit given anything more copies it first, as
// CUnit::OwnAttributes does with any table it shares). A tag also keeps the
// number of its index key "POS=<tag>", so that filing a word under it
// neither builds nor hashes that text.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "zel/lattice/kv_table.h"

namespace zel {

class SharedWordTables {
public:
    struct Tag {
        std::string tag;
        std::string indexKey;  // "POS=<tag>"
        int indexKeyId = -1;   // IndexKeyId(indexKey)
        uint32_t indexHash = 0;  // KVHash(indexKey)
        // The table a word of kind (word or phrase) reaches from start (null:
        // an empty table) by Insert2KV("POS", tag) then adding its type name
        // to "Type".
        CKVTable& TableFrom(const CKVTable* start, int kind);

    private:
        struct Made {
            const CKVTable* start;
            int kind;
            std::unique_ptr<CKVTable> table;
        };
        std::vector<Made> made_;
    };

    // The entry of the tag of attributes that are the one item "POS=<tag>",
    // when the tag is plain enough that the unit's table and the index both
    // take it whole (printable ASCII, no mark that splits or quotes a value)
    // and short, as tag sets have them (at most eight bytes); null for any
    // other attributes, and once the lattice holds as many tags as it keeps
    // or the process numbers as many index keys as it gives tags numbers for
    // (words with other tags fill tables of their own).
    Tag* FindPlain(const char* attributes);

private:
    // The entry of a plain tag from the map, made when missing; key: its
    // bytes packed into a number, a byte to a place, which identifies it (no
    // byte of a plain tag is zero).
    Tag* InMap(uint64_t key, std::string_view tag);
    std::unordered_map<uint64_t, Tag> tags_;
    // Tags found lately, by a few bits of their number: a sentence's words
    // repeat a few tags, found here without a look into the map. Entries of
    // the map stay where they are.
    struct Recent {
        uint64_t key = 0;
        Tag* tag = nullptr;
    };
    static constexpr int kRecentBits = 4;
    std::array<Recent, size_t{1} << kRecentBits> recent_{};
};

// "Word" or "Phrase", the type name a word or phrase is given.
const char* WordTypeName(int kind);

}  // namespace zel
