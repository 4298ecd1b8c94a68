// The places of a tag search's records, and the joins that test them instead
// of walking the records.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "merge_fixture.h"
#include "qav/search/merge/join_relation.h"
#include "qav/search/merge/merge_run.h"
#include "qav/search/merge/tag_places.h"

using namespace mergetest;

namespace {

// Two tag records per sentence, at words (i % 7) and (i % 7 + 3) of sentence
// i: enough records for the places to be taken, and more than a probe side
// has, so that the tags are the list side.
std::vector<Rec> TwoTagsASentence() {
    std::vector<Rec> records;
    for (int i = 0; i < 12000; ++i)
        for (int word : {i % 7, i % 7 + 3})
            records.push_back({Sentence(i), static_cast<int16_t>(word), static_cast<uint8_t>(i % 2)});
    return records;
}

// Makes a probe search one for the text, whose only word has the identifier id.
void AskForText(AtomResult& probe, const std::string& text, uint32_t id) {
    probe.result.m_Query.pattern = text;
    probe.result.m_Query.queryLength = static_cast<int>(text.size());
    probe.result.m_Query.ids = {id};
}

TEST(TagPlaces, ARecordIsFoundOnlyFromItsOwnSentence) {
    MergeCorpus data;
    // Sentences are ten words long; the record of sentence 1 anchors at the
    // place that lies ten words after sentence 0's position.
    AtomResult tags({{Sentence(0), 3}, {Sentence(1), 0}, {Sentence(2), 9, 1}}, qav::UNIT_POS_L);
    qav::TagPlaces places;
    bool cut = true;
    ASSERT_TRUE(places.Fill(tags.result, data.ctx, cut));
    EXPECT_FALSE(cut);
    EXPECT_TRUE(places.Has(0, Sentence(0), 3));
    EXPECT_FALSE(places.Has(0, Sentence(0), 2));
    EXPECT_FALSE(places.Has(0, Sentence(0), 10));  // sentence 1's record
    EXPECT_TRUE(places.Has(0, Sentence(1), 0));
    EXPECT_FALSE(places.Has(0, Sentence(1), -1));
    EXPECT_FALSE(places.Has(0, Sentence(2), 9));  // that record is of file 1
    EXPECT_TRUE(places.Has(1, Sentence(2), 9));
    EXPECT_FALSE(places.Has(2, Sentence(2), 9));  // no such file
}

TEST(TagPlaces, SearchesWhoseRecordsAPlaceCannotNameAreRefused) {
    MergeCorpus data;
    // A record of the previous sentence's last word, and two records at one place.
    AtomResult before({{Sentence(0), 3}, {Sentence(1), -1}}, qav::UNIT_POS_R);
    AtomResult twice({{Sentence(0), 5}, {Sentence(0) + 2, 3}}, qav::UNIT_POS_L);
    for (const AtomResult* atom : {&before, &twice}) {
        qav::TagPlaces places;
        bool cut = false;
        EXPECT_FALSE(places.Fill(atom->result, data.ctx, cut));
        EXPECT_FALSE(qav::TagPlacesOf(atom->result, data.ctx, 7, cut));
    }
}

TEST(TagPlaces, PlacesAreKeptPerIndexAndSearch) {
    MergeCorpus data;
    AtomResult tags({{Sentence(0), 3}, {Sentence(1), 0}}, qav::UNIT_POS_L);
    AtomResult other({{Sentence(0), 3}}, qav::UNIT_POS_L);
    tags.result.m_Query.unit = other.result.m_Query.unit = "n|";
    bool cut = false;
    const auto kept = qav::TagPlacesOf(tags.result, data.ctx, 11, cut);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept, qav::TagPlacesOf(tags.result, data.ctx, 11, cut));
    // Other segments, another index, no index, a search filled by hand.
    EXPECT_NE(kept, qav::TagPlacesOf(other.result, data.ctx, 11, cut));
    EXPECT_NE(kept, qav::TagPlacesOf(tags.result, data.ctx, 12, cut));
    EXPECT_NE(kept, qav::TagPlacesOf(tags.result, data.ctx, 0, cut));
    // Dropped with the index.
    const auto again = qav::TagPlacesOf(tags.result, data.ctx, 12, cut);
    EXPECT_EQ(again, qav::TagPlacesOf(tags.result, data.ctx, 12, cut));
    qav::DropKeptTagPlaces();
    EXPECT_NE(again, qav::TagPlacesOf(tags.result, data.ctx, 12, cut));
    tags.result.m_Query.unit.clear();
    EXPECT_NE(kept, qav::TagPlacesOf(tags.result, data.ctx, 12, cut));
}

