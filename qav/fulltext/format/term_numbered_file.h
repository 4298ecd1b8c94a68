// The frame that the term frequency file and the posting list file share:
//   header:    u32 magic, u32 version, u32 term count T, u32 0, u64 units U
//   directory: T + 1 u64, where term number t starts among the units; the
//              last is U
//   units:     U x unit bytes
// A start checks the frame with read calls into small buffers and leaves the
// file open; it is mapped when a long list is first read in place: a mapped
// page read for the first time costs a fault, which on some virtual machines
// outweighs a read call many times, and a query that reads only short lists
// with read calls pays no map and unmap call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/platform/mapped_on_use.h"

namespace qav::bm {

constexpr size_t kTermNumberedHeaderBytes = 24;

struct TermNumberedFrame {
    uint32_t magic = 0;
    uint32_t version = 0;
    size_t unitBytes = 0;
};

class TermNumberedFile {
public:
    // Opens the file at path; false, with a message naming it, when it
    // cannot be opened or its header, directory end and size disagree with
    // frame.
    bool Open(const std::string& path, const TermNumberedFrame& frame);
    void Close();
    bool loaded() const { return loaded_; }

    uint32_t terms() const { return terms_; }
    uint64_t units() const { return units_; }
    // The units of term number t, [*first, *end), read from the directory
    // with a read call; false for a number outside the directory, a failed
    // read or entries that go backwards or past the units.
    bool Range(uint32_t termNumber, uint64_t* first, uint64_t* end) const;
    // Reads count units from unit first into out with a read call; false
    // when the file ends before them or the read fails.
    bool ReadUnits(uint64_t first, uint64_t count, void* out) const;
    // The mapped units, unit n at unitBytes * n, mapped at the first call;
    // null when the file is not loaded or cannot be mapped.
    const unsigned char* unitData() const;

private:
    const qz::PositionedFile& file() const { return file_.file(0); }

    qz::MappedOnUse file_;  // the one file
    bool loaded_ = false;
    uint32_t terms_ = 0;
    uint64_t units_ = 0;
    size_t unitBytes_ = 0;
};

}  // namespace qav::bm
