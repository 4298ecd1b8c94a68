// The cluster's side of the "table.idx"/"table.dat" pair: loading every
// object of a pair, and appending one built table to it.
#include <cerrno>
#include <cstring>

#include "common/platform/file_handle.h"
#include "zel/rules/format/table_format.h"
#include "zel/rules/tables/table_cluster.h"

namespace zel {
namespace {

// The slice must lie inside the file before any bytes are read. The test compares size with
// fileSize - offset so the sum cannot overflow: in a 100-byte file, offset 90 with size 20 fails
// because 20 > 10.
bool ReadSlice(FILE* file, uint64_t fileSize, int64_t offset, int64_t size, std::string& bytes) {
    if (offset < 0 || size < 0 || static_cast<uint64_t>(offset) > fileSize ||
        static_cast<uint64_t>(size) > fileSize - static_cast<uint64_t>(offset))
        return false;
    bytes.resize(static_cast<size_t>(size));
    return fseeko(file, offset, SEEK_SET) == 0 && std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

// When ftello fails, size is set to 0 and false is returned.
bool FileSize(FILE* file, uint64_t& size) {
    if (fseeko(file, 0, SEEK_END) != 0) return false;
    off_t end = ftello(file);
    size = end < 0 ? 0 : static_cast<uint64_t>(end);
    return end >= 0;
}

// The record stores the byte count the writer returned, so the size is what was appended, not what
// was planned.
void AppendRecord(FILE* idx, const std::string& name, int64_t offset, uint64_t size) {
    std::string record = EncodeTableIndexRecord({name, offset, static_cast<int64_t>(size)});
    std::fwrite(record.data(), 1, record.size(), idx);
}

}  // namespace

// The pair is decoded whole before anything is filed, so a damaged pair
// leaves the cluster as it was.
bool CTableCluster::TableClusterInit(const char* idxPath, const char* datPath) {
    // The name table is made even when no pair is given, so later look-ups and filing still work.
    MakeNameTable();
    if (!idxPath || !datPath) return true;
    idxPath_ = idxPath;
    datPath_ = datPath;
    std::string index;
    qz::FileHandle dat = qz::OpenFile(datPath, "rb");
    // Both files must be readable before anything is decoded.
    if (!qz::ReadWholeFile(idxPath, index) || !dat) return false;
    std::vector<TableIndexRecord> records;
    uint64_t datSize = 0;
    if (!DecodeTableIndex(index, records) || !FileSize(dat.get(), datSize)) return false;

    std::vector<std::pair<std::string, std::unique_ptr<Object>>> loaded;
    std::string blob;
    for (const TableIndexRecord& record : records) {
        // Records with an empty name are passed over without being read.
        if (record.name.empty()) continue;
        if (!ReadSlice(dat.get(), datSize, record.offset, record.size, blob)) return false;
        auto object = std::make_unique<Object>();
        bool ok;
        // Names that begin with kTableKVPrefix are loaded as key-value indexes; every other name
        // is loaded as a word table.
        if (record.name.compare(0, std::strlen(kTableKVPrefix), kTableKVPrefix) == 0) {
            object->index = std::make_unique<CTableKV>();
            ok = object->index->SetTable(record.name.c_str(), blob.data(), blob.size());
        } else {
            object->table = std::make_unique<CTable>();
            ok = object->table->SetTable(record.name.c_str(), blob.data(), blob.size());
        }
        // Returning here frees every object decoded so far, because none of them is filed yet.
        if (!ok) return false;
        loaded.emplace_back(record.name, std::move(object));
    }
    // Objects are filed only after the whole pair has decoded, in record order.
    for (auto& [name, object] : loaded) {
        File(name, object.get());
        objects_.push_back(std::move(object));
    }
    return true;
}

bool CTableCluster::Write2File(const char* name, const CTable& table) {
    // writeFailure_ is cleared so that it names only this call's failure.
    writeFailure_.clear();
    // A longer name would make the whole pair unreadable.
    if (!name || std::strlen(name) + std::strlen(kTableKVPrefix) > kTableNameLimit) {
        writeFailure_ = idxPath_ + ": a table name longer than " +
                        std::to_string(kTableNameLimit - std::strlen(kTableKVPrefix)) + " bytes";
        return false;
    }
    // The data file is opened first, so the index file is not touched when the data file cannot be
    // opened.
    qz::FileHandle dat = qz::OpenFile(datPath_, "ab+");
    if (!dat) return SayWriteFailure(datPath_);
    qz::FileHandle idx = qz::OpenFile(idxPath_, "ab+");
    if (!idx) return SayWriteFailure(idxPath_);
    // The table's offset is taken at the data file's end, where the append will land.
    fseeko(dat.get(), 0, SEEK_END);
    int64_t offset = ftello(dat.get());
    AppendRecord(idx.get(), name, offset, table.WriteTable(dat.get()));
    if (table.HasKVIndex()) {
        // The index blob starts where the table blob ended.
        offset = ftello(dat.get());
        AppendRecord(idx.get(), std::string(kTableKVPrefix) + name, offset, table.WriteKVInfo(dat.get()));
    }
    if (!qz::CloseFile(dat)) return SayWriteFailure(datPath_);
    // The data file is closed first; a failure on either close marks the pair as no longer whole.
    return qz::CloseFile(idx) || SayWriteFailure(idxPath_);
}

bool CTableCluster::SayWriteFailure(const std::string& path) {
    // errno is read right after the failing call, so it still holds that call's reason.
    writeFailure_ = path + ": " + std::strerror(errno);
    pairWhole_ = false;
    return false;
}

}  // namespace zel