// A join with a large tag search pairs exactly as the walk of its records:
// the walk is what the same join does when the search is marked incomplete.
TEST(TagPlaces, JoinsAtTagPlacesPairAsTheWalkDoes) {
    MergeCorpus data;
    FakeEnv env{data.ctx};
    qav::CForMerge area;
    ASSERT_TRUE(area.ForMergeInit(8, 64, nullptr));
    AtomResult tags(TwoTagsASentence(), qav::UNIT_POS_L);
    env.excluded.insert({0, Sentence(14)});
    // Probe sides paired as one list of hits, and large enough to be made
    // and paired in shares.
    for (int probeSentences : {3000, 10000}) {
        // Probe hits before, on and after the tag words, among them sentences'
        // last words, whose next place is the next sentence's first word.
        std::vector<Rec> probeRecords;
        for (int i = 0; i < probeSentences; ++i) {
            probeRecords.push_back({Sentence(i), static_cast<int16_t>(i % 10), static_cast<uint8_t>(i % 2)});
            probeRecords.push_back({Sentence(i), 9, static_cast<uint8_t>(i % 2)});
        }
        AtomResult probe(probeRecords);
        size_t pairs = 0;
        for (const char* relation : {"Link", "SameLeft", "SameRight", "ShareTag", "ShareQuery", "SameBoundary"}) {
            for (int wave : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << relation << " wave " << wave);
                tags.result.m_Query.waves[0].value = static_cast<uint32_t>(wave);
                for (bool tagsLeft : {true, false}) {
                    const auto [joined, walked] =
                        JoinWithAndWithoutShortcuts(area, env, tags, qav::MergeSide::Atom(probe.result), tagsLeft,
                                                    qav::JoinRelationCode(relation));
                    EXPECT_EQ(joined, walked) << (tagsLeft ? "tags left" : "tags right");
                    pairs += joined.size();
                }
            }
        }
        EXPECT_GT(pairs, static_cast<size_t>(probeSentences));
    }
    EXPECT_FALSE(env.approximate);
}

// A large probe search whose hits are made from the corpus (a text, not a
// tag), its records in no order of their places, as a word's lie by the text
// after it, and more pairs than the output holds: the join at the tag's
// places keeps the walk's first pairs, in the walk's order.
TEST(TagPlaces, ATextProbeInNoOrderOfPlacesKeepsTheWalksFirstPairs) {
    MergeCorpus data;
    FakeEnv env{data.ctx};
    qav::CForMerge area;
    ASSERT_TRUE(area.ForMergeInit(8, 64, nullptr));
    constexpr int kSentences = 19000;
    std::vector<Rec> tagRecords, probeRecords;
    for (uint8_t file = 0; file < 2; ++file) {
        for (int i = 0; i < kSentences; ++i) {
            for (int word : {0, 1, 2, 4, 5, 6, 8, 9})
                tagRecords.push_back({Sentence(i), static_cast<int16_t>(word), file});
            for (int word = 0; word < 7; ++word)
                probeRecords.push_back({Sentence(i), static_cast<int16_t>((word * 3 + i) % 10), file});
        }
    }
    std::shuffle(probeRecords.begin(), probeRecords.end(), std::mt19937(5));
    AtomResult tags(tagRecords, qav::UNIT_POS_L);
    AtomResult probe(probeRecords, qav::UNIT_HZ_R);
    env.excluded.insert({1, Sentence(77)});
    for (const char* relation : {"Link", "ShareTag", "SameBoundary"}) {
        for (bool tagsLeft : {true, false}) {
            SCOPED_TRACE(::testing::Message() << relation << (tagsLeft ? " tags left" : " tags right"));
            const auto [joined, walked] = JoinWithAndWithoutShortcuts(
                area, env, tags, qav::MergeSide::Atom(probe.result), tagsLeft, qav::JoinRelationCode(relation));
            EXPECT_EQ(joined, walked);
            // More pairs than the output holds: the first ones are kept.
            EXPECT_EQ(100000u, joined.size());
        }
    }
    EXPECT_FALSE(env.approximate);
}

