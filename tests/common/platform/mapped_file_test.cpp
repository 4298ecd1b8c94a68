#include "common/platform/mapped_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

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
