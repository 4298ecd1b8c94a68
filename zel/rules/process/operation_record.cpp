#include "zel/rules/process/operation_record.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/platform/byte_codec.h"
#include "zel/lattice/lattice.h"

namespace zel {

bool EncodeOPeration(CLattice& lattice, const std::string& action, char* buffer, int size, int& used) {
    constexpr int kCountSize = 4;
    constexpr int64_t kNodeFields = 12;  // tag number, column, index
    if (!buffer || size < kCountSize) return true;
    auto* bytes = reinterpret_cast<unsigned char*>(buffer);
    const int count = std::max(0, std::min(lattice.pathLength, static_cast<int>(lattice.matchPath.size())));
    // Sized first, then written in place: a match costs no text of its own.
    int64_t nodesSize = 0;
    for (int k = 0; k < count; ++k)
        nodesSize += 4 + kNodeFields + static_cast<int64_t>(lattice.matchPath[static_cast<size_t>(k)].tag.size());
    const int64_t recordSize = 4 + static_cast<int64_t>(action.size()) + 4 + 4 + nodesSize;
    // The count goes in with the first record that fits, so a buffer too
    // small for any record is left as it was. Compared in 64 bits: a record
    // may be larger than the buffer's int.
    const int64_t start = used < 1 ? kCountSize : used;
    if (start + recordSize >= size) return true;
    if (used < 1) {
        qz::bytes::Store<int32_t>(bytes, 0);
        used = kCountSize;
    }
    unsigned char* at = bytes + used;
    auto put = [&at](int32_t value) {
        qz::bytes::Store<int32_t>(at, value);
        at += 4;
    };
    auto putText = [&at](const std::string& text) {
        std::memcpy(at, text.data(), text.size());
        at += text.size();
    };
    put(static_cast<int32_t>(action.size()));
    putText(action);
    put(static_cast<int32_t>(4 + nodesSize));
    put(count);
    for (int k = 0; k < count; ++k) {
        const CMatchNodeEx& position = lattice.matchPath[static_cast<size_t>(k)];
        put(static_cast<int32_t>(kNodeFields + static_cast<int64_t>(position.tag.size())));
        put(position.node);
        put(position.column);
        put(position.index);
        putText(position.tag);
    }
    qz::bytes::Store<int32_t>(bytes, qz::bytes::Load<int32_t>(bytes) + 1);
    used += static_cast<int>(recordSize);
    return true;
}

}  // namespace zel