// Probe searches whose records give their hits' start but not their length
// (a text after its anchor, a constituent) are tested at the partner's place
// before their words are read, where the relation places the partner by the
// start: a start worked out unlike the hit's own (a wave, a kind) would lose
// pairs the walk finds.
TEST(TagPlaces, ProbesPlacedByTheirStartPairAsTheWalkDoes) {
    MergeCorpus data;
    // Word k of sentence i is 我, 上海 or 的 by (i + k) % 3, so that a
    // text's records make hits at some anchors and none at others.
    for (auto& file : data.corpus)
        for (uint32_t place = kSentence; place < kWords; ++place)
            file[place] = ((place - kSentence) / 10 + (place - kSentence) % 10) % 3;
    data.ctx = searchtest::MakeContext(data.corpus, data.words, qav::kLanguageChinese, 10);
    FakeEnv env{data.ctx};
    qav::CForMerge area;
    ASSERT_TRUE(area.ForMergeInit(8, 64, nullptr));
    AtomResult tags(TwoTagsASentence(), qav::UNIT_POS_L);
    env.excluded.insert({0, Sentence(14)});
    // Enough records to be paired in shares, fewer than the tags', in no
    // order of their places; a constituent's span reaches one to three words.
    std::vector<Rec> probeRecords;
    for (int i = 0; i < 10000; ++i)
        for (int word : {i % 5, i % 5 + 4})
            probeRecords.push_back({Sentence(i), static_cast<int16_t>(word), static_cast<uint8_t>(i % 2), 0,
                                    static_cast<uint8_t>(i % 3)});
    std::shuffle(probeRecords.begin(), probeRecords.end(), std::mt19937(3));
    const std::string text = qztest::Gbk("的");
    const struct {
        qav::UnitType kind;
        bool withText;
    } probes[] = {{qav::UNIT_HZ_R, true}, {qav::UNIT_POS_R, true}, {qav::UNIT_ML, false}, {qav::UNIT_HZ_L, true}};
    for (const auto& kind : probes) {
        AtomResult probe(probeRecords, kind.kind, 9);
        if (kind.withText) AskForText(probe, text, 2);
        size_t pairs = 0;
        for (const char* relation : {"Link", "SameLeft", "SameRight", "ShareTag", "ShareQuery", "SameBoundary"}) {
            for (uint32_t wave : {0u, 1u}) {
                probe.result.m_Query.waves[0].value = wave;
                for (bool tagsLeft : {true, false}) {
                    SCOPED_TRACE(::testing::Message() << "kind " << kind.kind << " " << relation << " wave " << wave
                                                      << (tagsLeft ? " tags left" : " tags right"));
                    const auto [joined, walked] =
                        JoinWithAndWithoutShortcuts(area, env, tags, qav::MergeSide::Atom(probe.result), tagsLeft,
                                                    qav::JoinRelationCode(relation));
                    EXPECT_EQ(joined, walked);
                    pairs += joined.size();
                }
            }
        }
        EXPECT_GT(pairs, 1000u) << "kind " << kind.kind;
    }
    EXPECT_FALSE(env.approximate);
}

// A text whose hits are one word long pairs by its records' places before
// its words are read, also where the partner lies after the hit's end; a word
// list holding a beginning of the text (an empty word, the text's first
// byte) makes hits of two words, whose pairs the test at the one-word place
// would pass by.
TEST(TagPlaces, TextsTheWordListMaySpellInTwoWordsPairAsTheWalkDoes) {
    const std::string text = qztest::Gbk("的");
    const struct {
        const char* name;
        std::vector<std::string> beginnings;  // words before the text's own that spell it with it, or alone
    } cases[] = {
        {"one word", {}},
        {"an empty word", {""}},
        {"the text's bytes", {text.substr(0, 1), text.substr(1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MergeCorpus data;
        // Words 3 on are the beginnings; the corpus runs 我, the beginnings,
        // 的, 上海 over and over, shifted by one word per sentence.
        std::vector<uint32_t> cycle = {0};
        for (size_t k = 0; k < c.beginnings.size(); ++k) {
            qav::CWord word;
            word.text = c.beginnings[k];
            word.id = static_cast<int32_t>(3 + k);
            word.type = 7;
            data.words.words_by_id.push_back(word);
            data.words.words.push_back(word);
            cycle.push_back(static_cast<uint32_t>(3 + k));
        }
        std::sort(data.words.words.begin(), data.words.words.end(),
                  [](const qav::CWord& a, const qav::CWord& b) { return a.text < b.text; });
        cycle.push_back(2);
        cycle.push_back(1);
        for (auto& file : data.corpus)
            for (uint32_t place = kSentence; place < kWords; ++place)
                file[place] = cycle[((place - kSentence) / 10 + (place - kSentence) % 10) % cycle.size()];
        data.ctx = searchtest::MakeContext(data.corpus, data.words, qav::kLanguageChinese, 10);
        FakeEnv env{data.ctx};
        qav::CForMerge area;
        ASSERT_TRUE(area.ForMergeInit(8, 64, nullptr));
        AtomResult tags(TwoTagsASentence(), qav::UNIT_POS_L);
        std::vector<Rec> probeRecords;
        for (int i = 0; i < 10000; ++i)
            for (int word : {i % 5, i % 5 + 4})
                probeRecords.push_back({Sentence(i), static_cast<int16_t>(word), static_cast<uint8_t>(i % 2)});
        AtomResult probe(probeRecords, qav::UNIT_HZ_R);
        AskForText(probe, text, 2);
        for (const char* relation : {"Link", "SameRight", "ShareTag"}) {
            for (bool tagsLeft : {true, false}) {
                SCOPED_TRACE(::testing::Message() << relation << (tagsLeft ? " tags left" : " tags right"));
                const auto [joined, walked] = JoinWithAndWithoutShortcuts(
                    area, env, tags, qav::MergeSide::Atom(probe.result), tagsLeft, qav::JoinRelationCode(relation));
                EXPECT_EQ(joined, walked);
                EXPECT_FALSE(joined.empty());
            }
        }
        // Text, then the tag right after it: the pairs of two-word hits
        // reach three words.
        const auto [linked, walkedLinks] = JoinWithAndWithoutShortcuts(
            area, env, tags, qav::MergeSide::Atom(probe.result), false, qav::JoinRelationCode("Link"));
        const bool threeWords = std::any_of(linked.begin(), linked.end(),
                                            [](const HitTuple& hit) { return std::get<3>(hit) == 3; });
        EXPECT_EQ(!c.beginnings.empty(), threeWords);
        EXPECT_FALSE(env.approximate);
    }
}

}  // namespace
