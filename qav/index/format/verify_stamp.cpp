/*
 * Stores a VerifyStamp map in the stamp file and reads it back. Writing builds all the bytes in
 * memory, ends them with their digest, writes them to a private temporary file and renames that
 * over the stamp. Reading checks the file's size, reads it whole, then verifies the magic,
 * trailing digest and version before parsing entries. It accepts the file only if the entries fill
 * it exactly.
 */
#include "qav/index/format/verify_stamp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/platform/byte_codec.h"
#include "common/platform/file_handle.h"
#include "qav/index/format/index_files.h"
#include "qav/index/format/index_manifest.h"

namespace qav {

namespace {

constexpr char kMagic[8] = {'Q', 'A', 'V', 'S', 'T', 'A', 'M', 'P'};
constexpr uint32_t kVersion = 1;
// Magic, version and entry count: 8 + 4 + 4 = 16 bytes.
constexpr size_t kHeaderBytes = sizeof kMagic + 4 + 4;
// The five signed and three unsigned 64-bit numbers after each name.
constexpr size_t kEntryNumbersBytes = 8 * 8;
constexpr size_t kTrailerBytes = 8;
// Far more than an index has files; a longer stamp is not one of ours.
constexpr size_t kMaxStampBytes = size_t{64} << 20;

void AppendEntry(std::string& out, const std::string& name, const StampEntry& entry) {
    namespace b = qz::bytes;
    const FileIdentity& id = entry.identity;
    // WriteVerifyStamp refuses names longer than UINT16_MAX before calling this, so the cast
    // cannot truncate.
    b::Append(out, static_cast<uint16_t>(name.size()));
    out += name;
    for (const int64_t number : {id.size, id.modifiedSeconds, id.modifiedNanoseconds, id.changedSeconds,
                                 id.changedNanoseconds})
        b::Append(out, number);
    for (const uint64_t number : {id.device, id.inode, entry.digest}) b::Append(out, number);
}

// The entry at *at, which moves past it; false when it does not fit before end.
bool ParseEntry(const unsigned char*& at, const unsigned char* end, VerifyStamp& stamp) {
    namespace b = qz::bytes;
    if (end - at < 2) return false;
    const size_t nameBytes = b::Load<uint16_t>(at);
    at += 2;
    // Checks the name and all 64 number bytes up front, so the loads below cannot read past end.
    if (static_cast<size_t>(end - at) < nameBytes + kEntryNumbersBytes) return false;
    std::string name(reinterpret_cast<const char*>(at), nameBytes);
    at += nameBytes;
    StampEntry entry;
    FileIdentity& id = entry.identity;
    for (int64_t* number : {&id.size, &id.modifiedSeconds, &id.modifiedNanoseconds, &id.changedSeconds,
                            &id.changedNanoseconds}) {
        *number = b::Load<int64_t>(at);
        at += 8;
    }
    for (uint64_t* number : {&id.device, &id.inode, &entry.digest}) {
        *number = b::Load<uint64_t>(at);
        at += 8;
    }
    // A second entry with the same name makes emplace fail, and with it the stamp.
    return stamp.emplace(std::move(name), entry).second;
}

bool ParseStamp(const std::string& bytes, VerifyStamp& stamp) {
    // The shortest possible stamp is 24 bytes: header and trailer with no entries.
    if (bytes.size() < kHeaderBytes + kTrailerBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return false;
    const auto* begin = reinterpret_cast<const unsigned char*>(bytes.data());
    const unsigned char* end = begin + bytes.size() - kTrailerBytes;
    // The digest covers the header too, so it is checked before the version is trusted.
    if (qz::bytes::Load<uint64_t>(end) != DigestBytes(begin, bytes.size() - kTrailerBytes)) return false;
    if (qz::bytes::Load<uint32_t>(begin + sizeof kMagic) != kVersion) return false;
    const uint32_t count = qz::bytes::Load<uint32_t>(begin + sizeof kMagic + 4);
    const unsigned char* at = begin + kHeaderBytes;
    // The count is not bounded here; an inflated count fails in ParseEntry once the bytes run out.
    for (uint32_t i = 0; i < count; ++i)
        if (!ParseEntry(at, end, stamp)) return false;
    return at == end;
}

}  // namespace

bool ReadVerifyStamp(const std::string& dir, VerifyStamp& stamp) {
    stamp.clear();
    const std::string path = JoinPath(dir, kVerifyStampName);
    FileIdentity identity;
    std::string bytes;
    // The size is checked before the read, so an oversized file is never read into memory.
    if (!IdentityOfPath(path, identity) || static_cast<uint64_t>(identity.size) > kMaxStampBytes ||
        !qz::ReadWholeFile(path, bytes) || !ParseStamp(bytes, stamp)) {
        stamp.clear();
        return false;
    }
    return true;
}

bool WriteVerifyStamp(const std::string& dir, const VerifyStamp& stamp) {
    std::string bytes(kMagic, sizeof kMagic);
    qz::bytes::Append(bytes, kVersion);
    qz::bytes::Append(bytes, static_cast<uint32_t>(stamp.size()));
    for (const auto& [name, entry] : stamp) {
        if (name.size() > UINT16_MAX) return false;
        AppendEntry(bytes, name, entry);
    }
    qz::bytes::Append(bytes, DigestBytes(bytes.data(), bytes.size()));

    const std::string path = JoinPath(dir, kVerifyStampName);
    // A name of its own for each writer: starts may run side by side.
    std::string temporary = path + ".XXXXXX";
    // mkstemp replaces the XXXXXX in place and opens the file exclusively.
    const int fd = mkstemp(temporary.data());
    if (fd < 0) return false;
    qz::FileHandle file(fdopen(fd, "wb"));
    if (!file) {
        // fdopen failed, so the descriptor is not owned by a FILE and must be closed here.
        close(fd);
        std::remove(temporary.c_str());
        return false;
    }
    // mkstemp creates the file as 0600. Rename comes only after a successful close, so the stamp
    // path never holds a partial file.
    const bool written = fchmod(fd, 0644) == 0 && fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() &&
                         qz::CloseFile(file) && std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!written) std::remove(temporary.c_str());
    return written;
}

}  // namespace qav
