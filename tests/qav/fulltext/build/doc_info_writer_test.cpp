// The builder's document table written from group document files, through
// the exported entry of include/qavlib_fulltext.h.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "include/qavlib_fulltext.h"
#include "qav/index/base/config.h"
#include "support/test_support.h"

namespace {

std::string Number(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}
std::string Text(const std::string& text) { return Number(text.size(), 4) + text; }

TEST(FullTextDocInfo, GroupDocumentLinesBecomeRecords) {
    qztest::TempDir dir;
    qztest::WriteFile(dir.file("config.txt"), R"({"FileInfo": {"OrgDat": "Org.dat"}})");
    qztest::WriteFile(dir.file("Org.dat_0"), "5 D1 id=D1;year=2012\n;;\n");
    qztest::WriteFile(dir.file("Org.dat_1"), "7\tname\n");
    testing::internal::CaptureStdout();
    EXPECT_TRUE(CBMIdx::WriteDocInfo(dir.file("config.txt").c_str(), dir.path().c_str()));
    const std::string log = testing::internal::GetCapturedStdout();
    // A line without a piece is logged and skipped; a name is the text
    // after the first blank, pairs come from the third piece on.
    EXPECT_NE(log.find("0 : ;;"), std::string::npos) << log;
    const std::string expected = Number(5, 8) + Text("D1 id=D1;year=2012") + Number(2, 4) + Text("id") + Text("D1") +
                                 Text("year") + Text("2012") + Number(7, 8) + Text("") + Number(0, 4);
    EXPECT_EQ(qztest::ReadFile(dir.file("Org.dat")), expected);
    EXPECT_FALSE(CBMIdx::WriteDocInfo(dir.file("none.txt").c_str(), dir.path().c_str()));
}

}  // namespace
