// The order of a page of every document: that of a stable sort by score,
// larger first, ties and all.
#include "qav/fulltext/search/bm_score_order.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

namespace {

struct Scored {
    float score;
    uint32_t place = 0;  // where it was given
};

std::vector<uint32_t> StableOrder(const std::vector<Scored>& docs) {
    std::vector<uint32_t> places(docs.size());
    std::iota(places.begin(), places.end(), 0u);
    std::stable_sort(places.begin(), places.end(),
                     [&docs](uint32_t a, uint32_t b) { return docs[a].score > docs[b].score; });
    return places;
}

// The places of docs as OrderByScore leaves them.
std::vector<uint32_t> OrderedPlaces(std::vector<Scored> docs) {
    for (size_t i = 0; i < docs.size(); ++i) docs[i].place = static_cast<uint32_t>(i);
    qav::OrderByScore(docs);
    std::vector<uint32_t> places;
    for (const Scored& doc : docs) places.push_back(doc.place);
    return places;
}

std::vector<Scored> Docs(std::initializer_list<float> scores) {
    std::vector<Scored> docs;
    for (const float score : scores) docs.push_back({score, 0});
    return docs;
}

TEST(OrderByScore, IsAStableSortByScore) {
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float huge = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<Scored>> cases = {
        Docs({}),
        Docs({3.5f}),
        Docs({1, 2, 3, 4}),
        Docs({4, 3, 2, 1}),
        Docs({2, 2, 2, 2, 2}),                          // one score: the given order
        Docs({1.5f, 7, 1.5f, 7, 0, 1.5f}),              // ties among others
        Docs({0.0f, -0.0f, 0.0f, -0.0f, tiny, -tiny}),  // the two zeros tie
        Docs({-1, 2, -3, 0, -1, inf, huge, -inf, -huge}),
        Docs({1.0f, std::nextafter(1.0f, 2.0f), 1.0f, std::nextafter(1.0f, 0.0f)}),  // last bits
        Docs({256.0f, 1.0f / 256, 65536.0f, 1.0f, 256.0f}),  // scores differing in every byte
    };
    for (const std::vector<Scored>& docs : cases) EXPECT_EQ(OrderedPlaces(docs), StableOrder(docs));
}

// Hundreds to thousands of documents with few distinct scores, as the scores
// of one or two terms are: every radix pass, a pass skipped, and every tie.
TEST(OrderByScore, OrdersManyDocumentsWithFewScores) {
    std::mt19937 random(7);
    for (const auto& [size, distinct] : {std::pair{300, 1}, {300, 3}, {5000, 40}, {5000, 5000}}) {
        std::uniform_int_distribution<int> pick(0, distinct - 1);
        std::vector<Scored> docs(static_cast<size_t>(size));
        for (Scored& doc : docs) doc.score = 0.37f * static_cast<float>(pick(random)) + 1.5f;
        EXPECT_EQ(OrderedPlaces(docs), StableOrder(docs)) << distinct << " scores";
    }
}

}  // namespace
