#include "qav/index/format/mapped_org_table.h"

#include <cerrno>

#include "common/platform/byte_cursor.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// A document costs at least its end key and an empty name's length.
constexpr uint64_t kMinDocumentBytes = 8 + 4;
// Names have no length limit of their own: any length the file holds.
constexpr uint32_t kAnyNameLength = UINT32_MAX;

}  // namespace

bool MappedOrgTable::Open(const std::string& path) {
    Close();
    if (!file_.Open(path)) return false;
    ReadStop stop;
    if (file_.size() > UINT32_MAX) {
        stop.open_error = EFBIG;
    } else if (Read(stop)) {
        return true;
    }
    Close();
    QavLog("Error open %s !\n", path.c_str());
    QavLog("%s\n", ReadStopReason(path, stop).c_str());
    return false;
}

void MappedOrgTable::Close() {
    qz::WrittenWholeArray<uint32_t>().swap(names_);
    file_.Close();
}

// Checks the count and the names, keeping in stop where it is, so that a
// refusal can say where the file went wrong.
bool MappedOrgTable::Read(ReadStop& stop) {
    stop.size = file_.size();
    qz::ByteCursor head(file_.data(), file_.size());
    uint32_t n;
    stop.Begin("documents", 0);
    if (!head.Fixed(&n)) return false;
    stop.count = n;
    // A count the file has room for holds every end key whole.
    if (n > head.remaining() / kMinDocumentBytes) return false;
    const size_t namesAt = kEndsAt + sizeof(int64_t) * size_t{n};
    qz::ByteCursor in(file_.data() + namesAt, file_.size() - namesAt);
    const auto at = [&] { return stop.size - in.remaining(); };
    names_.resize(n);
    stop.Begin("document names", at());
    stop.count = n;
    std::string_view name;
    for (uint32_t i = 0; i < n; ++i) {
        stop.Entry(i + 1, at());
        names_[i] = static_cast<uint32_t>(at());
        if (!in.LengthText(kAnyNameLength, &name)) return false;
    }
    stop.Entry(uint64_t{n} + 1, at());
    return in.AtEnd();
}

}  // namespace qav
