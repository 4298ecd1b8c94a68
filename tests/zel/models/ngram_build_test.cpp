/*
 * Tests the n-gram model builder: reading the character list into index tables, checking and
 * rewriting text lines, writing the index and data files, and the group buffers that collect lines
 * of three to nine characters under their first two characters. Most tests build files through
 * ModelFiles, load them back, and check values through Stored() or through GetNgramProbEncodeEx
 * scores, where each absent level adds the -12 default and the sum is divided by nine. The
 * lower-level tests drive CNGramVector and CPosInfoVector directly on the tables of the
 * five-character list, with no files written for the group.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "model_files.h"
#include "zel/models/ngram_build_tables.h"
#include "zel/models/ngram_keys.h"
#include "zel/models/ngram_quantise.h"

using zel::NgramBuildMode;
using zeltest::ModelFiles;
using zeltest::Stored;

namespace {

const std::vector<std::string> kChars = {"甲", "乙", "丙", "丁", "戊"};
// What a character, pair or trigram without a line of its own is stored as.
const float kFloor = zel::DequantiseLogProb(65535);

// Converts the UTF-8 text to GBK and scores it with -12 as the default for absent levels; a false
// return from the scorer is recorded as a test failure, but the score is still returned.
float Plain(const zel::NgramModel& model, const std::string& utf8) {
    float score = 0;
    EXPECT_TRUE(zel::GetNgramProbEncodeEx(model, qztest::Gbk(utf8).c_str(), -12.0f, score));
    return score;
}

}  // namespace

// Five characters give five unigram slots and 5 × 5 = 25 pair slots; each index maps to a
// character and back, and an index outside 0..4 fails without touching the output string.
TEST(NgramBuilder, CharacterTablesAndAcceptedLines) {
    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars, {}, NgramBuildMode::Backoff));
    zel::BuildTables tables;
    ASSERT_TRUE(zel::GetUnitHZ(files.chars, tables));
    ASSERT_EQ(tables.Count(), 5);
    EXPECT_EQ(tables.pairProb.size(), 25u);
    EXPECT_EQ(tables.pairOffset.size(), 25u);
    std::string character;
    for (int i = 0; i < tables.Count(); ++i) {
        ASSERT_TRUE(tables.chars.No2HZ(i, character));
        EXPECT_EQ(tables.chars.HZ2No(character.c_str()), i);
    }
    character = "kept";
    EXPECT_FALSE(tables.chars.No2HZ(5, character));
    EXPECT_FALSE(tables.chars.No2HZ(-1, character));
    EXPECT_EQ(character, "kept");
    zel::BuildTables none;
    // A character list that does not exist makes the read fail.
    EXPECT_FALSE(zel::GetUnitHZ(files.dir.file("none.txt"), none));

    const struct {
        const char* line;
        int minCount;
        const char* rewritten;  // null: refused
    } cases[] = {
        {"甲乙丙\t-0.3\t9\t-0.1", 0, "甲乙丙\t-0.300000\t9\t-0.100000"},
        {"甲乙\t-0.5", 0, "甲乙\t-0.500000\t100\t0.000000"},
        {"甲\t-1\t9", 9, "甲\t-1.000000\t9\t0.000000"},
        {"甲乙丙\t-0.3\t9", 10, nullptr},
        {"甲己\t-1\t9", 0, nullptr},
        {"甲乙", 0, nullptr},
    };
    // Accepted fields are rewritten with six decimals, a missing count becomes 100 and a missing
    // back-off 0; the minimum count is inclusive, so a count of 9 passes a minimum of 9 and fails
    // one of 10; refused lines stay as given and are compared unconverted.
    for (const auto& c : cases) {
        // The text's lines are UTF-8; a rewritten line is GBK.
        std::string line = c.line;
        EXPECT_EQ(zel::PreProcess_MidEx(line, tables, c.minCount), c.rewritten != nullptr) << c.line;
        EXPECT_EQ(c.rewritten ? qztest::Utf8(line) : line, c.rewritten ? c.rewritten : c.line) << c.line;
    }

    zel::NgramModel model = files.Load(NgramBuildMode::Backoff);
    const std::string pair = qztest::Gbk("乙丙");
    // A pair is addressed by the indexes of its two GBK characters, the second read at byte offset
    // 2; a pair with an unknown character, or a lone character, is refused.
    ASSERT_TRUE(model.pairs.SetProb(pair.c_str(), model.chars, -2.5f));
    EXPECT_EQ(model.pairs.Pair(model.chars.HZ2No(pair.c_str()), model.chars.HZ2No(pair.c_str() + 2)), -2.5f);
    EXPECT_FALSE(model.pairs.SetProb(qztest::Gbk("乙己").c_str(), model.chars, -1.0f));
    EXPECT_FALSE(model.pairs.SetProb(qztest::Gbk("乙").c_str(), model.chars, -1.0f));
}

// Input without groups (none at all, or only characters and pairs) gives an
// empty data file; the first group of any other starts past a zero byte,
// as offset 0 stands for no group.
TEST(NgramBuilder, EmptyInputGivesAFullIndexAndAnEmptyDataFile) {
    // Neither input has a line of three or more characters.
    for (const std::vector<std::string>& ungrouped : {std::vector<std::string>{}, {"甲\t-1.5\t9", "甲乙\t-0.5\t9"}}) {
        ModelFiles files;
        ASSERT_TRUE(files.Build(kChars, ungrouped, NgramBuildMode::Plain));
        // For five characters the index is 131078 + 4 × 5 + 7 × 25 = 131273 bytes for both inputs,
        // so here its size follows the character count alone.
        EXPECT_EQ(qztest::ReadFile(files.index).size(), 131078u + 4 * 5 + 7 * 25);
        EXPECT_EQ(qztest::ReadFile(files.data), "") << ungrouped.size() << " line(s)";
        const zel::NgramModel model = files.Load(NgramBuildMode::Plain);
        EXPECT_EQ(model.chars.Count(), 5);
    }
    ModelFiles grouped;
    ASSERT_TRUE(grouped.Build(kChars, {"甲乙丙\t-0.75\t9"}, NgramBuildMode::Plain));
    // One trigram is enough for a data file that opens with the zero byte and holds more after it.
    EXPECT_EQ(qztest::ReadFile(grouped.data).substr(0, 1), std::string(1, '\0'));
    EXPECT_GT(qztest::ReadFile(grouped.data).size(), 1u);

    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars, {}, NgramBuildMode::Plain));
    const zel::NgramModel model = files.Load(NgramBuildMode::Plain);
    ASSERT_EQ(model.chars.Count(), 5);
    // With no lines at all, every unigram and every pair reads back as the -12 default rather than
    // kFloor.
    for (int i = 0; i < 5; ++i) EXPECT_FLOAT_EQ(model.chars.Unigram(i), -12.0f);
    for (float v : model.pairs.values) EXPECT_FLOAT_EQ(v, -12.0f);
}

TEST(NgramBuilder, LineFeedAndCrlfInputsGiveTheSameFiles) {
    const std::vector<std::string> lines = {"甲\t-1.5\t9\t-0.25", "甲乙\t-0.5\t9\t-0.125", "甲乙丙\t-0.75\t9\t-0.0625",
                                            "甲乙丙丁\t-0.3\t9\t0"};
    // Both build modes must write byte-identical files whichever line ending the text uses.
    for (NgramBuildMode mode : {NgramBuildMode::Plain, NgramBuildMode::Backoff}) {
        ModelFiles crlf, lf;
        ASSERT_TRUE(crlf.Build(kChars, lines, mode, 0, "\r\n"));
        ASSERT_TRUE(lf.Build(kChars, lines, mode, 0, "\n"));
        EXPECT_EQ(qztest::ReadFile(lf.index), qztest::ReadFile(crlf.index));
        EXPECT_EQ(qztest::ReadFile(lf.data), qztest::ReadFile(crlf.data));
        // The unigram 甲 is stored with its back-off added: -1.5 + -0.25 = -1.75.
        EXPECT_FLOAT_EQ(lf.Load(mode).chars.Unigram(lf.Load(mode).chars.HZ2No(qztest::Gbk("甲").c_str())),
                        Stored(-1.75f));
    }
}

TEST(NgramBuilder, RejectedAndAcceptedLines) {
    const struct {
        NgramBuildMode mode;
        const char* line;
        int minCount;
        bool accepted;
    } cases[] = {
        {NgramBuildMode::Plain, "甲\t-1.0\t5\t0", 5, true},
        {NgramBuildMode::Plain, "甲\t-1.0\t4\t0", 5, false},   // count below the minimum
        {NgramBuildMode::Plain, "甲 -1.0 5 0", 0, false},      // no tab
        {NgramBuildMode::Plain, "a甲\t-1.0\t5\t0", 0, false},  // one-byte character
        {NgramBuildMode::Plain, "己\t-1.0\t5\t0", 0, false},   // not in the character list
        {NgramBuildMode::Plain, "甲\t\t-1.0\t\t5", 5, true},   // runs of tabs separate the fields
        {NgramBuildMode::Backoff, "甲\t-1.0", 100, true},      // no count: 100
        {NgramBuildMode::Backoff, "甲\t-1.0", 101, false},
    };
    // A rejected line leaves 甲 at the -12 default; an accepted one stores its probability
    // unchanged, since every back-off here is 0 or absent.
    for (const auto& c : cases) {
        ModelFiles files;
        ASSERT_TRUE(files.Build(kChars, {c.line}, c.mode, c.minCount));
        const zel::NgramModel model = files.Load(c.mode);
        const float unigram = model.chars.Unigram(model.chars.HZ2No(qztest::Gbk("甲").c_str()));
        EXPECT_FLOAT_EQ(unigram, c.accepted ? Stored(-1.0f) : -12.0f) << c.line << " min " << c.minCount;
    }
}

TEST(NgramBuilder, CharactersWhoseSecondByteIsBelow0x80AreKept) {
    // 維 is BE 53, 歸 9A 77, 黃 FC 53 in GBK.
    const std::vector<std::string> chars = {"甲", "維", "歸", "黃"};
    const std::vector<std::string> lines = {"維\t-1.0\t5\t0", "甲維\t-0.5\t5\t0", "歸黃\t-0.25\t5\t0",
                                            "甲維歸\t-0.75\t5\t0"};
    ModelFiles files;
    ASSERT_TRUE(files.Build(chars, lines, NgramBuildMode::Plain));
    const zel::NgramModel model = files.Load(NgramBuildMode::Plain);
    const auto index = [&model](const char* utf8) { return model.chars.HZ2No(qztest::Gbk(utf8).c_str()); };
    EXPECT_FLOAT_EQ(model.chars.Unigram(index("維")), Stored(-1.0f));
    EXPECT_FLOAT_EQ(model.pairs.Pair(index("甲"), index("維")), Stored(-0.5f));
    EXPECT_FLOAT_EQ(model.pairs.Pair(index("歸"), index("黃")), Stored(-0.25f));
    // 甲維歸 has a trigram line and 甲維黃 has none, so differing scores show the trigram was found
    // through characters whose second byte is below 0x80.
    EXPECT_NE(Plain(model, "甲維歸"), Plain(model, "甲維黃"));
}

TEST(NgramBuilder, FirstGroupAndTrigramsKnownOnlyFromLongerLinesAreFound) {
    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars,
                            {"甲\t-1\t9", "甲乙\t-0.5\t9", "甲乙丙丁\t-0.25\t9", "乙丙\t-0.5\t9", "乙丙丁\t-0.75\t9"},
                            NgramBuildMode::Plain));
    const zel::NgramModel model = files.Load(NgramBuildMode::Plain);
    // Each absent level adds -12: six are absent for 甲乙丙, giving -72, and five for 甲乙丙丁, giving
    // -60.
    const float uniPair = Stored(-1) + Stored(-0.5f);
    // The trigram 甲乙丙 has no line: found at the floor, its four-gram below it.
    EXPECT_EQ(Plain(model, "甲乙丙"), (uniPair + kFloor + -72.0f) / 9);
    EXPECT_EQ(Plain(model, "甲乙丙丁"), (uniPair + kFloor + Stored(-0.25f) + -60.0f) / 9);
    // A later group.
    EXPECT_EQ(Plain(model, "乙丙丁"), (kFloor + Stored(-0.5f) + Stored(-0.75f) + -72.0f) / 9);
}

TEST(NgramBuilder, FiveGramsWhoseFourthCharactersShareTheLowIndexBitsShareAKey) {
    std::vector<std::string> gbk;
    const std::string han = "一二三四五六七八九十百千万亿甲乙丙丁戊己";
    // Each character takes three bytes in the UTF-8 literal and is converted to GBK on its own,
    // giving twenty characters.
    for (size_t i = 0; i < han.size(); i += 3) gbk.push_back(qztest::Gbk(han.substr(i, 3)));
    std::sort(gbk.begin(), gbk.end());  // the builder's indexes
    std::vector<std::string> chars;
    for (const std::string& c : gbk) chars.push_back(qztest::Utf8(c));
    // After sorting, chars[i] has builder index i; the two five-grams share their first three
    // characters and their fifth, and differ only in the fourth, index 3 against index 19.
    const std::string abc = chars[0] + chars[1] + chars[2];
    const std::string first = abc + chars[3] + chars[4];    // fourth character: index 3
    const std::string second = abc + chars[19] + chars[4];  // index 19
    ModelFiles files;
    ASSERT_TRUE(files.Build(chars, {first + "\t-0.5\t9", second + "\t-0.25\t9"}, NgramBuildMode::Plain));
    const zel::NgramModel model = files.Load(NgramBuildMode::Plain);
    unsigned char a[3], b[3];
    // 3 and 19 differ only by 16, so their low four bits match and both pack to the same
    // three-byte key.
    zel::PackPairKey(3, 4, a);
    zel::PackPairKey(19, 4, b);
    EXPECT_EQ(std::string(a, a + 3), std::string(b, b + 3));
    // Either text finds one of the two records; no four-gram exists.
    const float noFive = ((kFloor + kFloor) + kFloor) + -72.0f;
    for (const std::string& text : {first, second}) {
        const float score = Plain(model, text);
        EXPECT_TRUE(score == (((kFloor + kFloor) + kFloor) + Stored(-0.5f) + -60.0f) / 9 ||
                    score == (((kFloor + kFloor) + kFloor) + Stored(-0.25f) + -60.0f) / 9)
            << score;
        EXPECT_NE(score, noFive / 9);
    }
}

// Each call has one bad input: a missing character list, a missing text, then a data or an index
// path inside a directory that does not exist.
TEST(NgramBuilder, MissingInputFailsBeforeWriting) {
    ModelFiles files;
    EXPECT_FALSE(
        zel::CreateIdx(files.dir.file("none.txt"), files.text, files.index, files.data, NgramBuildMode::Plain, 0));
    qztest::WriteFile(files.chars, qztest::Gbk("甲") + "\r\n");
    EXPECT_FALSE(
        zel::CreateIdx(files.chars, files.dir.file("none.txt"), files.index, files.data, NgramBuildMode::Plain, 0));
    // The character list is passed as the text so that only the data path can fail.
    EXPECT_FALSE(zel::CreateIdx(files.chars, files.chars, files.index, files.dir.file("no/such/dir.dat"),
                                NgramBuildMode::Plain, 0));
    // A data path that cannot be opened leaves no index file behind.
    EXPECT_FALSE(std::ifstream(files.index).good());
    EXPECT_FALSE(zel::CreateIdx(files.chars, files.chars, files.dir.file("no/such/dir.idx"), files.data,
                                NgramBuildMode::Plain, 0));
    // An index path that cannot be opened leaves the data file reading as empty.
    EXPECT_EQ(qztest::ReadFile(files.data), "");
}

TEST(NgramBuilder, ProgressNamesEachLargeGroupAsTheNextBegins) {
    // 40 characters in GBK order; the prefix 啊阿 gets 1,600 four-grams.
    std::vector<std::string> chars;
    for (int i = 0; i < 40; ++i) chars.push_back(qztest::Utf8(std::string{'\xB0', static_cast<char>(0xA1 + i)}));
    std::vector<std::string> lines;
    for (const std::string& c : chars)
        for (const std::string& d : chars) lines.push_back(chars[0] + chars[1] + c + d + "\t-1.5\t9\t-0.25");
    // A second group of two trigrams follows the large group under the prefix chars[0] chars[1].
    lines.push_back(chars[1] + chars[0] + chars[2] + "\t-0.5\t9\t-0.125");
    lines.push_back(chars[1] + chars[0] + chars[3] + "\t-0.5\t9\t0");  // same group
    ModelFiles files;
    ASSERT_TRUE(files.Build(chars, lines, NgramBuildMode::Backoff));
    const std::string built = qztest::ReadFile(files.data);

    // The files are rebuilt over the first build, once silent and once with progress; the data
    // must match the first build both times.
    for (bool show : {false, true}) {
        testing::internal::CaptureStdout();
        ASSERT_TRUE(zel::CreateIdx(files.chars, files.text, files.index, files.data, NgramBuildMode::Backoff, 0, show));
        const std::string out = testing::internal::GetCapturedStdout();
        // The first character changed twice (the first group counts); the
        // last group is finished without a line.
        EXPECT_EQ(out, show ? "Processing ... 2 " + qztest::Gbk(chars[1] + chars[0] + chars[2]) +
                                  "\t-0.500000\t9\t-0.125000\r"
                            : "");
        EXPECT_EQ(qztest::ReadFile(files.data), built);
    }
}

namespace {
// The tables of the five-character list.
void ReadCharacterList(zel::BuildTables& tables) {
    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars, {}, NgramBuildMode::Plain));
    ASSERT_TRUE(zel::GetUnitHZ(files.chars, tables));
}
}  // namespace

TEST(NgramBuilder, GroupItemsAndTheirRunsByThirdCharacter) {
    zel::BuildTables tables;
    ASSERT_NO_FATAL_FAILURE(ReadCharacterList(tables));
    const auto index = [&](const char* c) { return tables.chars.HZ2No(qztest::Gbk(c).c_str()); };
    zel::CNGramVector group;
    group.SetHZInfo(&tables.chars);

    struct Line {
        std::string text;
        bool parsed;
    };
    // An item's level is its character count plus two, so one character is a trigram, two a
    // four-gram and three a five-gram; the eight-character line would be level 10, past the limit
    // of nine.
    const std::vector<Line> lines = {
        {"丙\t-0.500000\t9\t-0.250000", true},    // trigram
        {"丙丁\t-1.000000\t9\t0.000000", true},   // four-grams under 丙
        {"丙戊\t-1.250000\t9\t0.000000", true},
        {"丁甲乙\t-2.000000\t9\t0.000000", true},  // five-gram under 丁
        {"丁甲乙", false},                           // no tab
        {"甲乙丙丁戊甲乙丙\t-1.0\t9\t0.0", false},  // longer than a nine-gram
    };
    for (const Line& line : lines) EXPECT_EQ(group.AddItem(qztest::Gbk(line.text)), line.parsed) << line.text;
    // Add2Three appends a trigram with its probability and back-off directly, after the parsed 丙.
    group.Add2Three(qztest::Gbk("戊"), -3.0f, -1.0f);
    ASSERT_EQ(group.Items(3).size(), 2u);
    EXPECT_EQ(group.Items(3)[1].chars, qztest::Gbk("戊"));
    EXPECT_EQ(group.Items(4).size(), 2u);
    ASSERT_EQ(group.Items(5).size(), 1u);
    EXPECT_EQ(group.Items(5)[0].chars, qztest::Gbk("丁甲乙"));
    EXPECT_EQ(group.Items(5)[0].probability, -2.0f);

    // The buffer is sized to the five characters before the group fills it.
    zel::CPosInfoVector perIndex;
    perIndex.PosInfoVectorInit(tables.Count());
    group.SetPosInfoVector(perIndex, tables.Count());
    EXPECT_EQ(perIndex.probability[index("丙")], -0.5f);
    EXPECT_EQ(perIndex.backoff[index("丙")], -0.25f);
    EXPECT_EQ(perIndex.probability[index("戊")], -3.0f);
    EXPECT_EQ(perIndex.probability[index("丁")], -12.0f);  // no trigram
    // runs[level][c] gives the first position and the count of the items at that level that start
    // with character c; first is -1 where c starts none, as 丁 among the four-grams.
    EXPECT_EQ(perIndex.runs[4][index("丙")].first, 0);
    EXPECT_EQ(perIndex.runs[4][index("丙")].count, 2);
    EXPECT_EQ(perIndex.runs[5][index("丁")].count, 1);
    EXPECT_EQ(perIndex.runs[4][index("丁")].first, -1);
    EXPECT_EQ(perIndex.runs[3][index("戊")].first, 1);
    // used lists every character touched at any level in ascending index order, 丁 included
    // although it has only a five-gram.
    std::vector<int> used = {index("丙"), index("丁"), index("戊")};
    std::sort(used.begin(), used.end());
    EXPECT_EQ(perIndex.used, used);

    // The next group starts from clean entries.
    group.Clear();
    EXPECT_TRUE(group.Items(4).empty());
    // Filling again after Clear resets the entries left by 丙 from the first group and lists only 甲
    // as used.
    group.Add2Three(qztest::Gbk("甲"), -0.75f, 0.0f);
    group.SetPosInfoVector(perIndex, tables.Count());
    EXPECT_EQ(perIndex.probability[index("丙")], -12.0f);
    EXPECT_EQ(perIndex.backoff[index("丙")], 0.0f);
    EXPECT_EQ(perIndex.runs[4][index("丙")].count, 0);
    EXPECT_EQ(perIndex.probability[index("甲")], -0.75f);
    EXPECT_EQ(perIndex.used, std::vector<int>{index("甲")});
}

TEST(NgramBuilder, RunsOfItemsThatShareACharacter) {
    zel::BuildTables tables;
    ASSERT_NO_FATAL_FAILURE(ReadCharacterList(tables));
    zel::CNGramVector group;
    group.SetHZInfo(&tables.chars);
    const std::vector<zel::NGramItem> items = {
        {qztest::Gbk("乙甲"), -1.0f, 0.0f}, {qztest::Gbk("乙丙"), -1.0f, 0.0f},
        {qztest::Gbk("己甲"), -1.0f, 0.0f},  // not in the character list
        {qztest::Gbk("丁甲"), -1.0f, 0.0f},
    };
    std::vector<zel::NGramRun> runs(5);
    std::vector<int> used;
    // Items are scanned in order; 己 is skipped but still takes a position, so the run of 丁 starts
    // at 3, and used holds 乙 then 丁.
    group.SetNGramInfo(items, runs, tables.Count(), used);
    const int yi = tables.chars.HZ2No(qztest::Gbk("乙").c_str());
    const int ding = tables.chars.HZ2No(qztest::Gbk("丁").c_str());
    EXPECT_EQ(runs[yi].first, 0);
    EXPECT_EQ(runs[yi].count, 2);
    EXPECT_EQ(runs[ding].first, 3);
    EXPECT_EQ(runs[ding].count, 1);
    EXPECT_EQ(used, (std::vector<int>{yi, ding}));
}

TEST(NgramBuilder, GroupBufferStoresTrigramValuesByCharacter) {
    zel::BuildTables tables;
    ASSERT_NO_FATAL_FAILURE(ReadCharacterList(tables));
    zel::CPosInfoVector perIndex;
    perIndex.PosInfoVectorInit(tables.Count());
    // Init sets every probability to -12 and every back-off to 0.
    ASSERT_EQ(perIndex.probability.size(), 5u);
    EXPECT_EQ(perIndex.probability[2], -12.0f);
    EXPECT_EQ(perIndex.backoff[2], 0.0f);

    const std::vector<zel::NGramItem> items = {
        {qztest::Gbk("丙"), -0.5f, -0.25f},
        {qztest::Gbk("戊丁"), -1.5f, 0.0f},  // stored under its first character
        {qztest::Gbk("己"), -2.0f, -1.0f},   // not in the character list
    };
    zel::CNGramVector group;
    // Without a character table nothing is stored.
    group.SetNGramInfo_Prob(items, perIndex);  // no character table attached yet
    EXPECT_EQ(perIndex.probability[2], -12.0f);
    group.SetHZInfo(&tables.chars);
    // Each item is stored under its first character, so 戊丁 sets 戊, and 己 is skipped.
    group.SetNGramInfo_Prob(items, perIndex);
    std::vector<float> probability(5, -12.0f), backoff(5, 0.0f);
    const int bing = tables.chars.HZ2No(qztest::Gbk("丙").c_str());
    const int wu = tables.chars.HZ2No(qztest::Gbk("戊").c_str());
    probability[bing] = -0.5f;
    backoff[bing] = -0.25f;
    probability[wu] = -1.5f;
    EXPECT_EQ(perIndex.probability, probability);
    EXPECT_EQ(perIndex.backoff, backoff);
    perIndex.PosInfoVectorExit();
    EXPECT_TRUE(perIndex.probability.empty());

    // Lines added by AddItemEx are counted by the group's size and removed by Clear.
    group.AddItemEx("line one");
    group.AddItemEx("line two");
    EXPECT_EQ(group.size(), 2u);
    group.Clear();
    EXPECT_TRUE(group.empty());
}

TEST(NgramBuilder, TrigramLinesParseWithoutBeingKept) {
    const struct {
        const char* line;
        bool parsed;
        const char* ngram;
        float probability, backoff;
    } cases[] = {
        {"甲乙丙\t-0.5\t-0.25", true, "甲乙丙", -0.5f, -0.25f},
        {"甲乙丙\t\t-0.5", true, "甲乙丙", -0.5f, 0.0f},  // runs of tabs are one separator
        {"甲乙丙\t-2", true, "甲乙丙", -2.0f, 0.0f},
        {"甲乙丙", false, "", 0, 0},
        {"\t-1\t-1", false, "", 0, 0},
    };
    // The parser and the static AddItemTrigram agree on every line; a missing back-off reads 0,
    // and a line without a tab or without characters fails.
    for (const auto& c : cases) {
        const std::string line = qztest::Gbk(c.line);
        std::string ngram;
        float probability = 0, backoff = 0;
        EXPECT_EQ(zel::GetLineInfoTrigram(line, ngram, probability, backoff), c.parsed) << c.line;
        EXPECT_EQ(zel::CNGramVector::AddItemTrigram(line), c.parsed) << c.line;
        if (!c.parsed) continue;
        EXPECT_EQ(ngram, qztest::Gbk(c.ngram));
        EXPECT_EQ(probability, c.probability);
        EXPECT_EQ(backoff, c.backoff);
    }
}

TEST(NgramBuilder, LinePreparationFillsTheTablesOrRewritesTheLine) {
    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars, {}, NgramBuildMode::Backoff));
    zel::BuildTables tables;
    ASSERT_TRUE(tables.HZInfoInit(files.chars));
    EXPECT_EQ(tables.uniProb.size(), 5u);
    EXPECT_TRUE(tables.pairProb.empty());  // sized by BiHZInfoInit
    tables.BiHZInfoInit();
    ASSERT_EQ(tables.pairProb.size(), 25u);
    const int jia = tables.chars.HZ2No(qztest::Gbk("甲").c_str());
    const int yi = tables.chars.HZ2No(qztest::Gbk("乙").c_str());

    const struct {
        bool plain;
        const char* line;  // UTF-8
        bool grouped;
        const char* rewritten;  // null: the line is kept
    } cases[] = {
        {false, "甲乙丙\t-0.3\t9\t-0.1", true, "甲乙丙\t-0.300000\t9\t-0.100000"},
        {true, "xx 甲乙丙\t-0.3\t9\t-0.1", true, "甲乙丙\t-0.300000\t9\t-0.100000"},  // three bytes skipped
        {false, "甲\t-1.5\t9\t-0.5", false, nullptr},
        {false, "甲乙\t-2.5\t9\t-0.25", false, nullptr},
        {false, "甲乙丙\t-0.3\t2", false, nullptr},  // below the minimum count
        {false, "甲己丙\t-0.3\t9", false, nullptr},  // a character not in the list
    };
    // Lines of three or more known characters with a count of at least 3 are grouped and
    // rewritten; unigram and pair lines are not grouped and stay unchanged, but fill the tables
    // checked below.
    for (const auto& c : cases) {
        // The text's lines are UTF-8; a rewritten line is GBK.
        std::string line = c.line;
        const std::string before = line;
        zel::NgramLine parsed;
        const bool grouped = c.plain ? zel::PreProcess(line, tables, 3, parsed) : zel::PreProcess_LM(line, tables, 3, parsed);
        EXPECT_EQ(grouped, c.grouped) << c.line;
        EXPECT_EQ(line, c.rewritten ? qztest::Gbk(c.rewritten) : before) << c.line;
    }
    // The tables hold the unigram and pair lines of the cases, each probability with its own
    // back-off.
    EXPECT_EQ(tables.uniProb[jia], -1.5f);
    EXPECT_EQ(tables.uniBackoff[jia], -0.5f);
    EXPECT_EQ(tables.pairProb[tables.PairIndex(jia, yi)], -2.5f);
    EXPECT_EQ(tables.pairBackoff[tables.PairIndex(jia, yi)], -0.25f);
}
