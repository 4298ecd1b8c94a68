// A bounded reader over bytes already in memory (a mapped file): the same
// fields as BinaryFileReader without a read call per field, and texts handed
// out as views into the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/platform/byte_codec.h"

namespace qz {

class ByteCursor {
public:
    ByteCursor(const unsigned char* data, size_t size) : at_(data), end_(data + size) {}

    uint64_t remaining() const { return static_cast<uint64_t>(end_ - at_); }
    bool AtEnd() const { return at_ == end_; }

    template <typename T>
    bool Fixed(T* value) {
        if (remaining() < sizeof(T)) return false;
        *value = bytes::Load<T>(at_);
        at_ += sizeof(T);
        return true;
    }
    // A u32 length below limit, then that many bytes.
    bool LengthText(uint32_t limit, std::string_view* text) {
        uint32_t length;
        if (!Fixed(&length) || length >= limit || length > remaining()) return false;
        *text = std::string_view(reinterpret_cast<const char*>(at_), length);
        at_ += length;
        return true;
    }

private:
    const unsigned char* at_;
    const unsigned char* end_;
};

}  // namespace qz
