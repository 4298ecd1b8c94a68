#include "qav/index/format/index_manifest.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

#include "common/platform/file_handle.h"
#include "common/platform/mapped_file.h"
#include "common/platform/parallel_for.h"
#include "qav/index/format/index_files.h"
#include "qav/index/format/verify_stamp.h"
#include "common/text/line_reader.h"
#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

constexpr size_t kDigestBlockBytes = size_t{1} << 20;
constexpr uint64_t kDigestSeed = 0xcbf29ce484222325ULL;
constexpr uint64_t kDigestPrime = 0x100000001b3ULL;

// Eight bytes at a time: every step is a bijection of the running value, so
// one changed byte always changes the digest.
uint64_t DigestBlock(uint64_t digest, const unsigned char* bytes, size_t size) {
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        digest = (digest ^ word) * kDigestPrime;
        digest ^= digest >> 29;
    }
    for (; i < size; ++i) digest = (digest ^ bytes[i]) * kDigestPrime;
    return digest;
}

// The size and digest of a line as WriteManifest writes it: decimal digits
// between the tabs, sixteen hex digits after the second. Such a line reads as
// the scan of ReadManifest reads it, at a small part of the scan's cost; any
// other line is left to the scan, which knows every form it ever took.
bool ParsedAsWritten(const std::string& line, size_t tab1, size_t tab2, long long* size, uint64_t* digest) {
    const char* const text = line.data();
    if (tab2 == tab1 + 1 || line.size() - tab2 != 17) return false;
    long long number = 0;
    const auto sized = std::from_chars(text + tab1 + 1, text + tab2, number);
    if (sized.ec != std::errc() || sized.ptr != text + tab2 ||
        !std::isdigit(static_cast<unsigned char>(text[tab1 + 1])))
        return false;
    uint64_t hex = 0;
    const auto digested = std::from_chars(text + tab2 + 1, text + line.size(), hex, 16);
    if (digested.ec != std::errc() || digested.ptr != text + line.size() ||
        !std::isxdigit(static_cast<unsigned char>(text[tab2 + 1])))
        return false;
    *size = number;
    *digest = hex;
    return true;
}

}  // namespace

uint64_t DigestBytes(const void* bytes, size_t size) {
    return DigestBlock(kDigestSeed, static_cast<const unsigned char*>(bytes), size);
}

bool DigestFile(const std::string& path, ManifestEntry& entry) {
    // The clock before the file is looked at: a change after this tick is
    // sure to show in the file's identity.
    const timespec lookedAt = FileClockNow();
    qz::FileHandle file = qz::OpenFile(path, "rb");
    if (!file) return false;
    FileIdentity before;
    const bool identified = IdentityOfOpenFile(fileno(file.get()), before);
    // A file the system holds no page of is read through a mapping on huge
    // page boundaries: it is then cached in huge pieces, which an engine's
    // start maps whole (see LoadDataFiles), where read() would cache it in
    // small pages until it is evicted again. A cached file is read: mapping
    // small cached pages costs several times their copy.
    qz::MappedFile mapping;
    if (!mapping.OpenDescriptor(fileno(file.get()), true)) return false;
    int64_t size = 0;
    uint64_t digest = kDigestSeed;
    if (mapping.NoneCached()) {
        size = static_cast<int64_t>(mapping.size());
        digest = DigestBytes(mapping.data(), mapping.size());
    } else {
        mapping.Close();
        std::unique_ptr<unsigned char[]> block(new unsigned char[kDigestBlockBytes]);
        // Blocks are whole multiples of 8, so the digest does not depend on
        // how the reads split the file.
        size_t n;
        while ((n = fread(block.get(), 1, kDigestBlockBytes, file.get())) > 0) {
            digest = DigestBlock(digest, block.get(), n);
            size += static_cast<int64_t>(n);
        }
        if (ferror(file.get())) return false;
    }
    entry.size = size;
    entry.digest = digest;
    FileIdentity after;
    entry.vouched.reset();
    if (identified && IdentityOfOpenFile(fileno(file.get()), after) && after == before && before.size == size &&
        ChangesShowAfter(before, lookedAt))
        entry.vouched = before;
    return true;
}

