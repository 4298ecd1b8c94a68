/*
 * Writes the document table in the layout org_dat_file.h gives: the count, every end key, then
 * each name, in vector order.
 */
#include "qav/index/format/org_dat_file.h"

#include "common/platform/binary_file.h"

namespace qav {

bool WriteOrgDatFile(const std::string& path, const OrgTable& table) {
    // The count is a u32, so a longer table is refused before any file is created.
    if (table.ends.size() != table.names.size() || table.ends.size() > UINT32_MAX) return false;
    qz::BinaryFileWriter out;
    if (!out.Create(path)) return false;
    out.U32(static_cast<uint32_t>(table.ends.size()));
    for (int64_t end : table.ends) out.I64(end);
    for (const std::string& name : table.names) out.LengthText(name);
    return out.Close();
}

}  // namespace qav
