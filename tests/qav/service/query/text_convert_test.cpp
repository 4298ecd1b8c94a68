// GBK answers and texts turned into UTF-8 for the query road.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "common/text/encoding.h"
#include "qav/service/query/text_convert.h"

namespace {

// The conversion by way of UCS-2, as the library's converters make it.
std::string ThroughUcs2(const std::string& gbk, size_t maxChars) {
    std::vector<uint16_t> ucs(gbk.size() + 1);
    int units = gbk_to_ucs16_ex(gbk.data(), static_cast<int>(gbk.size()), ucs.data(), static_cast<int>(ucs.size()));
    if (static_cast<size_t>(units) > maxChars) units = static_cast<int>(maxChars);
    ucs.resize(static_cast<size_t>(units) + 1);
    ucs[static_cast<size_t>(units)] = 0;
    std::string utf8(static_cast<size_t>(units) * 3 + 1, '\0');
    utf8.resize(static_cast<size_t>(ucs16_to_utf8(ucs.data(), utf8.data(), static_cast<int>(utf8.size()))));
    return utf8;
}

TEST(GbkToUtf8, ReadsGbkAsTheConvertersDo) {
    const struct {
        const char* what;
        std::string gbk;
        size_t maxChars;
        std::string utf8;
    } cases[] = {
        {"ASCII and characters", "ab\xD6\xD0\xCE\xC4", qav::kWholeText, "ab\xE4\xB8\xAD\xE6\x96\x87"},
        {"a NUL byte", std::string("a\0b", 3), qav::kWholeText, "a b"},
        {"a lead byte that ends the text", "\xD6\xD0\x81", qav::kWholeText, "\xE4\xB8\xAD"},
        {"a lead byte takes any byte after it", "\x81\x20" "a", qav::kWholeText, " a"},
        {"the euro sign of a single byte", "\x80", qav::kWholeText, "\xE2\x82\xAC"},
        {"a two-byte UTF-8 character", "\xA8\xA4", qav::kWholeText, "\xC3\xA0"},
        {"the first characters only", "\xD6\xD0" "a\xCE\xC4", 2, "\xE4\xB8\xAD" "a"},
        {"no characters", "\xD6\xD0", 0, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.utf8, qav::QavGbkToUtf8(c.gbk, c.maxChars)) << c.what;
        EXPECT_EQ(ThroughUcs2(c.gbk, c.maxChars), qav::QavGbkToUtf8(c.gbk, c.maxChars)) << c.what;
    }
}

TEST(GbkToUtf8, AnyBytesConvertAsByWayOfUcs2) {
    std::mt19937 random(62);
    for (int round = 0; round < 200; ++round) {
        std::string gbk(random() % 300, '\0');
        for (char& byte : gbk) byte = static_cast<char>(random());
        const size_t maxChars = round % 4 == 0 ? random() % 200 : qav::kWholeText;
        EXPECT_EQ(ThroughUcs2(gbk, maxChars), qav::QavGbkToUtf8(gbk, maxChars)) << round;
    }
}

// Texts whose UTF-8 runs to many kilobytes, in every width of character, so
// that characters straddle each place where the conversion's pieces meet and
// a text of three bytes for each byte read outgrows the room first made.
TEST(GbkToUtf8, LongTextsConvertWhole) {
    const struct {
        const char* what;
        std::string unit;
    } cases[] = {
        {"ASCII", "abc"},
        {"two-byte characters", "\xD6\xD0\xCE\xC4"},
        {"one-byte characters of three UTF-8 bytes", "\x80"},
        {"a mix", "a\xD6\xD0\x80\xA8\xA4"},
    };
    for (const auto& c : cases) {
        std::string gbk;
        while (gbk.size() < 9000) gbk += c.unit;
        for (const size_t maxChars : {qav::kWholeText, size_t{1500}})
            EXPECT_EQ(ThroughUcs2(gbk, maxChars), qav::QavGbkToUtf8(gbk, maxChars)) << c.what << " " << maxChars;
    }
}

// Written into room of three bytes a byte and a NUL, exactly, a text reads
// as it does converted into a text of its own: valid UTF-8 as it is, any
// other as GBK, in every width of character.
TEST(TextInUtf8Into, WritesWhatTheTextWouldHold) {
    std::vector<std::string> texts = {"", "ab\xE4\xB8\xAD", "ab\xD6\xD0", "\xD6\xD0\x81", std::string(9000, '\x80'),
                                      std::string(3000, 'a') + "\xD6\xD0\x80\xA8\xA4"};
    std::mt19937 random(62);
    for (int round = 0; round < 100; ++round) {
        std::string bytes(random() % 300, '\0');
        for (char& byte : bytes) byte = static_cast<char>(random());
        texts.push_back(bytes);
    }
    for (const std::string& text : texts) {
        std::vector<char> room(text.size() * qav::kUtf8BytesPerTextByte + 1, 'x');
        const size_t length = qav::QavTextInUtf8Into(text, room.data());
        ASSERT_LT(length, room.size());
        EXPECT_EQ(std::string(room.data(), length), qav::QavTextInUtf8(text, qav::kWholeText)) << text.size();
        EXPECT_EQ(room[length], '\0');
    }
}

}  // namespace
