/*
 * Opens a file laid out as header, term directory and units, and serves reads from it. Open checks
 * the magic, version, size and last directory entry against the given frame using small positioned
 * reads, and records the term count, unit count and unit size. Range reads one term's [first, end)
 * from the directory. ReadUnits copies units with a read call, and unitData exposes the mapped
 * unit area. Close resets every field, so loaded() guards all of them.
 */
#include "qav/fulltext/format/term_numbered_file.h"

#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

namespace {

// Directory entry t sits after the 24-byte header: entry 0 at 24, entry 3 at 48. Entry T + 1 would
// be where the units begin.
uint64_t DirectoryOffset(uint64_t termNumber) { return kTermNumberedHeaderBytes + 8 * termNumber; }

}  // namespace

bool TermNumberedFile::Open(const std::string& path, const TermNumberedFrame& frame) {
    Close();
    if (!file_.Open({path})) {
        QavLog("Error open %s\n", path.c_str());
        return false;
    }
    unsigned char head[kTermNumberedHeaderBytes];
    unsigned char last[8];
    bool sound = file().ReadAt(0, sizeof head, head) && qz::bytes::Load<uint32_t>(head) == frame.magic &&
                 qz::bytes::Load<uint32_t>(head + 4) == frame.version;
    if (sound) {
        terms_ = qz::bytes::Load<uint32_t>(head + 8);
        units_ = qz::bytes::Load<uint64_t>(head + 16);
        const uint64_t unitSpace = file().size() - kTermNumberedHeaderBytes;
        // The first test keeps units_ × unitBytes from overflowing before the exact size check.
        // For example, with T = 2, U = 5 and 4-byte units, the file must be 24 + 24 + 20 = 68
        // bytes, and the entry at byte 40 must read 5.
        sound = units_ <= unitSpace / frame.unitBytes &&
                file().size() == DirectoryOffset(terms_ + uint64_t{1}) + units_ * frame.unitBytes &&
                file().ReadAt(DirectoryOffset(terms_), sizeof last, last) && qz::bytes::Load<uint64_t>(last) == units_;
    }
    if (!sound) {
        QavLog("Error: %s is damaged: its header and size disagree; build the index again\n", path.c_str());
        Close();
        return false;
    }
    // Set only after every check passes, so a damaged file never leaves a nonzero unit size
    // behind.
    unitBytes_ = frame.unitBytes;
    loaded_ = true;
    return true;
}

void TermNumberedFile::Close() {
    file_.Close();
    loaded_ = false;
    terms_ = 0;
    units_ = 0;
    unitBytes_ = 0;
}

bool TermNumberedFile::ReadUnits(uint64_t first, uint64_t count, void* out) const {
    // Written as count ≤ units_ − first, so a large first + count cannot wrap around and pass the
    // bound.
    return loaded() && first <= units_ && count <= units_ - first &&
           file().ReadAt(DirectoryOffset(uint64_t{terms_} + 1) + first * unitBytes_, count * unitBytes_, out);
}

const unsigned char* TermNumberedFile::unitData() const {
    if (!loaded_) return nullptr;
    // The unit area starts after the T + 1 directory entries, matching the offset ReadUnits uses.
    const unsigned char* data = file_.Mappings()[0].data();
    return data ? data + DirectoryOffset(uint64_t{terms_} + 1) : nullptr;
}

bool TermNumberedFile::Range(uint32_t termNumber, uint64_t* first, uint64_t* end) const {
    unsigned char entries[16];
    // Entries t and t + 1 come in one 16-byte read; t < T keeps t + 1 within the directory.
    if (!loaded() || termNumber >= terms_ || !file().ReadAt(DirectoryOffset(termNumber), sizeof entries, entries))
        return false;
    *first = qz::bytes::Load<uint64_t>(entries);
    *end = qz::bytes::Load<uint64_t>(entries + 8);
    return *first <= *end && *end <= units_;
}

}  // namespace qav::bm