Manifest DigestFiles(const std::string& dir, const std::vector<std::string>& files, int threads) {
    // A digest is one chain through its file: the largest files start first,
    // so that the smaller ones fill the other threads beside them.
    std::vector<std::pair<int64_t, size_t>> bySize;
    for (size_t i = 0; i < files.size(); ++i) {
        struct stat info;
        bySize.emplace_back(stat(JoinPath(dir, files[i]).c_str(), &info) == 0 ? info.st_size : 0, i);
    }
    std::sort(bySize.begin(), bySize.end(), std::greater<>());
    std::vector<ManifestEntry> entries(files.size());
    std::vector<char> digested(files.size(), 0);
    qz::ParallelFor(files.size(), threads, [&](size_t k) {
        const size_t i = bySize[k].second;
        digested[i] = DigestFile(JoinPath(dir, files[i]), entries[i]);
    });
    Manifest digests;
    for (size_t i = 0; i < files.size(); ++i)
        if (digested[i]) digests.emplace(files[i], entries[i]);
    return digests;
}

bool WriteManifest(const std::string& dir, const std::vector<std::string>& files, const Manifest& digested) {
    const std::string path = JoinPath(dir, kManifestName);
    qz::FileHandle out = qz::OpenFile(path, "wb");
    if (!out) {
        QavLog("Create or open %s error\n", path.c_str());
        return false;
    }
    VerifyStamp stamp;
    for (const std::string& name : files) {
        ManifestEntry entry;
        if (const auto known = digested.find(name); known != digested.end()) {
            entry = known->second;
        } else if (!DigestFile(JoinPath(dir, name), entry)) {
            QavLog("Error: cannot read %s for its checksum\n", JoinPath(dir, name).c_str());
            return false;
        }
        fprintf(out.get(), "%s\t%lld\t%016" PRIx64 "\n", name.c_str(), static_cast<long long>(entry.size),
                entry.digest);
        if (entry.vouched) stamp.emplace(name, StampEntry{*entry.vouched, entry.digest});
    }
    if (!qz::CloseFile(out)) {
        QavLog("Error write %s\n", path.c_str());
        return false;
    }
    // Without the stamp the first start reads every file once more.
    if (!WriteVerifyStamp(dir, stamp)) QavLog("Warning: cannot write %s\n", JoinPath(dir, kVerifyStampName).c_str());
    return true;
}

bool ReadManifest(const std::string& path, Manifest& manifest) {
    manifest.clear();
    qz::FileHandle file = qz::OpenFile(path, "rb");
    if (!file) return false;
    // The reader's buffer is the only one: a stream buffer beside it cost
    // every start a fresh page.
    setvbuf(file.get(), nullptr, _IONBF, 0);
    qz::LineReader reader(file.get());
    std::string line;
    int lineNo = 0;
    for (qz::LineReader::Result result; (result = reader.Next(line)) != qz::LineReader::kEnd;) {
        ++lineNo;
        const size_t tab1 = line.find('\t');
        const size_t tab2 = tab1 == std::string::npos ? tab1 : line.find('\t', tab1 + 1);
        long long size = -1;
        uint64_t digest = 0;
        int used = 0;
        const bool parsed = result == qz::LineReader::kLine && tab2 != std::string::npos && tab1 > 0 &&
                            (ParsedAsWritten(line, tab1, tab2, &size, &digest) ||
                             (sscanf(line.c_str() + tab1 + 1, "%lld\t%16" SCNx64 "%n", &size, &digest, &used) == 2 &&
                              tab1 + 1 + static_cast<size_t>(used) == line.size())) &&
                            line.size() - tab2 == 17 && size >= 0;
        if (!parsed || !manifest.emplace(line.substr(0, tab1), ManifestEntry{size, digest, std::nullopt}).second) {
            QavLog("Error: %s line %d is damaged\n", path.c_str(), lineNo);
            return false;
        }
    }
    if (ferror(file.get())) {
        QavLog("Error: cannot read %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace qav
