// "Verified.dat", the verification stamp of an index: the files a build or a
// start has read whole and found with the digests "Checksums.txt" lists, each
// with the identity the file had then (file_identity.h). A start that finds
// a listed file with the same identity and the list with the same digest
// knows the file's bytes are the ones digested and does not read them again;
// any other file is digested in full. The stamp is ours alone: an index
// without it, or with one that is damaged, of another version or of other
// files, is verified in full, and the start writes a new one.
//
// Layout (little-endian): the 8 bytes "QAVSTAMP", u32 version (1), u32 entry
// count; per entry u16 name length, the name (relative to the index folder),
// i64 size, i64 and i64 modification time (seconds, nanoseconds), i64 and
// i64 change time, u64 device, u64 inode, u64 digest; then u64 the digest
// (DigestBytes) of every byte before it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "qav/index/format/file_identity.h"

namespace qav {

constexpr const char kVerifyStampName[] = "Verified.dat";

struct StampEntry {
    FileIdentity identity;
    uint64_t digest = 0;
};

// By path relative to the index directory.
using VerifyStamp = std::map<std::string, StampEntry>;

// Reads dir/"Verified.dat"; false (stamp empty) when there is none or it is
// not a whole, sound stamp of this version.
bool ReadVerifyStamp(const std::string& dir, VerifyStamp& stamp);

// Writes dir/"Verified.dat" in one rename, so that a reader finds the old
// stamp or the new one whole; false when it cannot be written (a read-only
// folder), which leaves any old one in place.
bool WriteVerifyStamp(const std::string& dir, const VerifyStamp& stamp);

}  // namespace qav
