// The identifier test of a one-word text against the hits MakeRetInfo makes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qav/index/format/no_word_runs.h"
#include "qav/search/atom/make_ret_info.h"
#include "qav/search/atom/one_word_text.h"
#include "qav/search/atom/segment.h"
#include "qav/search/search_fixture.h"

using searchtest::IdOf;

namespace {

constexpr uint32_t kNoWord = 0xFFFFFFFFu;
constexpr uint32_t kHeader = 512;

class OneWordTextTest : public ::testing::Test {
protected:
    // "x" has one byte; "用来" is one word and also "用" + "来"; "|" is the
    // mark after a sentence's words.
    qav::CWordList words = searchtest::MakeWordList({"我", "上海", "的", "x", "用", "来", "用来", "|"});
    // Past place 32768 + kHeader, so that a hit's start may leave the range
    // of a word index.
    std::vector<std::vector<uint32_t>> corpus{std::vector<uint32_t>(34000, kNoWord)};
    qav::RecordCompareContext ctx;
    qav::NoWordRuns runs;

    void SetUp() override {
        // Every word beside every other, in a fixed order; the last places
        // stay a tail of no word.
        uint32_t state = 7;
        for (size_t i = kHeader; i + 10 < corpus[0].size(); ++i) {
            state = state * 1103515245u + 12345u;
            corpus[0][i] = (state >> 16) % 8;
        }
        ctx = searchtest::MakeContext(corpus, words, qav::kLanguageChinese, 10);
        runs = qav::FindNoWordRuns(corpus[0].data(), static_cast<uint32_t>(corpus[0].size()), ctx.WordCount());
    }

    qav::CAtomSearchQuery Query(qav::UnitType kind, const char* text) const {
        qav::CAtomSearchQuery query;
        query.type = kind;
        query.pattern = qztest::Gbk(text);
        query.queryLength = static_cast<int>(query.pattern.size());
        query.ids = {IdOf(words, text)};
        query.waves = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
        return query;
    }

    static qav::OffsetRecordInfo Record(uint32_t position, int16_t index) {
        qav::OffsetRecordInfo record;
        record.position = position;
        record.wordIndex = index;
        return record;
    }
};

// A record the test takes as a hit is one MakeRetInfo makes, and it takes
// every record whose hit MakeRetInfo makes from the text's own word, with
// the places of no word known or read from the word array.
TEST_F(OneWordTextTest, CertainExactlyWhereTheHitIsMadeFromTheTextsWord) {
    for (bool known : {false, true}) {
        ctx.files[0].noWords = known ? &runs : nullptr;
        for (const char* text : {"的", "上海", "用来", "x"}) {
            for (qav::UnitType kind : {qav::UNIT_HZ_R, qav::UNIT_HZ_L}) {
                const qav::CAtomSearchQuery query = Query(kind, text);
                const qav::OneWordText oneWord(ctx, query);
                const int64_t step = kind == qav::UNIT_HZ_R ? 1 : -1;
                int64_t certain = 0;
                for (uint32_t position = kHeader - 4; position < 3000; ++position) {
                    for (int16_t index : {-3, -1, 0, 1, 2, 5}) {
                        const qav::OffsetRecordInfo record = Record(position, index);
                        const uint32_t sentence = qav::HitSentenceOf(ctx, query, record);
                        qav::CRetInfo hit;
                        const bool made = qav::MakeRetInfo(ctx, query, record, hit);
                        const int64_t at = int64_t{position} + index + step;
                        const bool ownWord = at >= 0 && corpus[0][static_cast<size_t>(at)] == query.ids[0];
                        const bool taken = oneWord.MakesHit(ctx, record, sentence);
                        EXPECT_EQ(made && ownWord, taken) << text << " kind " << kind << " at " << position << "+"
                                                          << index << (known ? " known" : "");
                        certain += taken;
                    }
                }
                EXPECT_GT(certain, 100) << text << " kind " << kind;
            }
        }
    }
}

// A hit whose start leaves the range of a word index is made by neither.
TEST_F(OneWordTextTest, NoHitBeyondTheRangeOfAWordIndex) {
    const qav::CAtomSearchQuery query = Query(qav::UNIT_HZ_R, "的");
    const qav::OneWordText oneWord(ctx, query);
    corpus[0][kHeader] = IdOf(words, "我");
    corpus[0][kHeader + 32768] = query.ids[0];
    const qav::OffsetRecordInfo record = Record(kHeader, 32767);
    qav::CRetInfo hit;
    EXPECT_FALSE(qav::MakeRetInfo(ctx, query, record, hit));
    EXPECT_FALSE(oneWord.MakesHit(ctx, record, kHeader));
}

// Queries whose hits need more than the text's word: the test leaves every
// record to MakeRetInfo.
TEST_F(OneWordTextTest, OtherQueriesAreLeftToTheWholeTest) {
    struct Case {
        const char* what;
        void (*change)(qav::CAtomSearchQuery& query, qav::RecordCompareContext& ctx, const qav::CWordList& words);
    } cases[] = {
        {"dots after the text", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&,
                                   const qav::CWordList&) { q.queryLength += 2; }},
        {"a wave", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&, const qav::CWordList&) {
             q.waves[1].value = 1;
         }},
        {"two words", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&, const qav::CWordList& w) {
             q.pattern = qztest::Gbk("的的");
             q.queryLength = static_cast<int>(q.pattern.size());
             q.ids = {IdOf(w, "的"), IdOf(w, "的")};
         }},
        {"no word", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&,
                       const qav::CWordList&) { q.ids = {qav::kNotAWord}; }},
        {"another word's identifier", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&,
                                         const qav::CWordList& w) { q.ids = {IdOf(w, "上海")}; }},
        {"the end mark", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&, const qav::CWordList& w) {
             q.pattern = "|";
             q.queryLength = 1;
             q.ids = {IdOf(w, "|")};
         }},
        {"a tag's kind", [](qav::CAtomSearchQuery& q, qav::RecordCompareContext&,
                            const qav::CWordList&) { q.type = qav::UNIT_POS_R; }},
        {"an English corpus", [](qav::CAtomSearchQuery&, qav::RecordCompareContext& c,
                                 const qav::CWordList&) { c.language = qav::kLanguageEnglish; }},
    };
    for (const Case& c : cases) {
        qav::CAtomSearchQuery query = Query(qav::UNIT_HZ_R, "的");
        qav::RecordCompareContext changed = ctx;
        c.change(query, changed, words);
        for (uint32_t id : query.ids)
            if (id != qav::kNotAWord) corpus[0][kHeader + 1] = id;
        EXPECT_FALSE(qav::OneWordText(changed, query).MakesHit(changed, Record(kHeader, 0), kHeader)) << c.what;
    }
}

}  // namespace
