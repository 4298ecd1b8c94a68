#include "common/platform/mapped_on_use.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {

std::string Bytes(const qz::MappedFile& file) {
    return std::string(reinterpret_cast<const char*>(file.data()), file.size());
}

// The mappings, made after the files were replaced and removed, still hold
// the files the opening found: an index verified at its start serves those.
TEST(MappedOnUse, MapsTheFilesOpenedEvenWhenTheirPathsChangedSince) {
    qztest::TempDir tmp;
    qztest::WriteFile(tmp.file("a"), "first");
    qztest::WriteFile(tmp.file("b"), "second");
    qztest::WriteFile(tmp.file("empty"), "");

    qz::MappedOnUse files;
    ASSERT_TRUE(files.Open({tmp.file("a"), tmp.file("b"), tmp.file("empty")}));
    ASSERT_EQ(files.size(), 3u);
    EXPECT_EQ(files.file(1).size(), 6u);

    qztest::WriteFile(tmp.file("new"), "replaced");
    ASSERT_EQ(std::rename(tmp.file("new").c_str(), tmp.file("a").c_str()), 0);
    ASSERT_EQ(std::remove(tmp.file("b").c_str()), 0);

    const std::vector<qz::MappedFile>& mappings = files.Mappings();
    ASSERT_EQ(mappings.size(), 3u);
    EXPECT_EQ(Bytes(mappings[0]), "first");
    EXPECT_EQ(Bytes(mappings[1]), "second");
    EXPECT_EQ(mappings[2].size(), 0u);  // an empty file maps to no bytes
    EXPECT_FALSE(files.mapFailed());
    EXPECT_EQ(&files.Mappings(), &mappings);  // mapped once

    // A moved set hands on its files and mappings.
    const unsigned char* first = mappings[0].data();
    qz::MappedOnUse moved = std::move(files);
    EXPECT_EQ(files.size(), 0u);
    ASSERT_EQ(moved.Mappings().size(), 3u);
    EXPECT_EQ(moved.Mappings()[0].data(), first);
    files = std::move(moved);

    // Opened again, the set maps the files the paths now name.
    ASSERT_TRUE(files.Open({tmp.file("a")}));
    ASSERT_EQ(files.Mappings().size(), 1u);
    EXPECT_EQ(Bytes(files.Mappings()[0]), "replaced");
}

TEST(MappedOnUse, RefusesASetWithAFileThatDoesNotOpen) {
    qztest::TempDir tmp;
    qztest::WriteFile(tmp.file("a"), "first");
    qz::MappedOnUse files;
    ASSERT_TRUE(files.Open({tmp.file("a")}));
    EXPECT_FALSE(files.Open({tmp.file("a"), tmp.file("missing")}));
    EXPECT_EQ(files.size(), 0u);
    EXPECT_TRUE(files.Mappings().empty());
}

// Threads that ask first at the same time get one set of mappings.
TEST(MappedOnUse, ThreadsAskingAtOnceShareOneMapping) {
    qztest::TempDir tmp;
    std::vector<std::string> paths;
    for (int i = 0; i < 4; ++i) {
        paths.push_back(tmp.file("f" + std::to_string(i)));
        qztest::WriteFile(paths.back(), std::string(100 + i, static_cast<char>('a' + i)));
    }
    qz::MappedOnUse files;
    ASSERT_TRUE(files.Open(paths));
    std::vector<const unsigned char*> seen(8);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&files, &seen, t] { seen[t] = files.Mappings()[t % 4].data(); });
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < seen.size(); ++t) {
        EXPECT_EQ(seen[t], files.Mappings()[t % 4].data()) << t;
        ASSERT_NE(seen[t], nullptr);
        EXPECT_EQ(seen[t][99], 'a' + t % 4) << t;
    }
}

}  // namespace
