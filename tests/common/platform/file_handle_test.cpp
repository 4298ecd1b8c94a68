#include "common/platform/file_handle.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/test_support.h"

namespace {

// What a plain stream reads of the file at path.
std::string StreamRead(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A file's bytes are appended whole, whatever its length, and a file that
// tells no length (a device, a file of /proc) is read to its end all the same.
TEST(FileHandle, ReadWholeFileAppendsEveryByte) {
    qztest::TempDir tmp;
    std::string large(200000, 'x');
    for (size_t i = 0; i < large.size(); i += 4099) large[i] = static_cast<char>('a' + i % 26);
    const struct {
        const char* what;
        std::string path;
    } cases[] = {
        {"empty", [&] {
             qztest::WriteFile(tmp.file("empty"), "");
             return tmp.file("empty");
         }()},
        {"one line", [&] {
             qztest::WriteFile(tmp.file("small"), "one line\n");
             return tmp.file("small");
         }()},
        {"larger than a read step", [&] {
             qztest::WriteFile(tmp.file("large"), large);
             return tmp.file("large");
         }()},
        {"no length told", "/proc/self/cmdline"},
        {"a device", "/dev/null"},
    };
    for (const auto& c : cases) {
        std::string text = "before:";
        ASSERT_TRUE(qz::ReadWholeFile(c.path, text)) << c.what;
        EXPECT_EQ("before:" + StreamRead(c.path), text) << c.what;
    }
    std::string text = "kept";
    EXPECT_FALSE(qz::ReadWholeFile(tmp.file("missing"), text));
    EXPECT_EQ("kept", text);
}

}  // namespace
