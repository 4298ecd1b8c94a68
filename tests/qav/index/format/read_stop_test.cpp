// The line after a loader's "Error open" message says why the file was
// refused: its size against what its counts ask for, or why it cannot be read.
#include "qav/index/format/read_stop.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "index_file_checks.h"
#include "qav/index/format/mapped_org_table.h"
#include "qav/index/format/unit_index_file.h"
#include "qav/index/format/word_list.h"
#include "support/test_support.h"

namespace {

using index_checks::I32;
using index_checks::I64;
using index_checks::U32;

bool LoadUnits(const std::string& path) {
    qav::UnitIndex index;
    return qav::ReadUnitIndexFile(path, &index);
}
bool LoadWords(const std::string& path) { return qav::CWordList().WordListInitEx(path); }
bool LoadOrg(const std::string& path) {
    return qav::MappedOrgTable().Open(path);
}

TEST(ReadStop, TheLineAfterTheMessageSaysWhy) {
    // One unit "ab" and no complex unit; one word "w"; one document "d".
    const std::string units = U32(1) + U32(2) + "ab" + I64(0) + I32(3) + I32(4) + '\0' + U32(0);
    // 18 bytes: the count, one entry of 4 + 1 + 4 bytes from byte 4, and the identifier-ordered
    // entry from byte 13; byte 9 holds the entry's identifier.
    const std::string words = U32(1) + U32(1) + "w" + U32(0) + U32(1) + "w";
    // 17 bytes: the count, one end, and the name from byte 12; cut to 16, the name's length stays
    // but its byte is gone.
    const std::string org = U32(1) + I64(5) + U32(1) + "d";
    struct Case {
        const char* what;
        std::function<bool(const std::string&)> load;
        const char* message;
        std::string bytes;
        std::string reason;  // after the path
    };
    // The word list's message has no space before '!', unlike those of the other two readers.
    const Case cases[] = {
        {"empty unit index", LoadUnits, "Error open %s !\n", "",
         " has 0 bytes, too few for the count of its units at byte 0"},
        {"unit count past the size", LoadUnits, "Error open %s !\n", U32(1000) + units.substr(4),
         " has 31 bytes, too few for the 1000 units its count at byte 0 says"},
        {"unit index cut in its unit", LoadUnits, "Error open %s !\n", units.substr(0, 26),
         " has 26 bytes: entry 1 of its 1 units, at byte 4, is cut short or damaged"},
        {"unit index cut short of its unit count's need", LoadUnits, "Error open %s !\n", units.substr(0, 20),
         " has 20 bytes, too few for the 1 units its count at byte 0 says"},
        {"unit index cut before its complex count", LoadUnits, "Error open %s !\n", units.substr(0, 29),
         " has 29 bytes, too few for the count of its complex units at byte 27"},
        {"unit index with a byte more", LoadUnits, "Error open %s !\n", units + "x",
         " has 32 bytes: its complex units end at byte 31"},
        {"word list cut in its identifier order", LoadWords, "Error open %s!\n", words.substr(0, 17),
         " has 17 bytes: entry 1 of its 1 words by identifier, at byte 13, is cut short or damaged"},
        {"word identifier past the count", LoadWords, "Error open %s!\n", index_checks::Patched(words, 9, U32(1)),
         " has 18 bytes: entry 1 of its 1 words, at byte 4, is cut short or damaged"},
        {"document table cut in its names", LoadOrg, "Error open %s !\n", org.substr(0, 16),
         " has 16 bytes: entry 1 of its 1 document names, at byte 12, is cut short or damaged"},
    };
    qztest::TempDir dir;
    const std::string path = dir.file("file");
    for (const Case& c : cases) {
        bool loaded = true;
        const std::string printed = index_checks::LoadFails(path, c.bytes, c.load, &loaded);
        EXPECT_FALSE(loaded) << c.what;
        // The whole output must be the message, then the path with its reason on a line of its
        // own, and nothing more.
        EXPECT_EQ(printed, index_checks::Message(c.message, path) + path + c.reason + "\n") << c.what;
    }

    // A unit index that cannot be opened says the system's reason.
    testing::internal::CaptureStdout();
    // The reason for a file that cannot be opened is the system's text for the error, here that
    // the file does not exist.
    EXPECT_FALSE(LoadUnits(dir.file("missing")));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), index_checks::Message("Error open %s !\n", dir.file("missing")) +
                                                          dir.file("missing") +
                                                          " cannot be read: No such file or directory\n");
}

}  // namespace
