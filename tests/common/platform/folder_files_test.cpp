/*
 * Checks that FolderFiles, built on one folder, answers IsFile for each path just as zq_isfile
 * does. The paths cover files, names that are prefixes or extensions of others, a subfolder and a
 * file in it, symlinks to a file, a folder, nothing and a file outside, missing names, and forms
 * with a trailing slash or dot segment. A FolderFiles built on a missing folder must agree as
 * well.
 */
#include "common/platform/folder_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "common/platform/zq_files.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The listing answers as a status call of each path would, whatever it names.
TEST(FolderFiles, AnswersAsAStatusCallOfEachPath) {
    qztest::TempDir tmp;
    const std::string dir = tmp.file("index");
    fs::create_directories(dir + "/sub");
    // Names that are prefixes of one another, as an index's numbered files are.
    for (const char* file : {"Data-0", "Data-1", "Data-10", "Data_0.orx"}) qztest::WriteFile(dir + "/" + file, "x");
    qztest::WriteFile(dir + "/sub/inner", "x");
    qztest::WriteFile(tmp.file("outside"), "x");
    fs::create_symlink(dir + "/Data-0", dir + "/to_file");
    fs::create_symlink(dir + "/sub", dir + "/to_folder");
    // The target never exists, so this link is dangling.
    fs::create_symlink(dir + "/gone", dir + "/dangling");
    fs::create_symlink(tmp.file("outside"), dir + "/to_outside");
    const char* names[] = {"Data-0", "Data-1", "Data-10", "Data-", "Data-100", "Data_0.orx", "Data_0.or",
                           "sub", "sub/inner", "to_file", "to_folder", "dangling", "to_outside", "missing", "",
                           "Data-0/", "./Data-0"};
    const qz::FolderFiles listed(dir);
    // Built on a folder that does not exist, it must still agree with the status call.
    const qz::FolderFiles unlisted(tmp.file("no_such_folder"));
    for (const char* name : names) {
        const std::string path = dir + "/" + name;
        EXPECT_EQ(zq_isfile(path.c_str()) != 0, listed.IsFile(path)) << name;
        EXPECT_EQ(zq_isfile(path.c_str()) != 0, unlisted.IsFile(path)) << name;
    }
    // The file outside the folder, the folder itself, and a relative path that a status call
    // resolves from the working directory, not from the folder.
    for (const std::string& path : {tmp.file("outside"), dir, std::string("index/Data-0")})
        EXPECT_EQ(zq_isfile(path.c_str()) != 0, listed.IsFile(path)) << path;
}

}  // namespace
