/*
 * Writes and reads the unit index file laid out in the header. UnitIndexWriter streams entries
 * into the binary file and a "_txt" text view, counts down the declared unit and complex counts,
 * and keeps a sticky ok_ flag that only Close reports. The reader, VisitUnits, parses every unit
 * on a copy of the cursor first. It then reads the complex count, gives both counts to the
 * visitor, and replays the units before walking the complex entries. ReadUnitIndexFile copies the
 * walk into a UnitIndex, while UnitIndexMap keeps the mapping so an entry can be found again from
 * its position.
 */
#include "qav/index/format/unit_index_file.h"

#include <cerrno>

#include "common/platform/byte_cursor.h"
#include "common/platform/mapped_file.h"
#include "qav/index/format/index_text_lines.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/read_stop.h"
#include "qav/index/format/word.h"

namespace qav {

namespace {

// Limit passed to LengthText; Name flags any name whose size reaches it.
constexpr uint32_t kNameLimit = kMaxWordTextBytes + 1;
// Smallest entry sizes: a unit with an empty name, a complex unit with an
// empty key and no children, a child with an empty name.
constexpr uint64_t kMinUnitBytes = 4 + 8 + 4 + 4 + 1;
// These minimums bound each count by the bytes left, so a damaged count cannot make the visitor
// reserve huge tables.
constexpr uint64_t kMinComplexBytes = 4 + 4;
constexpr uint64_t kMinChildBytes = 4;

// Reads the file, keeping in stop where it is, so that a refusal can say
// where the file went wrong.
bool VisitUnits(qz::ByteCursor& in, const UnitIndexVisitor& visitor, ReadStop& stop) {
    // Absolute file offset of a cursor, used for the refusal's position; it needs stop.size to
    // hold the whole file size, as VisitMapped sets it.
    const auto at = [&](const qz::ByteCursor& cursor) { return stop.size - cursor.remaining(); };
    uint32_t n;
    stop.Begin("units", 0);
    if (!in.Fixed(&n)) return false;
    stop.count = n;
    // For example, 100 bytes after the count allow at most 100 / 21 = 4 units.
    if (n > in.remaining() / kMinUnitBytes) return false;
    // The complex count follows the units; a first look at it lets the
    // reader size its tables once.
    qz::ByteCursor units = in;
    UnitIndexEntry unit;
    std::string_view name;
    // The first pass only checks the units, so visitor.unit is never called unless every unit
    // parses and a plausible complex count follows.
    for (uint32_t i = 0; i < n; ++i) {
        stop.Entry(i + 1, at(units));
        if (!units.LengthText(kNameLimit, &name) || !units.Fixed(&unit.offset) || !units.Fixed(&unit.count) ||
            !units.Fixed(&unit.type) || !units.Fixed(&unit.file_no))
            return false;
    }
    uint32_t m;
    stop.Begin("complex units", at(units));
    if (!units.Fixed(&m)) return false;
    stop.count = m;
    if (m > units.remaining() / kMinComplexBytes) return false;
    if (visitor.counts) visitor.counts(n, m);
    // Second pass over the same bytes; the results go unchecked because the first pass already
    // read them successfully.
    for (uint32_t i = 0; i < n; ++i) {
        in.LengthText(kNameLimit, &name);
        in.Fixed(&unit.offset);
        in.Fixed(&unit.count);
        in.Fixed(&unit.type);
        in.Fixed(&unit.file_no);
        visitor.unit(name, unit);
    }
    in = units;
    for (uint32_t i = 0; i < m; ++i) {
        stop.Entry(i + 1, at(in));
        uint32_t k;
        // Each child takes at least its 4-byte length, so K is bounded like the counts above.
        if (!in.LengthText(kNameLimit, &name) || !in.Fixed(&k) || k > in.remaining() / kMinChildBytes) return false;
        // visitor.unit and visitor.complex are called without a test, so both must be set; calling
        // an empty std::function throws.
        visitor.complex(name, k);
        for (uint32_t j = 0; j < k; ++j) {
            if (!in.LengthText(kNameLimit, &name)) return false;
            if (visitor.child) visitor.child(name);
        }
    }
    // Widened so that m + 1 cannot wrap when m is UINT32_MAX; trailing bytes are reported as one
    // entry past the last.
    stop.Entry(uint64_t{m} + 1, at(in));
    if (!in.AtEnd()) return false;
    if (visitor.end) visitor.end();
    return true;
}

}  // namespace

// The unit count goes out at once, so every unit written later must match it.
bool UnitIndexWriter::Create(const std::string& path, const std::string& textPrefix, uint32_t unitCount) {
    const std::string textPath = textPrefix + "_txt";
    text_.reset(std::fopen(textPath.c_str(), "wb"));
    if (!text_) return false;
    if (!out_.Create(path)) {
        text_.reset();
        return false;
    }
    ok_ = true;
    units_left_ = unitCount;
    out_.U32(unitCount);
    return true;
}

// An over-long name is still written, keeping the layout whole, but it makes Close return false.
void UnitIndexWriter::Name(std::string_view name) {
    if (name.size() >= kNameLimit) ok_ = false;
    out_.U32(static_cast<uint32_t>(name.size()));
    out_.Bytes(name.data(), name.size());
}

void UnitIndexWriter::AddUnit(const UnitIndexEntry& unit) {
    // Refuses a unit after BeginComplex or beyond the declared count; none of these writes
    // anything.
    if (!text_ || complex_begun_ || units_left_ == 0) {
        ok_ = false;
        return;
    }
    --units_left_;
    Name(unit.name);
    out_.I64(unit.offset);
    out_.I32(unit.count);
    out_.I32(unit.type);
    out_.U8(unit.file_no);
    const std::string line = CountLine(unit.name, unit.count);
    if (fwrite_unlocked(line.data(), 1, line.size(), text_.get()) != line.size()) ok_ = false;
}

// Even when units remain, the count is written and complex_begun_ is set, so later calls proceed
// and only Close fails.
void UnitIndexWriter::BeginComplex(uint32_t complexCount) {
    if (!text_ || complex_begun_ || units_left_ != 0) ok_ = false;
    complex_begun_ = true;
    complex_left_ = complexCount;
    out_.U32(complexCount);
}

void UnitIndexWriter::AddComplex(std::string_view key, const std::vector<std::string>& children) {
    if (!complex_begun_ || complex_left_ == 0) {
        ok_ = false;
        return;
    }
    --complex_left_;
    Name(key);
    out_.U32(static_cast<uint32_t>(children.size()));
    for (const std::string& child : children) Name(child);
}

bool UnitIndexWriter::Close() {
    if (!text_) return false;
    bool ok = ok_ && complex_begun_ && complex_left_ == 0;
    // fclose comes first in the && so the text file is closed even when ok is already false.
    ok = std::fclose(text_.release()) == 0 && ok;
    return out_.Close() && ok;
}

// Every error, including a failed Create of either file, surfaces as this single false.
bool WriteUnitIndexFile(const std::string& path, const std::string& textPrefix, const UnitIndex& index) {
    UnitIndexWriter writer;
    if (!writer.Create(path, textPrefix, static_cast<uint32_t>(index.units.size()))) return false;
    for (const UnitIndexEntry& unit : index.units) writer.AddUnit(unit);
    writer.BeginComplex(static_cast<uint32_t>(index.complex_units.size()));
    for (const ComplexUnitEntry& complex : index.complex_units) writer.AddComplex(complex.key, complex.children);
    return writer.Close();
}

// Emptied again on failure because the visitor may already have appended the entries before the
// damage.
bool ReadUnitIndexFile(const std::string& path, UnitIndex* index) {
    *index = UnitIndex();
    UnitIndexVisitor visitor;
    visitor.counts = [&](uint32_t units, uint32_t complexUnits) {
        index->units.reserve(units);
        index->complex_units.reserve(complexUnits);
    };
    visitor.unit = [&](std::string_view name, const UnitIndexEntry& unit) {
        index->units.push_back(unit);
        // Assigning copies the view's bytes into the entry, which outlives the mapping.
        index->units.back().name = name;
    };
    visitor.complex = [&](std::string_view key, uint32_t children) {
        index->complex_units.push_back(ComplexUnitEntry{std::string(key), {}});
        index->complex_units.back().children.reserve(children);
    };
    // Appends to the last complex entry; it relies on the walk calling complex before that entry's
    // children.
    visitor.child = [&](std::string_view child) { index->complex_units.back().children.emplace_back(child); };
    if (!VisitUnitIndexFile(path, visitor)) {
        *index = UnitIndex();
        return false;
    }
    return true;
}

namespace {

// Walks a file mapped (or not) into file; the messages of a refusal name path.
bool VisitMapped(const std::string& path, qz::MappedFile& file, const UnitIndexVisitor& visitor) {
    // On an open failure only errno is recorded; either failure logs both lines.
    ReadStop stop;
    if (file.Open(path)) {
        qz::ByteCursor in(file.data(), file.size());
        stop.size = file.size();
        if (VisitUnits(in, visitor, stop)) return true;
    } else {
        stop.open_error = errno;
    }
    QavLog("Error open %s !\n", path.c_str());
    QavLog("%s\n", ReadStopReason(path, stop).c_str());
    return false;
}

}  // namespace

bool VisitUnitIndexFile(const std::string& path, const UnitIndexVisitor& visitor) {
    qz::MappedFile file;
    // The mapping is local and released on return, so the views handed to the visitor die with
    // this call.
    return VisitMapped(path, file, visitor);
}

bool UnitIndexMap::Open(const std::string& path, const UnitIndexVisitor& visitor) {
    // On success file_ stays mapped, so positions taken from the walk's views stay valid.
    if (VisitMapped(path, file_, visitor)) return true;
    file_.Close();
    return false;
}

bool UnitIndexMap::Map(const std::string& path) {
    if (file_.Open(path, true)) return true;
    QavLog("Error open %s !\n", path.c_str());
    return false;
}

uint64_t UnitIndexMap::PositionOf(std::string_view name) const {
    // A name view starts just past its u32 length, so 4 is subtracted. For example, the first
    // unit's name bytes sit at 8, which gives position 4, right after N.
    return static_cast<uint64_t>(reinterpret_cast<const unsigned char*>(name.data()) - file_.data()) -
           sizeof(uint32_t);
}

std::string_view UnitIndexMap::UnitAt(uint64_t position, UnitIndexEntry* unit) const {
    // At turns a position past the end into an empty cursor; results of the reads are not checked.
    qz::ByteCursor in = At(position);
    std::string_view name;
    in.LengthText(UINT32_MAX, &name);
    in.Fixed(&unit->offset);
    in.Fixed(&unit->count);
    in.Fixed(&unit->type);
    in.Fixed(&unit->file_no);
    return name;
}

}  // namespace qav
