/*
 * Writes and maps the word places file whose layout the header gives. WriteWordPlacesFile emits
 * the magic, version, word count and the list's size and digest, then the identifier-order places,
 * then the text-order places. WordPlacesMap::Open maps a file and checks the magic, the version,
 * the exact size implied by the count, and the size and digest of the word list it must serve.
 * Only when all of these pass does it point places_ into the mapping; any failed check logs a
 * warning and closes again, so places() stays empty.
 */
#include "qav/index/format/word_places_file.h"

#include <cstring>

#include "common/platform/binary_file.h"
#include "common/platform/byte_codec.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

constexpr char kMagic[8] = {'Q', 'A', 'V', 'W', 'P', 'L', 'A', 'C'};
constexpr uint32_t kVersion = 1;
// 8 magic bytes, the two u32 fields and the two u64 fields: 32 bytes.
constexpr size_t kHeaderBytes = sizeof kMagic + 4 * 2 + 8 * 2;
static_assert(kHeaderBytes % alignof(uint32_t) == 0, "the places start aligned in a mapping");

uint64_t FileBytes(uint32_t words) {
    // Example: 100 words give ceil(100 / 16) = 7 text places, so the file is 32 + (100 + 7) * 4 =
    // 460 bytes.
    return kHeaderBytes + (uint64_t{words} + WordTextPlaceCount(words)) * sizeof(uint32_t);
}

}  // namespace

bool WriteWordPlacesFile(const std::string& path, const WordPlaces& places, const WordListIdentity& made_from) {
    qz::BinaryFileWriter out;
    if (!out.Create(path)) return false;
    out.Bytes(kMagic, sizeof kMagic);
    out.U32(kVersion);
    out.U32(places.count);
    out.I64(static_cast<int64_t>(made_from.size));
    out.I64(static_cast<int64_t>(made_from.digest));
    out.Bytes(places.by_id, size_t{places.count} * sizeof(uint32_t));
    out.Bytes(places.by_text, WordTextPlaceCount(places.count) * sizeof(uint32_t));
    return out.Close();
}

bool WordPlacesMap::Open(const std::string& path, const WordListIdentity& wordList) {
    namespace b = qz::bytes;
    Close();
    // Every refusal closes again, so a mapping that opened but failed a check is not kept, and
    // places_ is reset.
    const auto refuse = [&](const char* why) {
        QavLog("Warning: word places file %s %s; the word list is walked instead\n", path.c_str(), why);
        Close();
        return false;
    };
    if (!file_.Open(path)) return refuse("cannot be read");
    const unsigned char* header = file_.At(0, kHeaderBytes);
    if (!header || std::memcmp(header, kMagic, sizeof kMagic) != 0 ||
        b::Load<uint32_t>(header + sizeof kMagic) != kVersion)
        return refuse("is not a places file of this version");
    const uint32_t words = b::Load<uint32_t>(header + sizeof kMagic + 4);
    // Exact equality rejects both truncated and over-long files; it is also what keeps by_id and
    // by_text, set from the count below, inside the mapping.
    if (file_.size() != FileBytes(words)) return refuse("is damaged (its count does not match its size)");
    if (b::Load<uint64_t>(header + sizeof kMagic + 8) != wordList.size ||
        b::Load<uint64_t>(header + sizeof kMagic + 16) != wordList.digest)
        return refuse("was made from another word list");
    // The places begin right after the 32-byte header, which the static_assert keeps
    // uint32_t-aligned relative to the start of the mapping.
    const auto* first = reinterpret_cast<const uint32_t*>(file_.data() + kHeaderBytes);
    places_.by_id = first;
    places_.count = words;
    places_.by_text = first + words;
    return true;
}

}  // namespace qav
