/*
 * Implements the per-group counting table. Add hashes a text into the NameIndex, whose slot leads
 * to the first entry of that text. Entries of the same text with other types are chained through
 * same_name. Entries are made in blocks of 4096 that never move. A text over eight bytes is copied
 * once into 64 KiB text blocks, and the entries of all its types share that copy. WalkOrder sorts
 * places by bucket to reproduce a unit table's node order, and KeepWalkOrder caches that order for
 * the merge.
 */
#include "qav/index/build/count_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace qav {

// A zero bucket count falls back to the default, so WalkOrder's modulo never divides by zero.
CountTable::CountTable(uint32_t bucketCount)
    : bucket_count_(bucketCount ? bucketCount : CHashTable::kDefaultBucketCount) {}

size_t CountTable::Find(std::string_view text, uint64_t hash) const {
    return names_.Find(text, hash, [this](uint32_t place) { return TextAt(place); });
}

void CountTable::PrefetchNode(uint64_t hash) const {
    uint32_t first = 0;
    // When FirstProbe gives no place, no entry is prefetched.
    if (!names_.FirstProbe(hash, &first)) return;
    __builtin_prefetch(&At(first));
}

uint32_t CountTable::Add(std::string_view text, int32_t type, uint32_t count, uint64_t hash) {
    // Room is made before Find, so the slot Find returns is the one Fill then uses.
    names_.MakeRoom([this](uint32_t place) { return TextAt(place); }, NameHash);
    const size_t slot = Find(text, hash);
    if (!names_.Used(slot)) {
        // Only a text longer than eight bytes is copied into the text blocks; a shorter one lies
        // inside its entry.
        const uint32_t added =
            NewEntry(text, text.size() > kInlineBytes ? KeepText(text) : nullptr, type, count);
        names_.Fill(slot, hash, added);
        return added;
    }
    // Walks the text's chain of types. A matching type takes the count; otherwise the loop stops
    // at the last entry, so that the new entry is linked after it.
    uint32_t place = names_.First(slot);
    for (;; place = At(place).same_name) {
        if (At(place).type == type) {
            At(place).count += count;
            return place;
        }
        if (At(place).same_name == kNoEntry) break;
    }
    // A new type of a known text shares its bytes and follows its other types.
    const uint32_t added = NewEntry(text, text.size() > kInlineBytes ? KeptText(At(place)) : nullptr, type, count);
    At(place).same_name = added;
    return added;
}

uint32_t CountTable::Count(std::string_view text, int32_t type) const {
    // An empty index answers 0 without hashing the text.
    if (names_.empty()) return 0;
    const size_t slot = Find(text, NameHash(text));
    if (!names_.Used(slot)) return 0;
    for (uint32_t place = names_.First(slot); place != kNoEntry; place = At(place).same_name)
        if (At(place).type == type) return At(place).count;
    return 0;
}

uint32_t CountTable::NewEntry(std::string_view text, const char* kept, int32_t type, uint32_t count) {
    // Places are handed out in order. A new block of 4096 entries is made when a place reaches
    // past the last block: place 4096, for example, makes the second block.
    const uint32_t place = size_++;
    if ((place >> kEntryBlockShift) == entry_blocks_.size())
        entry_blocks_.push_back(std::make_unique<Entry[]>(size_t{1} << kEntryBlockShift));
    Entry& entry = At(place);
    entry = Entry{{}, static_cast<uint32_t>(text.size()), count, type, kNoEntry};
    // A long text's entry holds the bytes of the kept pointer in name, and TextAt tells the two
    // cases apart by length.
    if (text.size() > kInlineBytes)
        std::memcpy(entry.name, &kept, sizeof kept);
    else if (!text.empty())
        std::memcpy(entry.name, text.data(), text.size());
    return place;
}

const char* CountTable::KeepText(std::string_view text) {
    char* at = nullptr;
    if (text.size() > kTextBlockBytes) {  // a block of its own; the current block stays for the next texts
        text_blocks_.push_back(std::make_unique<char[]>(text.size()));
        at = text_blocks_.back().get();
    } else {
        // When the text does not fit in what is left, the rest of the current block goes unused
        // and a fresh block becomes current.
        if (text.size() > text_block_left_) {
            text_blocks_.push_back(std::make_unique<char[]>(kTextBlockBytes));
            text_block_ = text_blocks_.back().get();
            text_block_left_ = kTextBlockBytes;
        }
        // The block fills from its start: with 100 bytes left of 65536, the text goes at offset
        // 65436.
        at = text_block_ + (kTextBlockBytes - text_block_left_);
        text_block_left_ -= text.size();
    }
    if (!text.empty()) std::memcpy(at, text.data(), text.size());
    return at;
}

std::vector<uint32_t> CountTable::WalkOrder() const {
    // Entries are only ever added, so a kept order of as many entries is current.
    if (kept_walk_order_.size() == size_ && size_ > 0) return kept_walk_order_;
    // Entries sit in the order added, so ordering their places by bucket,
    // then place, gives each bucket in the order its entries were added.
    std::vector<std::pair<uint32_t, uint32_t>> order(size_);
    for (uint32_t place = 0; place < size_; ++place)
        order[place] = {CHashTable::HashText(TextAt(place)) % bucket_count_, place};
    std::sort(order.begin(), order.end());
    std::vector<uint32_t> places(size_);
    for (uint32_t k = 0; k < size_; ++k) places[k] = order[k].second;
    return places;
}

}  // namespace qav
