/*
 * Tests CrfFeatureIndex. Reset gives each template its column count, Add files values under ids,
 * and Finish must run before lookups. A value is found either by its columns' packed token ids
 * (Find) or by its '/'-joined text (FindText). The Lookup helper takes the token path when the
 * template allows it and every column is a token, and checks that it agrees with the text path.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/models/crf_features.h"

namespace zel {
namespace {

using qztest::Gbk;

// Finds a feature as the segmenter does: by the token ids of its columns,
// or by their joined text when a column is not one token.
int Lookup(const CrfFeatureIndex& index, size_t t, const std::vector<std::string>& texts) {
    std::vector<int> tokens;
    std::string joined;
    // Byte-packing can be off for a template, as for the wide one below. Any column that is not a
    // token also forces the text path.
    bool byTokens = index.ByTokens(t);
    for (size_t k = 0; k < texts.size(); ++k) {
        tokens.push_back(index.TokenOf(texts[k]));
        byTokens = byTokens && tokens.back() != CrfFeatureIndex::kNotToken;
        joined += (k > 0 ? "/" : "") + texts[k];
    }
    const int byText = index.FindText(t, joined);
    const int found = byTokens ? index.Find(t, tokens.data()) : byText;
    // Both paths must return the same id, including -1 for a miss.
    EXPECT_EQ(found, byText) << joined;
    return found;
}

TEST(CrfFeatureIndex, FindsEveryValueAsATableOfTextsWould) {
    const std::string zhong = Gbk("中"), lone = "\x81";
    CrfFeatureIndex index;
    // Three templates are set up, reading one, two and three columns.
    index.Reset({1, 2, 3});
    const struct {
        size_t t;
        std::string value;
        int id;
    } added[] = {
        {0, "A", 0}, {0, zhong, 4}, {0, "_B-1", 8}, {0, "/", 12}, {0, lone, 16}, {0, "AB", 20},
        {1, "A/" + zhong, 24}, {1, "_B-1/A", 28}, {1, "//A", 32}, {1, zhong + "/_B+12", 36}, {1, "A", 40},
        {1, "A/" + zhong, 44},  // filed again: the later id holds
        {2, "A/B/C", 48},
    };
    for (const auto& feature : added) index.Add(feature.t, feature.value, feature.id);
    index.Finish();

    const struct {
        size_t t;
        std::vector<std::string> columns;
        int id;
    } cases[] = {
        {0, {"A"}, 0},          {0, {zhong}, 4},         {0, {"_B-1"}, 8},       {0, {"/"}, 12},
        {0, {lone}, 16},        {0, {"AB"}, 20},         {0, {"Z"}, -1},         {0, {"_B-2"}, -1},
        {1, {"A", zhong}, 44},  {1, {"_B-1", "A"}, 28},  {1, {"/", "A"}, 32},    {1, {zhong, "_B+12"}, 36},
        {1, {zhong, "A"}, -1},  {1, {"A", "Z"}, -1},     {1, {lone, "A"}, -1},   {2, {"A", "B", "C"}, 48},
        {2, {"A", "B", "D"}, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(Lookup(index, c.t, c.columns), c.id) << c.t << " " << c.columns[0];
    // Template 1 also holds the one-column value "A", which only a text lookup can reach.
    EXPECT_EQ(index.FindText(1, "A"), 40);
    // A template index past those given to Reset finds nothing.
    EXPECT_EQ(index.FindText(7, "A"), -1);
}

// Values of more columns than token ids can be packed for are kept by text.
TEST(CrfFeatureIndex, WideTemplatesAreFoundByText) {
    std::string value = "A";
    // This builds a value of forty columns: A, then B and C in turn.
    for (int k = 1; k < 40; ++k) value += k % 2 ? "/B" : "/C";
    CrfFeatureIndex index;
    index.Reset({40});
    index.Add(0, value, 7);
    index.Finish();
    EXPECT_FALSE(index.ByTokens(0));
    EXPECT_EQ(index.FindText(0, value), 7);
    EXPECT_EQ(index.FindText(0, value + "/B"), -1);
}

}  // namespace
}  // namespace zel
