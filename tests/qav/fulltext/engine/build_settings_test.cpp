// The engine starts only with the settings the index was built with where
// they decide how its files are read; the tunable ones may change.
#include <gtest/gtest.h>

#include "../build/build_fixture.h"
#include "qav/fulltext/engine/bm_engine.h"

namespace {

using qav_bm_test::TestConfig;

// Replaces only the first occurrence of from, so from must occur in text; a missing one makes find
// return npos and replace throw std::out_of_range.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

TEST(BuildSettings, ASettingThatChangesHowFilesAreReadStopsTheStart) {
    qav_bm_test::TestBuild build;
    const std::string config = TestConfig({"title", "abstract"}, {"id", "year"}, 1);
    // Run must return 1, or the build log is printed; the index it leaves is what every case below
    // tries to start on.
    ASSERT_EQ(build.Run(config, {"#Global id=A;year=2020\n#Group name=title\nItem:t\n#Group name=abstract\n"
                                 "Item:a\nTable\n"}),
              1)
        << build.log;
    // Each case's config is written over config.txt; only a changed field list, document
    // information or DocID_Name is expected to refuse the start, while the BM25 constants and
    // capacities may differ from the build.
    const struct {
        const char* name;
        std::string config, message;  // empty message: the engine starts
    } cases[] = {
        {"as built", config, ""},
        {"BM25 constants and capacities",
         Replaced(config, "\"HashSize_WordList\":4096",
                  "\"HashSize_WordList\":8192,\"BM_K1\":\"1.2\",\"BM_B\":\"0.5\",\"RetBuffSize\":10"),
         ""},
        {"fields", TestConfig({"abstract"}, {"id", "year"}, 1),
         "Error: \"Field\" is [\"abstract\"] in the configuration of "},
        {"document information", TestConfig({"title", "abstract"}, {"id", "year", "lang"}, 1),
         "Error: \"DocInfo\" is [\"id\",\"year\",\"lang\"] in the configuration of "},
        {"document name", Replaced(config, "\"DocID_Name\":\"id\"", "\"DocID_Name\":\"year\""),
         "Error: \"DocID_Name\" is \"year\" in the configuration of "},
    };
    for (const auto& c : cases) {
        qztest::WriteFile(build.file("config.txt"), c.config);
        qav::CBMEngine engine;
        testing::internal::CaptureStdout();
        // The engine type is global state: it is set to full text before each init and put back to
        // structured after the loop, so later tests do not inherit it.
        qav::g_nEngineType = qav::kEngineFullText;
        const bool started = engine.BMEngineInit("config.txt", build.index());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(started, c.message.empty()) << c.name << "\n" << log;
        if (!c.message.empty()) {
            // Each expected message stops at "configuration of ", so it matches whatever path the
            // log names next.
            EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log;
        }
    }
    qav::g_nEngineType = qav::kEngineStructured;
}

}  // namespace
