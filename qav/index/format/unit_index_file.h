// The unit index file: where each index unit's records lie, then the complex
// units with the names of the units they stand for.
//   u32 N; N x (u32 length, name, i64 offset, i32 record count, i32 type,
//   u8 offset file); u32 M; M x (u32 length, key, u32 K, K x (u32 length, name))
// Its text view ("_txt") holds "name\tcount\n" for each of the N units.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/platform/binary_file.h"
#include "common/platform/byte_cursor.h"
#include "common/platform/file_handle.h"
#include "common/platform/mapped_file.h"

namespace qav {

struct UnitIndexEntry {
    std::string name;
    int64_t offset = 0;
    int32_t count = 0;
    int32_t type = 0;
    uint8_t file_no = 0;
};

struct ComplexUnitEntry {
    std::string key;
    std::vector<std::string> children;
};

struct UnitIndex {
    std::vector<UnitIndexEntry> units;
    std::vector<ComplexUnitEntry> complex_units;
};

// Writes the file in order: Create with the unit count, AddUnit that many
// times, BeginComplex with the complex count, AddComplex that many times,
// Close. Names must be shorter than 2,048 bytes; Close is false when one was
// not, when the counts were not kept or when a write failed.
class UnitIndexWriter {
public:
    // Creates textPrefix + "_txt", then path; false when either cannot be
    // created (nothing is written then).
    bool Create(const std::string& path, const std::string& textPrefix, uint32_t unitCount);
    void AddUnit(const UnitIndexEntry& unit);
    void BeginComplex(uint32_t complexCount);
    void AddComplex(std::string_view key, const std::vector<std::string>& children);
    bool Close();

private:
    void Name(std::string_view name);

    qz::BinaryFileWriter out_;
    qz::FileHandle text_;
    uint32_t units_left_ = 0;
    uint32_t complex_left_ = 0;
    bool complex_begun_ = false;
    bool ok_ = false;
};

bool WriteUnitIndexFile(const std::string& path, const std::string& textPrefix, const UnitIndex& index);

// Loads the whole file; on failure logs "Error open %s !\n".
bool ReadUnitIndexFile(const std::string& path, UnitIndex* index);

// What a reader of the file is handed, entry by entry, in file order. Names
// are views into the file's mapping, valid until the end call returns.
struct UnitIndexVisitor {
    // The unit and complex unit counts, before any entry.
    std::function<void(uint32_t units, uint32_t complexUnits)> counts;
    // A unit; its name is unit.name's view, the struct's own name stays empty.
    std::function<void(std::string_view name, const UnitIndexEntry& unit)> unit;
    // A complex unit, then each of its children's names (optional).
    std::function<void(std::string_view key, uint32_t children)> complex;
    std::function<void(std::string_view child)> child;
    // After the last entry of a whole file (optional).
    std::function<void()> end;
};

// Reads the file through a mapping, without copying a name, and hands every
// entry to the visitor. False, with "Error open %s !\n", when the file is
// missing or damaged; the entries before the damage were handed out then.
bool VisitUnitIndexFile(const std::string& path, const UnitIndexVisitor& visitor);

// The file kept mapped after a walk over it, so that its reader can come
// back to an entry where the walk found it: an engine's start then makes
// nothing of a unit until a search asks for it.
class UnitIndexMap {
public:
    // Maps the file and hands every entry to the visitor as
    // VisitUnitIndexFile does; false, with its messages, when the file is
    // missing or damaged (nothing stays mapped then).
    bool Open(const std::string& path, const UnitIndexVisitor& visitor);
    // Maps the file without reading it, for a reader that knows where its
    // entries lie (a unit table's lookup file), on huge page boundaries:
    // entries are read here and there; false when it cannot be mapped.
    bool Map(const std::string& path);
    void Close() { file_.Close(); }
    void LeaveInHugePiecesOnClose(std::string path) { file_.LeaveInHugePiecesOnClose(std::move(path)); }
    void CloseWhereItDropsCachedPages() { file_.CloseWhereItDropsCachedPages(); }
    uint64_t size() const { return file_.size(); }

    // Where an entry lies, from the view of its name (or key) that the walk
    // handed out.
    uint64_t PositionOf(std::string_view name) const;
    // The name (or key) of the entry at a position.
    std::string_view NameAt(uint64_t position) const {
        std::string_view name;
        At(position).LengthText(UINT32_MAX, &name);
        return name;
    }
    // The unit at a position of a unit entry; unit->name stays empty.
    std::string_view UnitAt(uint64_t position, UnitIndexEntry* unit) const;
    // Calls f(name) for each child of the complex unit at a position of a
    // complex entry, in file order.
    template <typename F>
    void ForEachChild(uint64_t position, F f) const {
        qz::ByteCursor in = At(position);
        std::string_view key;
        uint32_t count = 0;
        in.LengthText(UINT32_MAX, &key);
        in.Fixed(&count);
        std::string_view name;
        for (uint32_t i = 0; i < count && in.LengthText(UINT32_MAX, &name); ++i) f(name);
    }

private:
    // Nothing to read past the file's end.
    qz::ByteCursor At(uint64_t position) const {
        if (position > file_.size()) return {file_.data() + file_.size(), 0};
        return {file_.data() + position, file_.size() - static_cast<size_t>(position)};
    }

    qz::MappedFile file_;
};

}  // namespace qav
