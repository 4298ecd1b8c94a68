#include "qav/index/build/sort_keys.h"

#include <algorithm>
#include <cstring>

namespace qav {

namespace {

const unsigned char* ContextWordsOf(const unsigned char* keyed) { return keyed + kSortKeyBytes; }

// Whether two runs of identifiers are alike, 8 bytes at a time: most ties
// of keys are whole contexts met again, and a call to memcmp for their few
// bytes cost more than the comparison.
bool SameWords(const unsigned char* a, const unsigned char* b, size_t bytes) {
    size_t at = 0;
    for (; at + 8 <= bytes; at += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + at, 8);
        std::memcpy(&y, b + at, 8);
        if (x != y) return false;
    }
    if (at < bytes) {  // identifiers are 4 bytes: at most one is left
        uint32_t x, y;
        std::memcpy(&x, a + at, 4);
        std::memcpy(&y, b + at, 4);
        if (x != y) return false;
    }
    return true;
}

// memcpy of n bytes, by a size known here where n is usual: keys are made
// and dropped for every record, and a library call per copy cost more than
// the copy.
template <size_t Usual>
void CopyBytes(unsigned char* to, const unsigned char* from, size_t n) {
    if (n == Usual)
        std::memcpy(to, from, Usual);
    else
        std::memcpy(to, from, n);
}

// A record of the usual widths, 8 or 9 bytes.
void CopyRecord(unsigned char* to, const unsigned char* from, size_t width) {
    if (width == 8)
        std::memcpy(to, from, 8);
    else
        CopyBytes<9>(to, from, width);
}

// Stored from the registers the key comes back in: a key chosen from two
// calls went through the stack, and reading it back there waited for every
// store before it, the keyed records' included.
void StoreKey(RecordSortKey key, unsigned char* to) {
    const unsigned __int128 both = static_cast<unsigned __int128>(key.low) << 64 | key.high;
    std::memcpy(to, &both, 16);
}

}  // namespace

size_t KeyedContextWords(const RecordCompareContext& corpus) {
    const int window = corpus.sortCompWordLen;
    return window > 0 && window <= kMaxKeyedContextWords ? static_cast<size_t>(window) : 0;
}

size_t KeyedRecordBytes(const RecordCompareContext& corpus, size_t width) {
    return kSortKeyBytes + 4 * KeyedContextWords(corpus) + width;
}

KeyedOrder KeyedOrderOf(zq_compare_ex_fn compare, void* context, const RecordSortKeys& keys, UnitType kind) {
    // Kinds 3 and 5 read their context leftward from the anchor, kind 4 rightward.
    return {compare, context, &keys, KeyedContextWords(keys.corpus()), kind != UNIT_POS_R};
}

int CompareEqualKeys(const unsigned char* a, const unsigned char* b, const KeyedOrder& order) {
    const size_t idBytes = 4 * order.words;
    uint64_t low = 0;
    std::memcpy(&low, a + 8, 8);
    // A key's last byte is its text's length, at most kPrefixBytes, except in
    // the keys of records without a full context; those are left to the
    // comparator.
    if (order.words > 0 && (low & 0xFF) <= RecordSortKeys::kPrefixBytes) {
        if (SameWords(ContextWordsOf(a), ContextWordsOf(b), idBytes)) return 0;
        uint32_t wordsA[kMaxKeyedContextWords];
        uint32_t wordsB[kMaxKeyedContextWords];
        CopyBytes<4 * 10>(reinterpret_cast<unsigned char*>(wordsA), ContextWordsOf(a), idBytes);
        CopyBytes<4 * 10>(reinterpret_cast<unsigned char*>(wordsB), ContextWordsOf(b), idBytes);
        return order.keys->CompareWords(wordsA, wordsB, order.leftward);
    }
    return order.compare(a + kSortKeyBytes + idBytes, b + kSortKeyBytes + idBytes, order.context);
}

int CompareKeyed(const void* a, const void* b, void* context) {
    return CompareKeyedRecords(static_cast<const unsigned char*>(a), static_cast<const unsigned char*>(b),
                               *static_cast<const KeyedOrder*>(context));
}

void AddSortKeys(const unsigned char* records, size_t count, size_t width, UnitType kind, const RecordSortKeys& keys,
                 unsigned char* keyed) {
    // Records point all over the corpus: the words of a record some places
    // ahead are fetched while this one's key is made.
    constexpr size_t kAhead = 16;
    // The words' entries in the keys' table are asked for once the words of
    // their record have had time to come.
    constexpr size_t kPiecesAhead = 6;
    const size_t words = KeyedContextWords(keys.corpus());
    const size_t keyedBytes = kSortKeyBytes + 4 * words + width;
    uint32_t ids[kMaxKeyedContextWords];
    // The first records' words are asked for together before the first key:
    // most units have few records, and the words of each were waited for in
    // turn, the whole of a unit of fewer than kAhead.
    for (size_t i = 0; i < std::min(count, kAhead); ++i) keys.Prefetch(records + i * width, kind);
    for (size_t i = 0; i < count; ++i, records += width, keyed += keyedBytes) {
        if (i + kAhead < count) keys.Prefetch(records + kAhead * width, kind);
        if (i + kPiecesAhead < count) keys.PrefetchPieces(records + kPiecesAhead * width, kind);
        if (words > 0)
            StoreKey(keys.Make(records, kind, ids), keyed);
        else
            StoreKey(keys.Make(records, kind), keyed);
        CopyBytes<4 * 10>(keyed + kSortKeyBytes, reinterpret_cast<const unsigned char*>(ids), 4 * words);
        CopyRecord(keyed + kSortKeyBytes + 4 * words, records, width);
    }
}

void DropSortKeys(const unsigned char* keyed, size_t count, size_t width, const RecordCompareContext& corpus,
                  unsigned char* records) {
    const size_t skipped = kSortKeyBytes + 4 * KeyedContextWords(corpus);
    for (size_t i = 0; i < count; ++i, records += width, keyed += skipped + width)
        CopyRecord(records, keyed + skipped, width);
}

}  // namespace qav
