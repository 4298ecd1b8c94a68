#include "common/platform/mapped_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>

#include "common/platform/file_cache.h"
#include "common/platform/huge_pages.h"
#include "common/platform/positioned_file.h"
#include "support/test_support.h"

namespace {

TEST(MappedFile, MapsWholeFilesAndRefusesRangesPastTheEnd) {
    qztest::TempDir tmp;
    qztest::WriteFile(tmp.file("ten"), "0123456789");
    qztest::WriteFile(tmp.file("empty"), "");

    qz::MappedFile file;
    ASSERT_TRUE(file.Open(tmp.file("ten")));
    ASSERT_EQ(file.size(), 10u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), "0123456789");
    const struct {
        size_t offset, length;
        bool inside;
    } ranges[] = {{0, 10, true}, {3, 4, true}, {10, 0, true}, {6, 5, false}, {11, 0, false}, {1, ~size_t{0}, false}};
    for (const auto& r : ranges) {
        const unsigned char* at = file.At(r.offset, r.length);
        EXPECT_EQ(at != nullptr, r.inside) << r.offset << "+" << r.length;
        if (at) {
            EXPECT_EQ(at, file.data() + r.offset);
        }
    }

    // A moved mapping stays readable; the moved-from one holds nothing.
    qz::MappedFile moved = std::move(file);
    EXPECT_EQ(file.size(), 0u);
    EXPECT_EQ(moved.data()[9], '9');

    qz::MappedFile empty;
    EXPECT_TRUE(empty.Open(tmp.file("empty")));
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.At(0, 1), nullptr);
    EXPECT_FALSE(empty.Open(tmp.file("missing")));
}

TEST(MappedFile, AlignsToHugePagesOnRequest) {
    qztest::TempDir tmp;
    // A file that ends inside its second huge page, and one of a few bytes.
    std::string large((size_t{3} << 20) + 5, 'x');
    large.back() = 'y';
    qztest::WriteFile(tmp.file("large"), large);
    qztest::WriteFile(tmp.file("small"), "abc");
    for (const char* name : {"large", "small"}) {
        qz::MappedFile file;
        ASSERT_TRUE(file.Open(tmp.file(name), true)) << name;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(file.data()) % (size_t{2} << 20), 0u) << name;
        const std::string expected = std::string(name) == "large" ? large : "abc";
        ASSERT_EQ(file.size(), expected.size()) << name;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), expected) << name;
    }
}

// Whether any mapping of this process overlaps [start, end), by
// /proc/self/maps read into room taken beforehand, so that reading it maps
// nothing new.
bool AnyMappingOverlaps(uintptr_t start, uintptr_t end, std::string& room) {
    room.clear();
    const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char piece[4096];
    ssize_t got;
    while ((got = read(fd, piece, sizeof piece)) > 0 && room.size() + static_cast<size_t>(got) <= room.capacity())
        room.append(piece, static_cast<size_t>(got));
    close(fd);
    for (size_t at = 0; at < room.size();) {
        char* next = nullptr;
        const uintptr_t first = std::strtoull(room.c_str() + at, &next, 16);
        const uintptr_t last = std::strtoull(next + 1, nullptr, 16);
        if (first < end && start < last) return true;
        const size_t line = room.find('\n', at);
        at = line == std::string::npos ? room.size() : line + 1;
    }
    return false;
}

TEST(MappedFile, AClosedHugePageMappingHoldsNoAddressSpace) {
    qztest::TempDir tmp;
    // Sizes that end inside a page, on one, and inside a huge page's last page.
    for (const size_t size : {size_t{5000}, size_t{8192}, (size_t{2} << 20) - 1}) {
        qztest::WriteFile(tmp.file("file"), std::string(size, 'z'));
        std::string room;
        room.reserve(size_t{4} << 20);
        uintptr_t start = 0;
        {
            qz::MappedFile file;
            ASSERT_TRUE(file.Open(tmp.file("file"), true)) << size;
            start = reinterpret_cast<uintptr_t>(file.data());
            ASSERT_TRUE(AnyMappingOverlaps(start, start + size, room)) << size;
        }
        // The room it was made in reached at least a page past the file's
        // last page, where nothing else was mapped then.
        const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
        const uintptr_t pastLastPage = (start + size + page - 1) / page * page + page;
        EXPECT_FALSE(AnyMappingOverlaps(start, pastLastPage, room)) << size;
    }
}

// Writes bytes to path 4 KB at a time, as a copy of a file does, and waits
// until they are on disk: the system caches the file in 4 KB pages, and none
// of them is dirty.
void WriteInSmallPieces(const std::string& path, const std::string& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    for (size_t at = 0; at < bytes.size(); at += 4096) {
        const size_t piece = std::min<size_t>(4096, bytes.size() - at);
        ASSERT_EQ(write(fd, bytes.data() + at, piece), static_cast<ssize_t>(piece));
    }
    ASSERT_EQ(fdatasync(fd), 0);
    close(fd);
}

// A file of two huge pages and a little, written as a copy writes it (so
// cached in small pages), and whether this system caches a file read through
// a mapping on huge page boundaries in huge pieces (tried on a twin).
struct CopiedFile {
    qztest::TempDir tmp;
    std::string path = tmp.file("records");
    std::string bytes;
    bool hugeOnRead = false;

