/*
 * Writes the unit table's arrays to a lookup file and maps such a file back, checking its header
 * before exposing the arrays in place. WriteUnitLookupFile emits the header in the order Open
 * reads it at fixed offsets: magic, version, three u32 counts, then the unit index's size and
 * digest, followed by the three arrays back to back. Open turns down a file through refuse, which
 * logs, closes and returns false, so layout_ is empty after any failure.
 */
#include "qav/index/engine/unit_lookup_file.h"

#include <cstring>

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

constexpr char kMagic[8] = {'Q', 'A', 'V', 'U', 'L', 'O', 'O', 'K'};
constexpr uint32_t kVersion = 1;
// Magic 8 bytes, four u32 (version and three counts) and two u64: 40 bytes.
constexpr size_t kHeaderBytes = sizeof kMagic + 4 * 4 + 8 * 2;
static_assert(kHeaderBytes % alignof(UnitTableItem) == 0, "the items start aligned in a mapping");

uint64_t FileBytes(uint64_t items, uint64_t units, uint64_t slots) {
    // With 2 items, 3 units and 4 slots a whole file is 40 + 64 + 12 + 32 = 148 bytes.
    return kHeaderBytes + items * sizeof(UnitTableItem) + units * sizeof(uint32_t) + slots * sizeof(NameSlot);
}

}  // namespace

bool WriteUnitLookupFile(const std::string& path, const UnitTableLayout& layout, const UnitIndexIdentity& made_from) {
    // Each count must fit its u32 header field; the item count must also stay below kNone, the
    // value that ends a name's chain.
    if (layout.item_count >= UnitTableItem::kNone || layout.unit_count > UINT32_MAX || layout.slot_count > UINT32_MAX)
        return false;
    qz::BinaryFileWriter out;
    if (!out.Create(path)) return false;
    out.Bytes(kMagic, sizeof kMagic);
    out.U32(kVersion);
    out.U32(static_cast<uint32_t>(layout.item_count));
    out.U32(static_cast<uint32_t>(layout.unit_count));
    out.U32(static_cast<uint32_t>(layout.slot_count));
    out.I64(static_cast<int64_t>(made_from.size));
    out.I64(static_cast<int64_t>(made_from.digest));
    out.Bytes(layout.items, layout.item_count * sizeof(UnitTableItem));
    out.Bytes(layout.units, layout.unit_count * sizeof(uint32_t));
    out.Bytes(layout.slots, layout.slot_count * sizeof(NameSlot));
    return out.Close();
}

bool UnitLookupMap::Open(const std::string& path, const UnitIndexIdentity& unitIndex) {
    namespace b = qz::bytes;
    // Drops any earlier mapping first, so a failed open leaves no old layout behind.
    Close();
    const auto refuse = [&](const char* why) {
        QavLog("Warning: unit lookup file %s %s; the unit index is read instead\n", path.c_str(), why);
        Close();
        return false;
    };
    if (!file_.Open(path, true)) return refuse("cannot be read");
    const unsigned char* header = file_.At(0, kHeaderBytes);
    if (!header || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        b::Load<uint32_t>(header + sizeof kMagic) != kVersion)
        return refuse("is not a lookup file of this version");
    // Counts follow the magic and the version's 4 bytes; size and digest lie 12 and 20 bytes past
    // them.
    const unsigned char* counts = header + sizeof kMagic + 4;
    const uint32_t items = b::Load<uint32_t>(counts);
    const uint32_t units = b::Load<uint32_t>(counts + 4);
    const uint32_t slots = b::Load<uint32_t>(counts + 8);
    // Slots for every name and half of them free, as the table keeps them:
    // a look-up's probes then always end.
    const bool slotsSound = slots == 0 ? items == 0 : (slots & (slots - 1)) == 0 && slots / 2 >= items;
    if (!slotsSound || file_.size() != FileBytes(items, units, slots))
        return refuse("is damaged (its counts do not match its size)");
    if (b::Load<uint64_t>(counts + 12) != unitIndex.size || b::Load<uint64_t>(counts + 20) != unitIndex.digest)
        return refuse("was made from another unit index");
    // The arrays are used inside the mapping, valid until Close; each begins where the previous
    // one ends.
    const unsigned char* at = file_.data() + kHeaderBytes;
    layout_.items = reinterpret_cast<const UnitTableItem*>(at);
    layout_.item_count = items;
    at += size_t{items} * sizeof(UnitTableItem);
    layout_.units = reinterpret_cast<const uint32_t*>(at);
    layout_.unit_count = units;
    at += size_t{units} * sizeof(uint32_t);
    layout_.slots = reinterpret_cast<const NameSlot*>(at);
    layout_.slot_count = slots;
    return true;
}

}  // namespace qav
