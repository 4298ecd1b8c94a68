/*
 * Tests scoring against built model files: the plain scorer's mean over nine levels, the back-off
 * scorer's value and order for the longest n-gram found, back-off weights under an order limit,
 * and splitting a text around a position. Each test builds a five-character model through
 * ModelFiles and loads it, and an absent level or an unknown leading character falls to -12.
 */
#include <gtest/gtest.h>

#include "model_files.h"
#include "zel/models/ngram_quantise.h"

using zel::NgramBuildMode;
using zeltest::ModelFiles;
using zeltest::Stored;

namespace {

const std::vector<std::string> kChars = {"甲", "乙", "丙", "丁", "戊"};
const float kFloor = zel::DequantiseLogProb(65535);

// Builds and loads one plain model before each test; Score converts the UTF-8 text to GBK and uses
// -12 for absent levels.
class PlainScorer : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            files_.Build(kChars,
                         {"甲\t-1\t9", "乙\t-2\t9", "甲乙\t-0.5\t9\t-0.25", "甲丙\t-3\t9", "甲乙丙\t-0.75\t9",
                          "甲乙丙丁\t-0.125\t9", "甲乙丙丁戊\t-0.0625\t9\t-0.5", "甲乙丙丁戊甲\t-0.375\t9\t-0.5"},
                         NgramBuildMode::Plain));
        model_ = files_.Load(NgramBuildMode::Plain);
    }
    bool Score(const std::string& utf8, float& score) const {
        return zel::GetNgramProbEncodeEx(model_, qztest::Gbk(utf8).c_str(), -12.0f, score);
    }
    ModelFiles files_;
    zel::NgramModel model_;
};

}  // namespace

TEST_F(PlainScorer, MeanOverNineLevelsWithTheFloorForMissingOnes) {
    // The pair 甲乙 enters as Stored(-0.75), its -0.5 plus its back-off -0.25, and the trigram 甲乙丙
    // adds its own Stored(-0.75).
    const float uniPair = Stored(-1) + Stored(-0.75f);
    const float tri = uniPair + Stored(-0.75f);
    const struct {
        const char* text;
        float expected;
    } cases[] = {
        {"甲", (Stored(-1) + -96.0f) / 9},
        {"己甲", -12.0f},  // first character unknown: the default, not divided
        {"甲丙", (Stored(-1) + Stored(-3) + -84.0f) / 9},
        // A pair without a group is normalised like any other missing level.
        {"甲丙乙", (Stored(-1) + Stored(-3) + -84.0f) / 9},
        {"甲己", (Stored(-1) + -96.0f) / 9},
        {"甲乙丙", (tri + -72.0f) / 9},
        {"甲乙丁", (uniPair + -84.0f) / 9},
        // Levels are added longest first; six-grams carry no back-off weight.
        {"甲乙丙丁戊甲", (tri + Stored(-0.375f) + Stored(-0.5625f) + Stored(-0.125f) + -36.0f) / 9},
        {"甲乙丙丁戊甲乙丙丁戊", (tri + Stored(-0.375f) + Stored(-0.5625f) + Stored(-0.125f) + -36.0f) / 9},
        {"甲乙丙戊", (tri + -72.0f) / 9},
        {"乙甲", (Stored(-2) + kFloor + -84.0f) / 9},
    };
    // Each absent level adds -12: eight for 甲 (-96), six for 甲乙丙 (-72), three for the six-gram
    // (-36); there the five-gram enters as -0.0625 + -0.5 = -0.5625, and characters past the sixth
    // add nothing.
    for (const auto& c : cases) {
        float score = 1;
        EXPECT_TRUE(Score(c.text, score)) << c.text;
        EXPECT_EQ(score, c.expected) << c.text;
    }
}

TEST(BackoffScorer, ValueOfTheLongestNgramAndItsOrder) {
    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars,
                            {"甲\t-1\t9\t-0.5", "甲乙\t-0.5\t9\t-0.25", "甲丙\t-3\t9", "甲乙丙\t-0.3\t9\t-0.1",
                             "甲乙丙丁\t-0.2\t9\t-0.7", "甲乙丙丁戊\t-0.05\t9\t-0.9"},
                            NgramBuildMode::Backoff));
    const zel::NgramModel model = files.Load(NgramBuildMode::Backoff);
    const struct {
        const char* text;
        float value;
        int order;
    } cases[] = {
        {"甲乙丙丁戊", Stored(-0.05f), 5}, {"甲乙丙丁乙", Stored(-0.2f), 4},
        {"甲乙丙丁", Stored(-0.2f), 4},    {"甲乙丙乙", Stored(-0.3f), 3},
        {"甲乙丙", Stored(-0.3f), 3},      {"甲乙丁", Stored(-0.75f), 2},
        {"甲丙乙", Stored(-3), 2},  // a pair without a group stays a bigram
        {"甲", Stored(-1.5f), 1},          {"己甲", -12.0f, 1},
    };
    for (const auto& c : cases) {
        float value = 0;
        int order = 0;
        EXPECT_TRUE(zel::GetNgramProbEncode_LM(model, qztest::Gbk(c.text).c_str(), value, order)) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(order, c.order) << c.text;
    }
}

