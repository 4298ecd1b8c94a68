// A full-text rebuild writes beside the index and takes its place at the
// end: killed at any stage, it leaves the old index serving as before.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <filesystem>

#include "build_fixture.h"
#include "include/qavlib.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/index/build/build_stages.h"

namespace qav::bm {
namespace {

namespace fs = std::filesystem;
using qav_bm_test::TestBuild;
using qav_bm_test::TestConfig;

// What the loaded index answers: its names with their keys, and its N.
std::string Served(const std::string& index) {
    CBMEngine engine;
    if (!qav_bm_test::LoadFullTextEngine(engine, index)) return "refused";
    std::string served = "N=" + std::to_string(engine.m_pHashTable->m_nDocNum);
    for (const auto& [name, key] : engine.PidIdx()) served += " " + name + ":" + std::to_string(key);
    return served;
}

TEST(KilledRebuild, LeavesTheOldIndexServing) {
    TestBuild build;
    const std::string config = TestConfig({"title"}, {"id"}, 2);
    ASSERT_EQ(build.Run(config, {"#Global id=A\n#Group name=title\nItem:a\nTable\n",
                                 "#Global id=B\n#Group name=title\nItem:b\nTable\n"}),
              1)
        << build.log;
    const std::string before = Served(build.index());
    ASSERT_EQ(before, "N=2 A:0 B:4294967296");
    // The new input has more documents than the old.
    std::string list;
    for (int i = 0; i < 3; ++i) {
        const std::string name = build.dir.file("new_" + std::to_string(i) + ".txt");
        qztest::WriteFile(name, "#Global id=N" + std::to_string(i) + "\n#Group name=title\nItem:n\nTable\n");
        list += name + "\n";
    }
    qztest::WriteFile(build.dir.file("new.list"), list);

    static std::string s_stopAt;
    for (const char* stage : {"ProcessSub", "Term2Doc", "Doc2Term", "WriteTermList", "WriteTermFreqs", "IndexDocInfo",
                              "Write Checksums", "Put Index In Place"}) {
        s_stopAt = stage;
        const int status = qztest::StatusOfChild([&] {
            SetBuildStageHook([](const std::string& name) {
                if (name == s_stopAt) raise(SIGKILL);
            });
            IdxBM(build.dir.file("config.txt").c_str(), build.dir.file("new.list").c_str(), build.index().c_str());
        });
        ASSERT_TRUE(status != -1 && WIFSIGNALED(status)) << stage << ": the build was not stopped there";

        EXPECT_EQ(Served(build.index()), before) << stage;
        EXPECT_EQ(Served(build.index() + ".building"), "refused") << stage;
    }

    // The next build clears what the killed one left and replaces the index.
    testing::internal::CaptureStdout();
    EXPECT_EQ(IdxBM(build.dir.file("config.txt").c_str(), build.dir.file("new.list").c_str(), build.index().c_str()),
              1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(fs::exists(build.index() + ".building"));
    EXPECT_EQ(Served(build.index()), "N=3 N0:0 N1:18 N2:4294967296");
}

// A build that fails leaves the index as it was and no folder beside it.
TEST(KilledRebuild, AFailedRebuildChangesNothing) {
    TestBuild build;
    const std::string config = TestConfig({"title"}, {"id"}, 1);
    ASSERT_EQ(build.Run(config, {"#Global id=A\n#Group name=title\nItem:a\nTable\n"}), 1) << build.log;
    const std::string before = Served(build.index());
    ASSERT_EQ(build.Run(config, {"#Global id=B\n#Group name=other\nItem:b\nTable\n"}), 0) << build.log;
    EXPECT_EQ(Served(build.index()), before);
    EXPECT_FALSE(fs::exists(build.index() + ".building"));
}

}  // namespace
}  // namespace qav::bm
