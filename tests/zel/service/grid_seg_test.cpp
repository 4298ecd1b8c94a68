#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "support/test_support.h"
#include "tests/zel/service/seg_fixture.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/tables/table_support.h"
#include "zel/service/live_lattices.h"
#include "zel/service/table_seg.h"

namespace zel {
namespace {

using qztest::Gbk;

// The hand-made model, a one-word dictionary ("我们") and a word table T1
// ("中华", "好中"), loaded for each test.
class GridSeg : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(qztest::WriteSegModels(dir_));
        ASSERT_TRUE(BuildTables(dir_, ".T1\n好中 POS=t\n中华 POS=nz\n#Global Dom=x\n.T2\n章 POS=q\n"));
        ASSERT_TRUE(LoadTables(dir_));
    }
    void TearDown() override {
        EndLattice(handle_);
        ZEL_CRFExit();
        ZEL_POSExit();
        TableClusterExit();
    }
    void Build(const char* utf8) { ASSERT_TRUE(lattice_.LatticeBuild(Gbk(utf8).c_str())); }
    std::string Answer(int n) {
        EXPECT_EQ(n, static_cast<int>(std::strlen(out_.data())));
        return out_.data();
    }

    qztest::TempDir dir_;
    // The exported functions take only lattices handed out as live.
    void* handle_ = AddLiveLattice(std::make_unique<CLattice>());
    CLattice& lattice_ = *LiveLattice(handle_);
    std::vector<char> out_ = std::vector<char>(ZEL_SEG_ANSWER_BYTES, 'x');
};

TEST_F(GridSeg, NullLatticeLeavesTheOutputAlone) {
    EXPECT_EQ(ZEL_GridSeg(nullptr, out_.data()), 0);
    EXPECT_EQ(ZEL_GridSegUser(nullptr, "T1", out_.data()), 0);
    EXPECT_EQ(out_[0], 'x');
}

TEST_F(GridSeg, DictionaryWordsThenModelWords) {
    ASSERT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 1);
    Build("我们好中华人");
    EXPECT_EQ(Answer(ZEL_GridSeg(handle_, out_.data())), "我们/v ");  // no model: the dictionary's words only
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    Build("我们好中华人");
    // Words the dictionary lacks get the tagger's guess.
    EXPECT_EQ(Answer(ZEL_GridSeg(handle_, out_.data())), "我们/v 好/n 中华人/n ");
}

TEST_F(GridSeg, TheWordUnitsCarryTheTagsWritten) {
    ASSERT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 1);
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    Build("我们好中华人");
    ZEL_GridSeg(handle_, out_.data());
    struct Case {
        const char* word;
        const char* pos;
    };
    const Case cases[] = {{"我们", "v"}, {"好", "n"}, {"中华人", "n"}};
    // The units written, left to right, are the covering the answer chose.
    ASSERT_EQ(lattice_.chosenCount, 3);
    for (int k = 0; k < 3; ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.word);
        CUnit* unit = lattice_.GetUnit(lattice_.chosenUnits[static_cast<size_t>(2 - k)]);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetWord(), Gbk(c.word));
        EXPECT_EQ(unit->POS, c.pos);
        std::vector<std::string> values;
        int count = 0;
        unit->GetKVs("POS", values, count);
        ASSERT_EQ(count, 1);
        EXPECT_EQ(values[0], c.pos);
    }
}

TEST_F(GridSeg, TableWordsBeforeModelWords) {
    Build("我们好中华人");
    EXPECT_FALSE(LookupDict_Table(lattice_, "Nowhere", 0, lattice_.columnCount - 1));
    // "好中" is taken at column 2, so "中华" is never tried; uncovered
    // characters before a word are written as they stand.
    EXPECT_EQ(Answer(ZEL_GridSegUser(handle_, "T1", out_.data())), "我们好中/t ");
    ASSERT_EQ(ZEL_CRFInit(dir_.file("m.bin").c_str()), 1);
    Build("我们好中华人");
    const std::string words = Answer(ZEL_GridSegUser(handle_, "T1", out_.data()));
    EXPECT_EQ(words.rfind("我们 ", 0), 0u) << words;
    EXPECT_EQ(Answer(ZEL_GridSegUser(handle_, "Nowhere", out_.data())), words);  // the model's words stay
}

// The dictionary holds words as written (T恤), where the lattice's columns
// hold them in full width and upper case; no dictionary word starts or stops
// inside a run of ASCII letters or digits.
TEST_F(GridSeg, DictionaryWordsAreFoundAsWritten) {
    const std::string dict = std::string("\x01\0\0\0\x01n\x01\0\0\0", 10) + "\x03" + Gbk("T恤") + "\x01" +
                             std::string("\0\0\0\0\0", 5);
    qztest::WriteFile(dir_.file("ascii.bin"), dict);
    ASSERT_EQ(ZEL_POSInit(dir_.file("ascii.bin").c_str()), 1);
    const struct {
        const char* text;
        const char* words;  // no model: the dictionary's words, and the characters before them
    } cases[] = {
        {"买T恤", "买Ｔ恤/n "},
        {"XT恤", ""},
        {"买t恤", ""},  // the dictionary's case counts
        {"3T恤", ""},
        {"T恤T恤", "Ｔ恤/n Ｔ恤/n "},
    };
    for (const auto& c : cases) {
        Build(c.text);
        EXPECT_EQ(Answer(ZEL_GridSeg(handle_, out_.data())), c.words) << c.text;
    }
}

// With a model that knows ASCII words and numbers as a plain text writes
// them, the lattice gives the plain segmentation's words, over its own
// full-width columns and tagged as the plain words are; a word of the table
// stays whole, and no column is left out of the answer.
TEST_F(GridSeg, MixedTextGetsThePlainSegmentationsWords) {
    qztest::WriteFile(dir_.file("mixed.txt"), qztest::MixedCrfModelText());
    testing::internal::CaptureStdout();
    ASSERT_EQ(IdxCRF(dir_.file("mixed.txt").c_str(), dir_.file("mixed.bin").c_str()), 1);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ZEL_CRFInit(dir_.file("mixed.bin").c_str()), 1);
    ASSERT_EQ(ZEL_POSInit(dir_.file("dict.bin").c_str()), 1);
    const struct {
        const char* text;
        const char* table;  // null: ZEL_GridSeg
        const char* words;
    } cases[] = {
        {"我们用Linux", nullptr, "我们/v 用/n ＬＩＮＵＸ/n "},
        {"500元", nullptr, "５００/n 元/n "},
        {"€5元", nullptr, "€/n ５/n 元/n "},
        {"3章v2", "T2", "３/n 章/q Ｖ/n ２/n "},
    };
    for (const auto& c : cases) {
        Build(c.text);
        const int n = c.table ? ZEL_GridSegUser(handle_, c.table, out_.data()) : ZEL_GridSeg(handle_, out_.data());
        EXPECT_EQ(Answer(n), c.words) << c.text;
    }
}

}  // namespace
}  // namespace zel
