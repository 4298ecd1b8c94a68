/*
 * Builds in-memory samples of the beginnings of a sorted unit's record contexts, answers a
 * bisection's questions from them, and caches one set per node under a byte budget. The
 * constructor samples every step-th record and the last one through Of, which keeps up to
 * kTextBytes of each context plus flags. Compare orders one sample against a query key, and
 * StretchMisses rules out a whole stretch between two neighbouring samples.
 * UnitKeySampleCache::For reserves a unit's bytes before building its samples, so threads building
 * at once share one budget check.
 */
#include "qav/index/engine/unit_key_samples.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>

#include "qav/index/engine/hash_table.h"

namespace qav {

UnitKeySamples::UnitKeySamples(const RecordCompareContext& ctx, const unsigned char* records, int64_t count,
                               UnitType kind, int64_t step)
    : step_(std::max<int64_t>(step, 1)) {
    const int64_t width = SearchRecordWidth(kind);
    // Reserves ceil(count / step) slots: count 40 with step 16 gives (40 + 15) / 16 = 3, for
    // records 0, 16 and 32.
    samples_.reserve(static_cast<size_t>((count + step_ - 1) / step_));
    for (int64_t i = 0; i < count; i += step_) samples_.push_back(Of(ctx, records + i * width, kind));
    // The last record is kept apart so StretchMisses has an upper end for the final stretch; with
    // count 40 that is record 39. An empty unit leaves last_ zeroed.
    if (count > 0) last_ = Of(ctx, records + (count - 1) * width, kind);
}

UnitKeySamples::Sample UnitKeySamples::Of(const RecordCompareContext& ctx, const unsigned char* record,
                                          UnitType kind) {
    Sample sample{};
    RecordContextStart start;
    // A record whose context start cannot be found keeps only kNoContext, which Compare and
    // StretchMisses treat as sorting after every key.
    if (!GetRecordContextStart(ctx, record, kind, start)) {
        sample.flags = kNoContext;
        return sample;
    }
    bool whole = false;
    // The copy below relies on the returned text being at most kTextBytes long, the limit passed
    // here; whole reports that the context ended within it.
    const std::string text = ContextTextBeginning(ctx, *start.file, start.start, start.leftward, kTextBytes, whole);
    std::memcpy(sample.text, text.data(), text.size());
    sample.size = static_cast<uint8_t>(text.size());
    sample.flags = static_cast<uint8_t>((whole ? kWhole : 0) | (start.leftward ? kLeftward : 0));
    return sample;
}

std::optional<int> UnitKeySamples::Compare(size_t slot, std::string_view key) const {
    const Sample& sample = samples_[slot];
    if (sample.flags & kNoContext) return 1;
    const size_t common = std::min<size_t>(sample.size, key.size());
    const int c = common ? std::memcmp(sample.text, key.data(), common) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    // A sample that matches the key over the key's whole length compares equal: sample "abcd"
    // against key "abc" gives 0.
    if (sample.size >= key.size()) return 0;
    // A whole text that begins the key sorts before it.
    if (sample.flags & kWhole) return -1;
    // The sample is a proper prefix of the key and the context runs on past the stored bytes, so
    // only a full comparison decides.
    return std::nullopt;
}

bool UnitKeySamples::StretchMisses(size_t left, std::string_view key) const {
    const Sample& first = samples_[left - 1];
    const Sample& last = left < samples_.size() ? samples_[left] : last_;
    // Records without a context sort last, whatever their beginnings.
    if ((first.flags | last.flags) & kNoContext) return false;
    // Counts the bytes both bounding samples share: between "abx" and "aby" that is 2, so key "c"
    // misses, while key "a" checks only one byte and cannot be ruled out.
    const size_t sharedLimit = std::min(first.size, last.size);
    size_t shared = 0;
    while (shared < sharedLimit && first.text[shared] == last.text[shared]) ++shared;
    const size_t common = std::min(shared, key.size());
    return std::memcmp(first.text, key.data(), common) != 0;
}

const UnitKeySamples* UnitKeySampleCache::For(const CHashNode& node, const RecordCompareContext& ctx,
                                              const unsigned char* records) {
    // Returns null without taking the lock for units too small or records not in query order.
    if (!ctx.recordsInQueryOrder || node.count < kMinRecords) return nullptr;
    {
        std::shared_lock<std::shared_mutex> lock(mutex_);
        const auto found = samples_.find(&node);
        if (found != samples_.end()) return found->second.get();
    }
    // The unit's share of the budget is taken before its samples are made,
    // so that threads making several at once cannot together pass it.
    const size_t bytes = UnitKeySamples::BytesFor(node.count) + kEntryBytes;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        // Written as a subtraction so that bytes_ + bytes cannot overflow; bytes_ at or above
        // maxBytes_ leaves no room.
        if (bytes > maxBytes_ - std::min(bytes_, maxBytes_)) return nullptr;
        bytes_ += bytes;
    }
    // Made outside the lock: other units' searches go on meanwhile. Two
    // threads that make the same unit's keep the first.
    std::unique_ptr<const UnitKeySamples> made;
    try {
        made = std::make_unique<const UnitKeySamples>(ctx, records, node.count, node.type);
    } catch (...) {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        // A failed build gives its reservation back before the exception goes on.
        bytes_ -= std::min(bytes_, bytes);
        throw;
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    const auto [at, added] = samples_.emplace(&node, std::move(made));
    // A thread that lost the race drops its own samples and returns its reservation; both threads
    // get the set stored first.
    if (!added) bytes_ -= std::min(bytes_, bytes);
    return at->second.get();
}

void UnitKeySampleCache::Clear() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    samples_.clear();
    bytes_ = 0;
}

size_t UnitKeySampleCache::bytes() {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    return bytes_;
}

}  // namespace qav
