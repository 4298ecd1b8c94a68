// The beginnings of the context texts of every kStep-th record of a sorted
// unit and of its last one, kept in memory: a bisection of the unit first
// narrows its boundary to one stretch of kStep records there, without reading
// the corpus, and compares only a few records of that stretch in full, none
// when the stretch's ends show that it holds no match. Without them every
// step of a bisection reads a record's context somewhere in the corpus, a
// wait on memory each. A small unit has every record sampled: its stretch is
// then a single record, whose comparison the samples tell as well.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "qav/index/format/record_compare.h"
#include "qav/index/format/unit_type.h"

namespace qav {

class CHashNode;

class UnitKeySamples {
public:
    static constexpr int64_t kStep = 16;
    // A unit of up to this many records has each sampled. Most children of
    // a unit searched for a text are this small and hold no match; sampled
    // every kStep-th record, each still had a stretch of records compared in
    // full, their contexts and their words' texts read from all over memory
    // on an engine that has been idle, where all its samples take a page at
    // most.
    static constexpr int64_t kEachUpTo = 256;
    // The step of the samples of a unit of count records.
    static int64_t StepFor(int64_t count) { return count <= kEachUpTo ? 1 : kStep; }

    // The samples of records 0, step, 2 * step, ... of count records of kind.
    UnitKeySamples(const RecordCompareContext& ctx, const unsigned char* records, int64_t count, UnitType kind,
                   int64_t step);
    UnitKeySamples(const RecordCompareContext& ctx, const unsigned char* records, int64_t count, UnitType kind)
        : UnitKeySamples(ctx, records, count, kind, StepFor(count)) {}

    size_t size() const { return samples_.size(); }
    // Sampled record `slot` is record slot * step().
    int64_t step() const { return step_; }
    // The memory the samples of a unit of count records take with the
    // object that holds them, known before they are made.
    static size_t BytesFor(int64_t count) {
        const int64_t step = StepFor(count);
        return sizeof(UnitKeySamples) + static_cast<size_t>((count + step - 1) / step) * sizeof(Sample);
    }
    // Which way the context of sampled record `slot` runs: the query key it
    // is compared with.
    bool Leftward(size_t slot) const { return samples_[slot].flags & kLeftward; }
    // CompareWithQueryKey of sampled record `slot` and the key of its way
    // (1 for a record without a full context); none when the beginning does
    // not decide it: it begins the key and the key runs on past it.
    std::optional<int> Compare(size_t slot, std::string_view key) const;
    // Whether no record from sampled record `left` - 1 up to sampled record
    // `left` (the unit's last record when left is size()) can begin with
    // key, the query key of the way their contexts run: every text between
    // two others in the records' order begins with what those two share, and
    // the key begins otherwise. 0 < left <= size().
    bool StretchMisses(size_t left, std::string_view key) const;

private:
    static constexpr size_t kTextBytes = 14;
    static constexpr uint8_t kWhole = 1;      // the text is no longer than its beginning
    static constexpr uint8_t kLeftward = 2;
    static constexpr uint8_t kNoContext = 4;  // sorts after every query
    struct Sample {
        char text[kTextBytes];
        uint8_t size;
        uint8_t flags;
    };
    static Sample Of(const RecordCompareContext& ctx, const unsigned char* record, UnitType kind);

    int64_t step_;
    std::vector<Sample> samples_;
    Sample last_{};
};

// The samples of the units searched so far, made at a unit's first search
// and kept while the engine lives (its nodes and records stay what they
// are). Searches of several threads share it.
class UnitKeySampleCache {
public:
    // A unit of one record is compared once anyway.
    static constexpr int64_t kMinRecords = 2;
    // Samples take 1 / kStep of 16 bytes a record (all 16 in a unit of up
    // to kEachUpTo records); a unit searched for the first time whose
    // samples would pass this budget goes without.
    static constexpr size_t kMaxBytes = size_t{128} << 20;
    // What a kept unit costs besides its samples: its map entry and bucket
    // and the allocator's headers of its blocks. Most units kept are small,
    // and for the smallest this is most of what they take.
    static constexpr size_t kEntryBytes = 64;

    explicit UnitKeySampleCache(size_t maxBytes = kMaxBytes) : maxBytes_(maxBytes) {}

    // The samples of node, whose loaded records are records; null for a unit
    // smaller than kMinRecords, records not in the comparisons' order or
    // samples that do not fit in what is left of the budget.
    const UnitKeySamples* For(const CHashNode& node, const RecordCompareContext& ctx, const unsigned char* records);
    void Clear();
    // The memory counted against the budget: of the samples kept and of
    // those being made.
    size_t bytes();

private:
    const size_t maxBytes_;
    std::shared_mutex mutex_;
    std::unordered_map<const CHashNode*, std::unique_ptr<const UnitKeySamples>> samples_;
    size_t bytes_ = 0;
};

}  // namespace qav