    explicit CopiedFile(unsigned shift) : bytes(2 * qz::kHugePageBytes + 4100, '\0') {
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> shift);
        WriteInSmallPieces(path, bytes);
        WriteInSmallPieces(tmp.file("probe"), bytes);
        hugeOnRead = qz::FileCachedInHugePiecesOnRead(tmp.file("probe"));
    }
};

TEST(MappedFile, AMappingLeftInHugePiecesHasTheNextOneMapHugePages) {
    const CopiedFile copied(13);
    const std::string& path = copied.path;
    const std::string& bytes = copied.bytes;
    const bool hugeOnRead = copied.hugeOnRead;

    // The first mapping reads the file as a copy left it cached, in small
    // pages; the second, after the first closed, by whole huge pages where
    // the system can. Both read the file's bytes, and so does a read call.
    const size_t whole = 2 * qz::kHugePageBytes;
    for (int round = 0; round < 2; ++round) {
        qz::MappedFile file;
        ASSERT_TRUE(file.Open(path, true)) << round;
        file.LeaveInHugePiecesOnClose(path);
        ASSERT_EQ(file.size(), bytes.size());
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), bytes) << round;
        const qz::FileMappedBytes mapped = qz::FileBytesMappedIn({file.data(), whole});
        if (mapped.all < 0) continue;  // the system does not say
        EXPECT_EQ(mapped.all, int64_t{whole}) << round;
        if (hugeOnRead) {
            EXPECT_EQ(mapped.huge, round == 0 ? 0 : int64_t{whole}) << round;
        }
    }
    EXPECT_EQ(qztest::ReadFile(path), bytes);
}

// At a process's end only a mapping whose closing drops its file's small
// cached pages is closed; any other stays readable for the end to take.
TEST(MappedFile, AtAProcessEndOnlyAMappingThatDropsCachedPagesCloses) {
    const CopiedFile copied(7);
    const std::string& path = copied.path;
    const std::string& bytes = copied.bytes;
    const bool hugeOnRead = copied.hugeOnRead;
    const size_t whole = 2 * qz::kHugePageBytes;
    const auto text = [](const qz::MappedFile& file) {
        return std::string(reinterpret_cast<const char*>(file.data()), file.size());
    };

    qz::MappedFile plain;
    ASSERT_TRUE(plain.Open(path, true));
    ASSERT_EQ(text(plain), bytes);
    plain.CloseWhereItDropsCachedPages();
    EXPECT_EQ(text(plain), bytes);

    // The file is cached in small pages, then, once dropped, in huge ones
    // where the system reads files so.
    for (int round = 0; round < 2; ++round) {
        qz::MappedFile file;
        ASSERT_TRUE(file.Open(path, true)) << round;
        file.LeaveInHugePiecesOnClose(path);
        ASSERT_EQ(text(file), bytes) << round;
        const qz::FileMappedBytes mapped = qz::FileBytesMappedIn({file.data(), whole});
        const bool smallPages = mapped.all > mapped.huge;
        if (hugeOnRead && mapped.all >= 0) {
            EXPECT_EQ(smallPages, round == 0) << round;
        }
        plain.Close();
        file.CloseWhereItDropsCachedPages();
        EXPECT_EQ(file.data() == nullptr, smallPages) << round;
        if (file.data()) {
            EXPECT_EQ(text(file), bytes) << round;
        }
    }
}

// A reader checks a header with a read call, then maps the same open file.
TEST(MappedFile, ReadsAtAPositionThenMapsTheOpenFile) {
    qztest::TempDir tmp;
    qztest::WriteFile(tmp.file("ten"), "0123456789");
    qztest::WriteFile(tmp.file("empty"), "");

    qz::PositionedFile file;
    ASSERT_TRUE(file.Open(tmp.file("ten")));
    const struct {
        uint64_t offset;
        size_t length;
        const char* bytes;  // null: refused
    } reads[] = {{0, 4, "0123"}, {6, 4, "6789"}, {10, 0, ""}, {7, 4, nullptr}, {11, 0, nullptr},
                 {1, ~size_t{0}, nullptr}};
    for (const auto& r : reads) {
        char out[16] = "untouched";
        const bool read = file.ReadAt(r.offset, r.length, out);
        EXPECT_EQ(read, r.bytes != nullptr) << r.offset << "+" << r.length;
        if (read) {
            EXPECT_EQ(std::string(out, r.length), r.bytes);
        }
    }

    qz::MappedFile mapped;
    ASSERT_TRUE(mapped.Open(file));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped.data()), mapped.size()), "0123456789");
    file.Close();  // the mapping keeps the file
    EXPECT_EQ(mapped.data()[9], '9');
    EXPECT_FALSE(mapped.Open(file));
    EXPECT_EQ(mapped.data(), nullptr);

    qz::PositionedFile empty;
    ASSERT_TRUE(empty.Open(tmp.file("empty")));
    EXPECT_TRUE(mapped.Open(empty));
    EXPECT_EQ(mapped.size(), 0u);
    char byte = 0;
    EXPECT_FALSE(empty.ReadAt(0, 1, &byte));
}

}  // namespace
