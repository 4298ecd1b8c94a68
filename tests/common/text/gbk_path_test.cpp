// Paths with GBK names: a trail byte 0x5C belongs to its character and parts
// nothing; a "\" or "/" of its own does.
#include "common/text/gbk_path.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_support.h"

namespace {

using qztest::Gbk;

TEST(GbkPath, TrailByte5CIsNoSeparator) {
    const struct {
        std::string path;
        bool endsWithSeparator;
        std::string fileName;
    } cases[] = {
        {Gbk("data誠"), false, Gbk("data誠")},    // D5 5C
        {Gbk("a/謀"), false, Gbk("謀")},          // D6 5C
        {Gbk("a\\乗x.txt"), false, Gbk("乗x.txt")},
        {Gbk("data誠/"), true, ""},
        {Gbk("data誠\\"), true, ""},
        {Gbk("誠\\b"), false, "b"},
        {"a\\", true, ""},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qz::GbkEndsWithPathSeparator(c.path), c.endsWithSeparator) << c.path;
        EXPECT_EQ(qz::GbkPathFileName(c.path), c.fileName) << c.path;
    }
}

}  // namespace
