// Where the query translator is looked for when the caller names none.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "qav/service/query/parser_script_places.h"
#include "qav/service/service_fixture.h"

namespace qztest {
namespace {

TEST(ParserScriptPlaces, TheFirstPlaceHoldingTheScriptWins) {
    TempDir tmp;
    const qav::ParserScriptPlaces places{tmp.file("work"), tmp.file("top/bin/tools"), tmp.file("top/share/qavzel")};
    struct Case {
        std::vector<std::string> holding;  // folders given a script
        std::string found;                 // "" when none is found
    };
    const Case cases[] = {
        {{"work", "top/bin/tools", "top/share/qavzel"}, "work"},
        {{"top/bin/tools", "top/share/qavzel"}, "top/bin/tools"},
        // A build tree holds the script at its top, above the programs.
        {{"top", "top/share/qavzel"}, "top"},
        {{"top/share/qavzel"}, "top/share/qavzel"},
        {{"top/share"}, ""},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(tmp.path());
        std::filesystem::create_directories(tmp.path());
        for (const std::string& folder : c.holding) WriteAt(tmp, folder + "/utils/Parser.lua", "");
        const qav::ParserScript script = qav::FindParserScript(places);
        EXPECT_EQ(c.found.empty() ? "" : tmp.file(c.found + "/utils/Parser.lua"), script.path) << c.found;
    }
}

TEST(ParserScriptPlaces, AMissingScriptIsNamedWithEveryPlaceLookedIn) {
    TempDir tmp;
    const qav::ParserScript script = qav::FindParserScript({tmp.file("w"), tmp.file("p"), tmp.file("d")});
    EXPECT_EQ("", script.path);
    EXPECT_EQ("utils/Parser.lua not found; looked in: " + tmp.file("w") + " (the working folder), " + tmp.file("p") +
                  " (the program's folder) and the folders above it, " + tmp.file("d") + " (the install's data folder)",
              qav::ParserScriptMissing(script));

    // A script the caller names is looked for there alone.
    EXPECT_EQ("utils/Parser.lua not found; looked in: " + tmp.file("mine.lua"),
              qav::ParserScriptMissing(qav::NamedParserScript(tmp.file("mine.lua"))));
    const std::string mine = WriteAt(tmp, "mine.lua", "");
    EXPECT_EQ(mine, qav::NamedParserScript(mine).path);
}

}  // namespace
}  // namespace qztest
