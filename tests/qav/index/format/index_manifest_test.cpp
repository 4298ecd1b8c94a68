// The digests of the checksum list: read in blocks and taken for several
// files side by side, they must stay the digest the list has always held,
// whatever the file's length.
#include <gtest/gtest.h>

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

}  // namespace
