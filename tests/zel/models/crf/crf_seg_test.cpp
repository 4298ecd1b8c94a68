/*
 * Tests CRF segmentation from model text to words. LoadModel compiles a crf_fixture text model
 * with IdxCRF and loads the binary with ModelInitEx; Segment runs CRFPOS::CRFSeg on GBK text and
 * returns UTF-8. Other tests cover what sits under the segmenter: per-column candidate tags,
 * feature values and weights, the left and right pads, tag-bit files that narrow the tags a
 * character may take, other load paths, and refusal of truncated or corrupted binaries.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "support/test_support.h"
#include "zel/models/crf/crf_fixture.h"
#include "zel/models/crf_model.h"
#include "zel/models/crf_seg.h"
#include "zel/models/idx_crf.h"

namespace {

using qztest::Gbk;
using qztest::TempDir;
using qztest::Utf8;

// Compiles a text model and loads it.
bool LoadModel(const TempDir& dir, const std::string& text, zel::CCRFModel& model) {
    qztest::WriteFile(dir.file("m.txt"), text);
    // The compiler's console output is captured and thrown away.
    testing::internal::CaptureStdout();
    // Loading is tried only when IdxCRF returns 1.
    bool compiled = IdxCRF(dir.file("m.txt").c_str(), dir.file("m.bin").c_str()) == 1;
    testing::internal::GetCapturedStdout();
    return compiled && model.ModelInitEx(dir.file("m.bin"));
}

std::string Segment(const zel::CCRFModel* model, const std::string& utf8) {
    zel::CRFPOS handle;
    std::string out;
    handle.CRFSeg(model, Gbk(utf8), out);
    return Utf8(out);
}

class CrfSeg : public testing::Test {
protected:
    // Each test gets a fresh folder and a freshly compiled hand-made model.
    void SetUp() override { ASSERT_TRUE(LoadModel(dir_, qztest::SmallCrfModelText(), model_)); }
    TempDir dir_;
    zel::CCRFModel model_;
};

TEST_F(CrfSeg, SegmentsTheHandMadeModel) {
    struct Case {
        const char* text;
        const char* words;
    };
    const Case cases[] = {
        {"我们好中华人", "我们 好 中华人"},
        {"", ""},
        // Unknown characters: every tag scores alike and B wins, one word each.
        {"ab", "a b"},
        {"a我们", "a 我们"},
        // B, B, E: the first B's character is kept as a word of its own.
        {"我中们", "我 中们"},
        // A word still open at the end of the text is written.
        {"好中华", "好 中华"},
    };
    for (const Case& c : cases) EXPECT_EQ(Segment(&model_, c.text), c.words) << c.text;
}

TEST_F(CrfSeg, PadsAtLeastOneColumnEachSide) {
    // The only template reads the character itself: offsets 0 and 0.
    EXPECT_EQ(model_.max_offset(), 0);
    EXPECT_EQ(model_.min_offset(), 0);
    // Even with offsets of 0, one pad column is added on each side.
    EXPECT_EQ(model_.LeftPads(), 1);
    EXPECT_EQ(model_.RightPads(), 1);
}

TEST_F(CrfSeg, CandidatesPerColumnKind) {
    zel::CColumn column;
    column.SetHZ(Gbk("我"));
    auto tags = [&]() {
        std::vector<std::string> out;
        for (const zel::CItem& item : column.items()) {
            out.push_back(item.tag);
            // Every candidate starts with score 0 and no back pointer (-1).
            EXPECT_EQ(item.score, 0.0f);
            EXPECT_EQ(item.back, -1);
        }
        return out;
    };
    column.Candidate(model_, zel::ColumnKind::kSentence);
    EXPECT_EQ(tags(), (std::vector<std::string>{"B", "E", "M", "S"}));
    // A left pad offers only E and a right pad only B, so words close before the text and open
    // after it.
    column.Candidate(model_, zel::ColumnKind::kLeftPad);
    EXPECT_EQ(tags(), (std::vector<std::string>{"E"}));
    column.Candidate(model_, zel::ColumnKind::kRightPad);
    EXPECT_EQ(tags(), (std::vector<std::string>{"B"}));
    column.AddTag("S");
    column.AddTag("B");
    // Added tags replace the model's full set and come out in model tag order: B before S, though
    // S was added first.
    column.Candidate(model_, zel::ColumnKind::kSentence);
    EXPECT_EQ(tags(), (std::vector<std::string>{"B", "S"}));
}

TEST_F(CrfSeg, ScoresATagAfterAnother) {
    std::vector<zel::CColumn> columns(3);
    columns[0].SetHZ("_B-1");
    columns[1].SetHZ(Gbk("我"));
    columns[2].SetHZ("_B+1");
    std::string value;
    // Template 0 reads column 1's own text.
    ASSERT_TRUE(model_.GetFeature(value, 0, columns, 1));
    EXPECT_EQ(value, Gbk("我"));
    // Column 3 is past the three columns, so no value is given.
    EXPECT_FALSE(model_.GetFeature(value, 0, columns, 3));
    // All transition weights are 0, so the score is 我's weight for B, which is 1.
    EXPECT_EQ(model_.GetProb("E", "B", columns, 1), 1.0f);
    EXPECT_EQ(model_.GetProb("E", "S", columns, 1), 0.0f);
    EXPECT_EQ(model_.GetProb("E", "X", columns, 1), 0.0f);  // not one of the model's tags
}

TEST_F(CrfSeg, StateAndTransitionWeights) {
    // Tags B E M S; 我 begins a word, 们 ends one.
    const struct {
        const char* utf8;
        int tag;
        float weight;
    } cases[] = {{"我", 0, 1.0f}, {"我", 1, 0.0f}, {"们", 1, 1.0f}, {"好", 3, 1.0f}, {"她", 0, -0.0f}};
    // 她 has no feature, so it gets negative zero; the signbit checks tell that apart from a plain
    // 0.
    for (const auto& c : cases) EXPECT_EQ(model_.GetStateProb(Gbk(c.utf8), 0, c.tag), c.weight) << c.utf8;
    EXPECT_TRUE(std::signbit(model_.GetStateProb(Gbk("她"), 0, 0)));
    // Template 1 does not exist, which also gives negative zero.
    EXPECT_TRUE(std::signbit(model_.GetStateProb(Gbk("我"), 1, 0)));
    EXPECT_EQ(model_.GetTransitionProb(0, 1), 0.0f);
    // A previous tag of -1, as at the start, adds nothing.
    EXPECT_EQ(model_.GetTransitionProb(-1, 1), 0.0f);
    const struct {
        const char* tag;
        int id;
    } tags[] = {{"B", 0}, {"E", 1}, {"M", 2}, {"S", 3}, {"B-nr", 0}, {"X", -1}, {"b", -1}, {"", -1}};
    // The ID comes from the leading capital, so B-nr maps like B. Lowercase, unknown and empty
    // tags give -1.
    for (const auto& t : tags) EXPECT_EQ(zel::CCRFModel::GetTagID(t.tag), t.id) << t.tag;
}

TEST_F(CrfSeg, ExitFreesTheModelUntilItIsLoadedAgain) {
    // A bits file names a character after # and lists the tags it may take on the lines that
    // follow.
    qztest::WriteFile(dir_.file("bits.txt"), "#" + Gbk("我") + "\nS\n");
    ASSERT_TRUE(model_.SetTagBit(dir_.file("bits.txt")));
    ASSERT_NE(model_.TagIndex("B"), -1);
    model_.CRFModelExit();
    EXPECT_EQ(model_.weight_count(), 0u);
    EXPECT_EQ(model_.TagIndex("B"), -1);
    EXPECT_TRUE(model_.SentenceItems().empty());
    EXPECT_TRUE(model_.suffixes().empty());
    EXPECT_FALSE(model_.HasTagBits());
    // After exit the offsets return to their starting bounds, max -10 and min 10, ready for the
    // next load to narrow.
    EXPECT_EQ(model_.max_offset(), -10);
    EXPECT_EQ(model_.min_offset(), 10);
    // No tags, no candidates: each character stays a word of its own.
    EXPECT_EQ(Segment(&model_, "我们"), "我 们");
    ASSERT_TRUE(model_.ModelInitEx(dir_.file("m.bin")));
    EXPECT_NE(model_.TagIndex("B"), -1);
}

TEST_F(CrfSeg, OtherLoadsOfTheSameFile) {
    zel::CCRFModel model;
    // CRFModelInit loads the same weights as ModelInitEx.
    EXPECT_TRUE(model.CRFModelInit(dir_.file("m.bin")));
    EXPECT_EQ(model.weight_count(), model_.weight_count());
    qztest::WriteFile(dir_.file("bits.txt"), "#" + Gbk("我") + "\nS\n");
    EXPECT_TRUE(model.ModelInit(dir_.file("m.bin"), dir_.file("bits.txt")));
    EXPECT_TRUE(model.HasTagBits());
    // A missing bits file fails the load but leaves the weights in place.
    EXPECT_FALSE(model.ModelInit(dir_.file("m.bin"), dir_.file("none.txt")));
    EXPECT_EQ(model.weight_count(), model_.weight_count());
    EXPECT_FALSE(model.ModelInit(dir_.file("none.bin"), ""));

    // The fixed model file, under the working folder.
    char cwd[4096] = {};
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Main_CRFIdx looks for data/crf/CRFPOS.dat under the working folder, so the test moves into
    // the temporary folder and returns afterwards.
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    EXPECT_FALSE(zel::Main_CRFIdx());
    ASSERT_EQ(mkdir("data", 0755), 0);
    ASSERT_EQ(mkdir("data/crf", 0755), 0);
    qztest::WriteFile("data/crf/CRFPOS.dat", qztest::ReadFile(dir_.file("m.bin")));
    EXPECT_TRUE(zel::Main_CRFIdx());
    ASSERT_EQ(chdir(cwd), 0);

    qztest::WriteFile(dir_.file("full.bin"), "bytes");
    // WriteEx empties an existing file.
    EXPECT_TRUE(zel::CIdxCRF::WriteEx(dir_.file("full.bin")));
    EXPECT_EQ(qztest::ReadFile(dir_.file("full.bin")), "");
    EXPECT_FALSE(zel::CIdxCRF::WriteEx(dir_.file("no/such/dir.bin")));
}

TEST(CrfModelTemplates, OffsetsAndTheirBounds) {
    zel::CCRFModel model;
    std::vector<int> offsets;
    int count = 0;
    // Each template adds its column offsets. Bounds gather over both calls: -2 from the first, 0
    // from the second.
    model.SetTemplateInfoEx("%x[-2,0]", count, offsets);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(offsets, std::vector<int>{-2});
    model.SetTemplateInfo("%x[-1,0]/%x[0,0]", offsets);
    EXPECT_EQ(offsets, (std::vector<int>{-1, 0}));
    EXPECT_EQ(model.max_offset(), 0);
    EXPECT_EQ(model.min_offset(), -2);
}

TEST(CrfSegTags, ScoresByThePlaceOfTheTagInTheModel) {
    // The same model with its tags listed in another order segments alike.
    TempDir dir;
    zel::CCRFModel model;
    // Scores follow each tag's place in the model, so reordering the tags does not change the
    // answer.
    ASSERT_TRUE(LoadModel(dir, qztest::SmallCrfModelText({"S", "M", "B", "E"}), model));
    EXPECT_EQ(Segment(&model, "我们好中华人"), "我们 好 中华人");
}

TEST(CrfSegTags, TwoLetterModelWritesNothing) {
    TempDir dir;
    zel::CCRFModel model;
    ASSERT_TRUE(LoadModel(dir, "h\n\nB\nI\n\nU00:%x[0,0]\n\n0 B\n\n0\n0\n0\n0\n", model));
    EXPECT_TRUE(model.IsTwoLetter());
    EXPECT_EQ(Segment(&model, "我们"), "");
}

TEST(CrfSegTags, NoModelNoWords) {
    zel::CRFPOS handle;
    std::string out = "old";
    // With no model the method fails and clears out; the free function below still returns true.
    EXPECT_FALSE(handle.CRFSeg(nullptr, Gbk("我们"), out));
    EXPECT_EQ(out, "");
    EXPECT_TRUE(zel::CRFSeg(nullptr, handle, Gbk("我们"), out));
}

TEST_F(CrfSeg, TagBitsRestrictTagsAndNeverLeaveAColumnEmpty) {
    // 好 may only be B or E; 们 may only be a tag the model lacks.
    qztest::WriteFile(dir_.file("bits.txt"), Gbk("#好\nB\tnote\nE\n#们\nX\n"));
    // Text after a tab on a tag line is ignored, so 好 may be B or E.
    ASSERT_TRUE(model_.SetTagBit(dir_.file("bits.txt")));
    zel::CColumn column;
    column.SetHZ(Gbk("好"));
    column.Candidate(model_, zel::ColumnKind::kSentence);
    ASSERT_EQ(column.items().size(), 2u);
    EXPECT_EQ(column.items()[0].tag, "B");
    EXPECT_EQ(column.items()[1].tag, "E");
    column.SetHZ(Gbk("们"));
    column.Candidate(model_, zel::ColumnKind::kSentence);
    // The only allowed tag, X, is not in the model, so all four tags stay.
    EXPECT_EQ(column.items().size(), 4u);
    // 好 cannot stand alone any more; it begins a word with the next one.
    EXPECT_EQ(Segment(&model_, "好们"), "好们");
    EXPECT_FALSE(model_.SetTagBit(dir_.file("missing.txt")));
}

TEST(CrfModelFile, RefusesDamagedFiles) {
    TempDir dir;
    qztest::WriteFile(dir.file("m.txt"), qztest::SmallCrfModelText());
    testing::internal::CaptureStdout();
    ASSERT_EQ(IdxCRF(dir.file("m.txt").c_str(), dir.file("m.bin").c_str()), 1);
    testing::internal::GetCapturedStdout();
    const std::string good = qztest::ReadFile(dir.file("m.bin"));
    zel::CCRFModel model;
    // Every cut short of the whole file fails the load and leaves the model empty.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        qztest::WriteFile(dir.file("cut.bin"), good.substr(0, cut));
        EXPECT_FALSE(model.ModelInitEx(dir.file("cut.bin"))) << cut;
        EXPECT_EQ(model.weight_count(), 0u);
    }
    // A template count beyond the file or the 100 templates of a model.
    for (int32_t count : {-1, 101, 1 << 30}) {
        std::string bad = good;
        // The first four bytes hold the template count; each value here must be refused.
        std::memcpy(bad.data(), &count, 4);
        qztest::WriteFile(dir.file("bad.bin"), bad);
        EXPECT_FALSE(model.ModelInitEx(dir.file("bad.bin"))) << count;
    }
    EXPECT_FALSE(model.ModelInitEx(dir.file("missing.bin")));
    // After all those failures, the good file still loads into the same model.
    EXPECT_TRUE(model.ModelInitEx(dir.file("m.bin")));
}

TEST(CrfModelFile, FeatureIdsBeyondTheWeightsScoreNothing) {
    // The feature of 我 points past the last weight.
    TempDir dir;
    zel::CCRFModel model;
    // The feature of 我 points past the single weight, so it adds nothing and each character stands
    // alone.
    ASSERT_TRUE(LoadModel(dir, "h\n\nB\nE\nM\nS\n\nU00:%x[0,0]\n\n0 B\n1000000 U00:我\n\n1\n", model));
    EXPECT_EQ(Segment(&model, "我们"), "我 们");
}

}  // namespace