TEST(BackoffScorer, BackoffWeightsUpToAnOrderLimit) {
    ModelFiles files;
    ASSERT_TRUE(files.Build(kChars,
                            {"甲\t-1\t9\t-0.5", "甲乙\t-0.5\t9\t-0.25", "甲乙丙\t-0.3\t9\t-0.1",
                             "甲乙丙丁\t-0.2\t9\t-0.7", "甲乙丙丁戊\t-0.05\t9\t-0.9"},
                            NgramBuildMode::Backoff));
    zel::CHZNGram models;
    float weight = 1;
    // Before HZNGramInit the lookup fails.
    EXPECT_FALSE(models.GetNgramProb_LMB(qztest::Gbk("甲乙").c_str(), weight, 0));
    ASSERT_TRUE(models.HZNGramInit(files.index.c_str(), files.data.c_str(), 2));
    // The weight comes from the longest n-gram of at most four characters within the limit, 0
    // meaning none: the four-gram's -0.7, the trigram's -0.1, 0 at order 2, and -12 at order 1 or
    // for an unknown character.
    const struct {
        const char* text;
        int limit;
        float weight;
    } cases[] = {
        // Five-grams carry no back-off weight: the four-gram's counts.
        {"甲乙丙丁戊", 0, Stored(-0.7f)}, {"甲乙丙丁", 9, Stored(-0.7f)}, {"甲乙丙丁", 3, Stored(-0.1f)},
        {"甲乙丙", 0, Stored(-0.1f)},     {"甲乙丙", 2, 0.0f},             {"甲乙", 0, 0.0f},
        {"甲", 0, -12.0f},                {"甲乙丙", 1, -12.0f},           {"己", 0, -12.0f},
    };
    for (const auto& c : cases) {
        weight = 1;
        EXPECT_TRUE(models.GetNgramProb_LMB(qztest::Gbk(c.text).c_str(), weight, c.limit)) << c.text;
        EXPECT_EQ(weight, c.weight) << c.text << " " << c.limit;
    }
    const zel::NgramModel model = files.Load(NgramBuildMode::Backoff);
    float value = 0;
    int order = 0;
    // A limit answers whether the value there is not 0.
    EXPECT_FALSE(zel::GetNgramProbEncode_LM(model, qztest::Gbk("甲乙丙").c_str(), value, order, true, 2));
    EXPECT_EQ(order, 2);
    // With the flag false and a limit of 1 the call succeeds and gives the unigram with its
    // back-off, -1.5.
    EXPECT_TRUE(zel::GetNgramProbEncode_LM(model, qztest::Gbk("甲乙丙").c_str(), value, order, false, 1));
    EXPECT_EQ(value, Stored(-1.5f));
    EXPECT_EQ(order, 1);
    models.HZNGramExit();
}

TEST(NgramContext, SplitsATextAroundAPosition) {
    const struct {
        const char* text;
        int p;
        const char* left;
        const char* right;
        const char* window;
    } cases[] = {
        {"甲乙丙丁戊己庚", 4, "丁丙乙甲", "戊己庚", "乙丙丁戊己庚"},
        {"甲乙丙丁", 1, "甲", "乙丙丁", "甲乙"},
        {"甲乙丙丁", 3, "丙乙甲", "丁", "丙丁"},
        {"甲乙", 2, "乙甲", "", "乙"},
    };
    // left holds the first p characters in reverse order and right holds the rest of the text.
    for (const auto& c : cases) {
        std::string left, right, window;
        ASSERT_TRUE(zel::CHZNGram::SplitSentence(qztest::Gbk(c.text), c.p, left, right, window)) << c.text;
        EXPECT_EQ(qztest::Utf8(left), c.left) << c.text;
        EXPECT_EQ(qztest::Utf8(right), c.right) << c.text;
        EXPECT_EQ(qztest::Utf8(window), c.window) << c.text << " " << c.p;
    }
    std::string left = "kept", right, window;
    // A position of 0, or one past the length, fails and leaves left as it was.
    EXPECT_FALSE(zel::CHZNGram::SplitSentence(qztest::Gbk("甲乙"), 0, left, right, window));
    EXPECT_FALSE(zel::CHZNGram::SplitSentence(qztest::Gbk("甲乙"), 3, left, right, window));
    EXPECT_EQ(left, "kept");
}
