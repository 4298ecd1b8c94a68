/*
 * Nodes live in nodes_ in the order they were added. A NameIndex keyed by MixedHash maps each name
 * to its first node, and nodes with the same name but other types are linked through same_name_.
 * GetOrAdd and the GetHashNode overloads go only through that index. Bucket chains by HashVal are
 * not maintained during inserts: LinkChains rebuilds them by sorting every node by (bucket, place)
 * when a walk or bucket() runs after an insertion has cleared linked_. The Prefetch calls let a
 * caller start a look-up's slot, node and name reads ahead of it.
 */
#include "qav/index/engine/hash_table.h"

#include <algorithm>
#include <cstring>

#include "common/platform/prefetch.h"
#include "common/text/byte_words.h"

namespace qav {

void CHashTable::Reset(uint32_t bucketCount) {
    nodes_.clear();
    arena_.Clear();
    next_id = 0;
    bucket_count_ = bucketCount ? bucketCount : kDefaultBucketCount;
    heads_.clear();
    // An empty table has no chains to link, so it counts as linked, with heads_ emptied to match.
    linked_.store(true, std::memory_order_release);
    names_.Clear();
}

uint32_t CHashTable::HashText(std::string_view text) {
    uint32_t h = 0;
    // For example, "ab" hashes to 97*64 + 98 = 6306.
    for (unsigned char byte : text) h = h * 64 + byte;
    return h;
}

uint32_t CHashTable::HashVal(std::string_view text) const {
    return bucket_count_ == 0 ? 0 : HashText(text) % bucket_count_;
}

namespace {

// The 128-bit product of a and b folded to 64 bits.
uint64_t FoldedProduct(uint64_t a, uint64_t b) {
    // unsigned __int128 is a GCC/Clang extension.
    const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(product) ^ static_cast<uint64_t>(product >> 64);
}

uint64_t LoadBytes(const char* p, size_t n) {
    uint64_t word = 0;
    // n is at most 8; bytes of the word past n stay zero.
    std::memcpy(&word, p, n);
    return word;
}

}  // namespace

uint64_t CHashTable::MixedHash(std::string_view name) {
    // Eight bytes a step, each folded in by a multiplication: names are a few
    // bytes long, and the counting pass hashes one per unit of the corpus.
    constexpr uint64_t kStep = 0x9E3779B97F4A7C15u;
    constexpr uint64_t kEnd = 0xBF58476D1CE4E5B9u;
    const char* p = name.data();
    size_t left = name.size();
    // The length seeds h, and the leftover count (0 to 7) alters the final multiplier.
    uint64_t h = 0x243F6A8885A308D3u ^ left;
    for (; left >= 8; p += 8, left -= 8) h = FoldedProduct(h ^ qz::words::Load(p), kStep);
    // The last bytes as two overlapping halves, or in one load below four.
    uint64_t tail = 0;
    if (left >= 4) {
        // For 4 to 7 leftover bytes the two loads overlap; with 6 bytes, it loads bytes 0–3 and
        // 2–5.
        tail = (LoadBytes(p, 4) << 32) | LoadBytes(p + left - 4, 4);
    } else if (left > 0) {
        tail = LoadBytes(p, left);
    }
    return FoldedProduct(h ^ tail, kEnd ^ left);
}

size_t CHashTable::FindSlot(std::string_view name, uint64_t hash) const {
    return names_.Find(name, hash, [this](uint32_t place) { return nodes_[place].name(); });
}

CHashNode* CHashTable::FirstNamed(std::string_view name, uint64_t hash) const {
    if (names_.empty()) return nullptr;
    const size_t slot = FindSlot(name, hash);
    // When the slot is unused, FindSlot returned the free slot where the name would go, so the
    // name is absent.
    return names_.Used(slot) ? NodeAt(names_.First(slot)) : nullptr;
}

CHashNode* CHashTable::GetHashNode(std::string_view name, int32_t type) const {
    return GetHashNode(name, type, MixedHash(name));
}

CHashNode* CHashTable::GetHashNode(std::string_view name, int32_t type, uint64_t hash) const {
    if (names_.empty()) return nullptr;
    const size_t slot = FindSlot(name, hash);
    if (!names_.Used(slot)) return nullptr;
    // Walks the same-name list from the name's first node until a node with the requested type is
    // found.
    for (CHashNode* node = NodeAt(names_.First(slot)); node; node = NextOfSameName(node))
        if (node->type == type) return node;
    return nullptr;
}

void CHashTable::PrefetchSlot(uint64_t hash) const { names_.Prefetch(hash); }

void CHashTable::PrefetchNode(uint64_t hash) const {
    uint32_t first = 0;
    // The node a look-up's caller goes on to read or change: one line.
    if (names_.FirstProbe(hash, &first)) qz::PrefetchForRead(&nodes_[first]);
}

void CHashTable::PrefetchName(uint64_t hash) const {
    uint32_t first = 0;
    // name_ points into the arena, so this is a separate cache line from the node itself.
    if (names_.FirstProbe(hash, &first)) qz::PrefetchForRead(nodes_[first].name_);
}

void CHashTable::Reserve(size_t names) {
    arena_.AdviseHugePages();
    nodes_.reserve(names);
    // The callback gives the index each stored place's name, so existing entries can be re-placed
    // by MixedHash.
    names_.Reserve(names, [this](uint32_t place) { return nodes_[place].name(); }, MixedHash);
}

CHashNode* CHashTable::GetOrAdd(std::string_view name, int32_t type, bool* created) {
    return GetOrAdd(name, type, MixedHash(name), created);
}

CHashNode* CHashTable::GetOrAdd(std::string_view name, int32_t type, uint64_t hash, bool* created) {
    // A default-constructed table has no buckets until its first insertion.
    if (bucket_count_ == 0) bucket_count_ = kDefaultBucketCount;
    // Room is made before FindSlot, so that the slot found stays valid for Fill below.
    names_.MakeRoom([this](uint32_t place) { return nodes_[place].name(); }, MixedHash);
    const size_t slot = FindSlot(name, hash);
    CHashNode* last = nullptr;
    for (CHashNode* node = names_.Used(slot) ? NodeAt(names_.First(slot)) : nullptr; node;
         node = NextOfSameName(node)) {
        if (node->type == type) {
            if (created) *created = false;
            return node;
        }
        last = node;
    }
    const auto place = static_cast<uint32_t>(nodes_.size());
    CHashNode* node = &nodes_.emplace_back(arena_.StoreName(name), type);
    // A new type for a known name hangs off the last same-name node; a new name claims the free
    // slot.
    if (last)
        last->same_name_ = place;
    else
        names_.Fill(slot, hash, place);
    // Marks the chains stale; the next walk or bucket() call relinks them.
    linked_.store(false, std::memory_order_relaxed);
    if (created) *created = true;
    return node;
}

CHashNode** CHashTable::SetChildren(CHashNode* node, uint32_t count) {
    node->children_ = arena_.StoreNodes<CHashNode>(count);
    return node->children_;
}

CHashNode* CHashTable::NextInChain(const CHashNode* node) const {
    LinkChains();
    return NodeAt(node->next_);
}

CHashNode* CHashTable::bucket(uint32_t index) const {
    LinkChains();
    // heads_ is sorted by bucket, so a binary search finds the head, or shows that the bucket is
    // empty.
    const auto head = std::lower_bound(heads_.begin(), heads_.end(), BucketHead{index, 0});
    return head == heads_.end() || head->first != index ? nullptr : NodeAt(head->second);
}

void CHashTable::LinkChains() const {
    if (linked_.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(link_mutex_);
    // Rechecks under the lock, since another thread may have linked the chains while this one
    // waited.
    if (linked_.load(std::memory_order_relaxed)) return;
    // Nodes sit in nodes_ in the order added, so ordering their places by
    // bucket, then place, gives each chain in the order its nodes were added.
    std::vector<BucketHead> order(nodes_.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = {HashVal(nodes_[i].name()), static_cast<uint32_t>(i)};
    std::sort(order.begin(), order.end());
    heads_.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        const bool first = k == 0 || order[k - 1].first != order[k].first;
        const bool last = k + 1 == order.size() || order[k + 1].first != order[k].first;
        if (first) heads_.push_back(order[k]);
        // For example, sorted pairs (5,2), (5,9), (7,4) link node 2 to node 9, end the chain at 9
        // and at 4, and heads_ gets (5,2) and (7,4).
        NodeAt(order[k].second)->next_ = last ? CHashNode::kNoNode : order[k + 1].second;
    }
    heads_.shrink_to_fit();
    // The release store publishes next_ and heads_ to threads that load linked_ with acquire.
    linked_.store(true, std::memory_order_release);
}

}  // namespace qav
