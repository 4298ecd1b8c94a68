// The digests of the checksum list: read in blocks and taken for several
// files side by side, they must stay the digest the list has always held,
// whatever the file's length. Its lines read as they always have, in the form
// the build writes them and in every other form the reader took.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "qav/index/format/index_manifest.h"
#include "support/test_support.h"

namespace {

// The digest as the list defines it: eight bytes at a time, then the bytes
// left one by one.
uint64_t ReferenceDigest(const std::string& bytes) {
    uint64_t digest = 0xcbf29ce484222325ULL;
    const uint64_t prime = 0x100000001b3ULL;
    size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes.data() + i, 8);
        digest = (digest ^ word) * prime;
        digest ^= digest >> 29;
    }
    for (; i < bytes.size(); ++i) digest = (digest ^ static_cast<unsigned char>(bytes[i])) * prime;
    return digest;
}

TEST(Digests, FilesAcrossBlocksKeepTheListsDigest) {
    qztest::TempDir dir;
    std::mt19937_64 random(11);
    // Empty, short, and around the 1 MiB blocks the files are read in.
    const size_t sizes[] = {0, 5, 8, (size_t{1} << 20) - 3, size_t{1} << 20, (size_t{5} << 19) + 3, size_t{2} << 20};
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (size_t size : sizes) {
        std::string bytes(size, '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        names.push_back("f" + std::to_string(size));
        contents.push_back(bytes);
        qztest::WriteFile(dir.file(names.back()), bytes);
    }
    names.push_back("missing");
    for (int threads : {1, 3}) {
        const qav::Manifest digests = qav::DigestFiles(dir.path(), names, threads);
        ASSERT_EQ(digests.size(), contents.size()) << "the missing file has no entry";
        for (size_t i = 0; i < contents.size(); ++i) {
            const auto found = digests.find(names[i]);
            ASSERT_NE(found, digests.end()) << names[i];
            EXPECT_EQ(found->second.size, static_cast<int64_t>(contents[i].size()));
            EXPECT_EQ(found->second.digest, ReferenceDigest(contents[i])) << names[i] << ", " << threads << " threads";
        }
    }
}

TEST(ManifestLines, ReadAsTheyAlwaysWere) {
    struct Case {
        const char* line;
        bool read;
        int64_t size;
        uint64_t digest;
    };
    const Case cases[] = {
        {"Data-0\t12\t0123456789abcdef", true, 12, 0x0123456789abcdefULL},
        {"Data-0\t0\tFFFFFFFFFFFFFFFF", true, 0, 0xFFFFFFFFFFFFFFFFULL},
        {"Data-0\t9223372036854775807\t0000000000000001", true, INT64_MAX, 1},
        // Not as the build writes them, yet read so far.
        {"Data-0\t+12\t0123456789abcdef", true, 12, 0x0123456789abcdefULL},
        {"Data-0\t 12\t0123456789abcdef", true, 12, 0x0123456789abcdefULL},
        {"Data-0\t12\t0x23456789abcdef", true, 12, 0x23456789abcdefULL},
        {"Data-0\t12\t 123456789abcdef", true, 12, 0x123456789abcdefULL},
        // Damaged.
        {"Data-0\t-12\t0123456789abcdef", false, 0, 0},
        {"Data-0\t12\t0123456789abcdeg", false, 0, 0},
        {"Data-0\t12\t0123456789abcde", false, 0, 0},
        {"Data-0\t12\t0123456789abcdef0", false, 0, 0},
        {"Data-0\t1x2\t0123456789abcdef", false, 0, 0},
        {"Data-0\t12 0123456789abcdef", false, 0, 0},
        {"\t12\t0123456789abcdef", false, 0, 0},
    };
    qztest::TempDir dir;
    for (const Case& c : cases) {
        qztest::WriteFile(dir.file("list"), std::string(c.line) + "\n");
        qav::Manifest manifest;
        ASSERT_EQ(qav::ReadManifest(dir.file("list"), manifest), c.read) << c.line;
        if (!c.read) continue;
        ASSERT_EQ(manifest.count("Data-0"), 1u) << c.line;
        EXPECT_EQ(manifest["Data-0"].size, c.size) << c.line;
        EXPECT_EQ(manifest["Data-0"].digest, c.digest) << c.line;
    }
}

}  // namespace
