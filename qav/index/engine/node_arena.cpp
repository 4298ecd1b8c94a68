#include "qav/index/engine/node_arena.h"

#include <cstring>
#include <new>

#include "common/platform/huge_pages.h"

namespace qav {

namespace {

// Each stored run starts with its length in these bytes, so that a node
// keeps one pointer for it.
constexpr size_t kLengthBytes = sizeof(uint64_t);

}  // namespace

unsigned char* NodeArena::Take(size_t bytes, size_t align) {
    size_t at = blocks_.empty() ? 0 : (used_ + align - 1) & ~(align - 1);
    if (blocks_.empty() || at + bytes > blocks_.back().size) {
        const size_t size = qz::HugePageRounded(bytes);
        void* data = qz::MapHugePages(size, advise_ || !blocks_.empty());
        if (!data) throw std::bad_alloc();
        blocks_.reserve(blocks_.size() + 1);
        blocks_.push_back({static_cast<unsigned char*>(data), size});
        at = 0;
    }
    used_ = at + bytes;
    return blocks_.back().data + at;
}

const char* NodeArena::StoreName(std::string_view name) {
    // The length, the bytes and a closing zero for C callers' messages.
    unsigned char* run = Take(kLengthBytes + name.size() + 1, 1);
    const uint64_t length = name.size();
    std::memcpy(run, &length, sizeof length);
    if (!name.empty()) std::memcpy(run + kLengthBytes, name.data(), name.size());
    run[kLengthBytes + name.size()] = 0;
    return reinterpret_cast<const char*>(run + kLengthBytes);
}

std::string_view NodeArena::StoredName(const char* stored) {
    uint64_t length;
    std::memcpy(&length, stored - kLengthBytes, sizeof length);
    return {stored, static_cast<size_t>(length)};
}

void* NodeArena::StorePointers(uint32_t count) {
    if (count == 0) return nullptr;
    unsigned char* run = Take(kLengthBytes + size_t{count} * sizeof(void*), alignof(void*));
    const uint64_t length = count;
    std::memcpy(run, &length, sizeof length);
    // Fresh mappings read as zero: every pointer starts null.
    return run + kLengthBytes;
}

uint32_t NodeArena::StoredCount(const void* stored) {
    if (!stored) return 0;
    uint64_t length;
    std::memcpy(&length, static_cast<const unsigned char*>(stored) - kLengthBytes, sizeof length);
    return static_cast<uint32_t>(length);
}

void NodeArena::Clear() {
    for (const Block& block : blocks_) qz::UnmapHugePages(block.data, block.size);
    blocks_.clear();
    used_ = 0;
}

}  // namespace qav
