/*
 * Checks that dropping a file's cached pages, over part of it or all of it, and probing whether
 * the system caches it in huge pieces never change what a later read returns, and that the probe
 * answers false for a file shorter than one huge page or for a missing one.
 */
#include "common/platform/file_cache.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "common/platform/huge_pages.h"
#include "support/test_support.h"

namespace {

// Bytes of a file two huge pages and a bit long, none alike at any 4 KB.
std::string FileBytes() {
    // The extra 4100 bytes make the file end past a whole 4 KB page beyond its second huge page.
    std::string bytes(2 * qz::kHugePageBytes + 4100, '\0');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
    return bytes;
}

TEST(FileCache, DroppingAndProbingAFileLoseNothingWrittenEvenUnwritten) {
    // Dirty pages (written, not yet on disk) and clean ones alike.
    const std::string bytes = FileBytes();
    // The first round drops pages still dirty; the second drops them after fdatasync has put them
    // on disk.
    for (const bool synced : {false, true}) {
        qztest::TempDir dir;
        const std::string path = dir.file("words");
        qztest::WriteFile(path, bytes);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        if (synced) {
            ASSERT_EQ(fdatasync(fd), 0);
        }
        qz::DropCachedFilePages(fd, 4096, 8192);
        EXPECT_EQ(qztest::ReadFile(path), bytes) << synced;
        qz::FileCachedInHugePiecesOnRead(path);
        EXPECT_EQ(qztest::ReadFile(path), bytes) << synced;
        // Called with no range here, after the ranged drop above.
        qz::DropCachedFilePages(fd);
        close(fd);
        EXPECT_EQ(qztest::ReadFile(path), bytes) << synced;
    }
}

TEST(FileCache, AFileWithoutAWholeHugePageIsNeverSaidToBeCachedInHugePieces) {
    qztest::TempDir dir;
    const std::string path = dir.file("short");
    // One byte short of a huge page, so no whole huge page exists to cache.
    qztest::WriteFile(path, std::string(qz::kHugePageBytes - 1, 'x'));
    EXPECT_FALSE(qz::FileCachedInHugePiecesOnRead(path));
    EXPECT_FALSE(qz::FileCachedInHugePiecesOnRead(dir.file("missing")));
}

}  // namespace
