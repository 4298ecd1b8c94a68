#include "qav/index/format/org_dat_file.h"

#include "common/platform/binary_file.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/read_stop.h"

namespace qav {

namespace {

// A document costs at least its end key and an empty name's length.
constexpr uint64_t kMinDocumentBytes = 8 + 4;

// Reads both sections, keeping in stop where it is, so that a refusal can
// say where the file went wrong.
bool ReadTable(qz::BinaryFileReader& in, OrgTable* table, ReadStop& stop) {
    const auto at = [&] { return stop.size - in.remaining(); };
    uint32_t n;
    stop.Begin("documents", 0);
    if (!in.U32(&n)) return false;
    stop.count = n;
    if (n > in.remaining() / kMinDocumentBytes) return false;
    table->ends.resize(n);
    stop.section = "document ends";
    for (uint32_t i = 0; i < n; ++i) {
        stop.Entry(i + 1, at());
        if (!in.I64(&table->ends[i])) return false;
    }
    // Room for one name more: the engine closes its table with an empty
    // name, and growing the vector for it would move every name onto fresh
    // pages (a page fault every 128 documents).
    table->names.reserve(size_t{n} + 1);
    table->names.resize(n);
    stop.Begin("document names", at());
    stop.count = n;
    for (uint32_t i = 0; i < n; ++i) {
        stop.Entry(i + 1, at());
        uint32_t length;
        if (!in.U32(&length) || !in.Text(length, &table->names[i])) return false;
    }
    stop.Entry(uint64_t{n} + 1, at());
    return in.AtEnd();
}

}  // namespace

bool WriteOrgDatFile(const std::string& path, const OrgTable& table) {
    if (table.ends.size() != table.names.size() || table.ends.size() > UINT32_MAX) return false;
    qz::BinaryFileWriter out;
    if (!out.Create(path)) return false;
    out.U32(static_cast<uint32_t>(table.ends.size()));
    for (int64_t end : table.ends) out.I64(end);
    for (const std::string& name : table.names) out.LengthText(name);
    return out.Close();
}

bool ReadOrgDatFile(const std::string& path, OrgTable* table) {
    *table = OrgTable();
    qz::BinaryFileReader in;
    if (!in.Open(path)) return false;
    ReadStop stop;
    stop.size = in.remaining();
    if (!ReadTable(in, table, stop)) {
        *table = OrgTable();
        QavLog("Error open %s !\n", path.c_str());
        QavLog("%s\n", ReadStopReason(path, stop).c_str());
        return false;
    }
    return true;
}

}  // namespace qav
