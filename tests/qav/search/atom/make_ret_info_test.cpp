// Hits made from offset records: the span rule of each query kind, the wave
// extension and the bracket bytes.
#include <gtest/gtest.h>

#include <vector>

#include "qav/search/atom/make_ret_info.h"
#include "qav/search/search_fixture.h"

using searchtest::IdOf;

namespace {

class MakeRetInfoTest : public ::testing::Test {
protected:
    // Words of 2 ("我", "的", "用", "来") and 4 ("上海", "用来") bytes; "x" of 1.
    qav::CWordList words = searchtest::MakeWordList({"我", "上海", "的", "x", "用", "来", "用来"});
    std::vector<std::vector<uint32_t>> corpus{std::vector<uint32_t>(700, 0u)};
    qav::RecordCompareContext ctx;
    qav::CAtomSearchQuery query;

    void SetUp() override {
        for (uint32_t i = 0; i < 512; ++i) corpus[0][i] = 0xFFFFFFFFu;
        ctx = searchtest::MakeContext(corpus, words, qav::kLanguageChinese, 10);
        query.waves = {{0, 0}, {0, 1}, {0, 2}, {0, 3}};
    }
    // The words of sentence 600 at index 0.. from the given texts.
    void Place(const std::vector<const char*>& texts, int from = 0) {
        for (size_t i = 0; i < texts.size(); ++i) corpus[0][600 + from + i] = IdOf(words, texts[i]);
    }
    // Words ("我") up to place count, for hits that run far.
    void Lengthen(size_t count) {
        corpus[0].resize(count, 0u);
        ctx = searchtest::MakeContext(corpus, words, qav::kLanguageChinese, 10);
    }
    bool Make(int16_t index, qav::CRetInfo& hit, uint8_t span = 0, uint32_t position = 600) {
        qav::OffsetRecordInfo record;
        record.position = position;
        record.wordIndex = index;
        record.span = span;
        record.clause = 7;
        return qav::MakeRetInfo(ctx, query, record, hit);
    }
};

TEST_F(MakeRetInfoTest, LeftCoveringTakesWordsUntilThePatternLength) {
    query.type = qav::UNIT_POS_L;
    query.queryLength = 4;
    query.ids = {1};
    qav::CRetInfo hit;
    Place({"我", "我", "的"});  // two 2-byte words before the anchor at 2
    ASSERT_TRUE(Make(2, hit));
    EXPECT_EQ(0, hit.start);
    EXPECT_EQ(3, hit.length);
    EXPECT_EQ(600u, hit.position);
    EXPECT_EQ(7, hit.clause);

    Place({"上海", "我", "的"});  // 2 + 4 bytes overshoot the pattern
    EXPECT_FALSE(Make(2, hit));
}

TEST_F(MakeRetInfoTest, SpansOfEachKind) {
    struct Case {
        qav::UnitType kind;
        int queryLength, ids;
        int16_t index;
        uint8_t span;
        bool made;
        int start, length;
    } cases[] = {
        {qav::UNIT_POS_R, 4, 1, 2, 0, true, 2, 3},   // two words after the anchor
        {qav::UNIT_POS_R, 0, 0, 2, 0, true, 2, 1},   // empty pattern: the anchor alone
        {qav::UNIT_ML, 4, 1, 1, 3, true, 1, 4},      // the constituent 1..4
        {qav::UNIT_ML, 4, 1, 1, 255, false, 0, 0},   // its end was not found
        {qav::UNIT_ML, 4, 2, 1, 0, false, 0, 0},     // span shorter than the identifiers
        {qav::UNIT_MR, 4, 1, 1, 3, true, 3, 2},      // pattern words ending at 4
        {qav::UNIT_HZ_L, 4, 1, 3, 0, true, 1, 2},
        {qav::UNIT_HZ_L, 0, 0, 3, 0, true, 2, 1},
        {qav::UNIT_HZ_R, 4, 1, 3, 0, true, 4, 2},
        {qav::UNIT_HZ_R, 0, 0, 3, 0, true, 4, 1},
        {qav::UNIT_NONE, 4, 1, 3, 0, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " span " << int(c.span));
        query.type = c.kind;
        query.queryLength = c.queryLength;
        query.ids.assign(static_cast<size_t>(c.ids), 0u);
        qav::CRetInfo hit;
        ASSERT_EQ(c.made, Make(c.index, hit, c.span));
        if (!c.made) continue;
        EXPECT_EQ(c.start, hit.start);
        EXPECT_EQ(c.length, hit.length);
    }
}

TEST_F(MakeRetInfoTest, NoHitWhereTheSentenceOrACoveredWordIsNoWord) {
    query.type = qav::UNIT_POS_L;
    query.queryLength = 4;
    qav::CRetInfo hit;
    EXPECT_FALSE(Make(0, hit, 0, 510));  // sentence position in the header
    EXPECT_FALSE(Make(0, hit, 0, 700));  // past the file
    EXPECT_FALSE(Make(0, hit, 0, 512));  // covering runs into the header
}

TEST_F(MakeRetInfoTest, KnownPlacesOfNoWordAnswerAsTheWordArrayDoes) {
    query.type = qav::UNIT_POS_R;
    Place({"我", "的"});
    corpus[0][650] = 0xFFFFFFFFu;
    const qav::NoWordRuns runs = qav::FindNoWordRuns(corpus[0].data(), static_cast<uint32_t>(corpus[0].size()),
                                                     ctx.WordCount());
    qav::RecordCompareContext known = ctx;
    known.files[0].noWords = &runs;
    for (int64_t place : {-1, 0, 511, 512, 600, 649, 650, 651, 699, 700, 701}) {
        EXPECT_EQ(qav::IsWordAt(known, 0, place), qav::IsWordAt(ctx, 0, place)) << place;
        EXPECT_EQ(qav::IsWordAt(known, 0, place), place >= 512 && place < 700 && place != 650) << place;
    }
    EXPECT_FALSE(qav::IsWordAt(known, 1, 600));  // no such data file

    ctx = known;
    qav::CRetInfo hit;
    EXPECT_TRUE(Make(0, hit, 0, 600));
    EXPECT_FALSE(Make(0, hit, 0, 650));
    EXPECT_FALSE(Make(0, hit, 0, 510));
}

// A tag without text makes its anchor the hit: an anchor on a place of no
// word, before the file or past it makes none, whether the places of no
// word are known or the word array is asked.
TEST_F(MakeRetInfoTest, ATagWithoutTextNeedsAWordAtItsAnchor) {
    Place({"我", "的"});
    corpus[0][650] = 0xFFFFFFFFu;
    const qav::NoWordRuns runs = qav::FindNoWordRuns(corpus[0].data(), static_cast<uint32_t>(corpus[0].size()),
                                                     ctx.WordCount());
    qav::RecordCompareContext unknown = ctx;
    qav::RecordCompareContext known = ctx;
    known.files[0].noWords = &runs;
    struct Case {
        uint32_t position;
        int16_t index;
        bool made;
    } cases[] = {
        {600, 1, true}, {600, 50, false}, {600, 51, true}, {600, 99, true}, {600, 100, false},
        {512, 0, true}, {512, -1, false}, {513, -1, true},
    };
    for (qav::UnitType kind : {qav::UNIT_POS_L, qav::UNIT_POS_R}) {
        query.type = kind;
        for (const qav::RecordCompareContext* words : {&unknown, &known}) {
            ctx = *words;
            for (const Case& c : cases) {
                SCOPED_TRACE(::testing::Message() << "kind " << kind << " known " << (words == &known) << " at "
                                                  << c.position << "+" << c.index);
                qav::CRetInfo hit;
                ASSERT_EQ(c.made, Make(c.index, hit, 0, c.position));
                if (c.made) {
                    EXPECT_EQ(c.index, hit.start);
                    EXPECT_EQ(1, hit.length);
                }
            }
        }
    }
}

// A record may come from a comparison that did not read every byte of its
// words (a left context's), or from a unit whose records are out of order:
// the covered words are held to the text whichever way the walk runs.
TEST_F(MakeRetInfoTest, CoveredWordsSpellTheTextWhicheverWayTheWalkRuns) {
    struct Case {
        std::vector<const char*> words;  // the text's side of the anchor, in reading order
        const char* text;
        int dots;  // after the text walking right, before it walking left
        bool made;
    };
    const Case rightward[] = {
        {{"用", "来"}, "用来", 0, true},
        {{"上海"}, "用来", 0, false},           // as many bytes of other text
        {{"用", "的"}, "用来", 0, false},       // parts at the second word
        {{"x", "x", "来"}, "用来", 0, false},
        {{"x", "来"}, "x来", 0, true},          // a one-byte word in the text
        {{"x", "用"}, "x来", 0, false},
        {{"用来"}, "用", 1, true},              // a word running on into the dots
        {{"的", "x", "x"}, "用", 1, false},
        {{"用", "x", "x"}, "用", 1, true},
    };
    const Case leftward[] = {
        {{"用", "来"}, "用来", 0, true},
        {{"上海"}, "用来", 0, false},
        {{"的", "来"}, "用来", 0, false},
        {{"用", "x", "x", "来"}, "用来", 0, false},  // its reversed words hold 来用 all the same
        {{"x", "来"}, "x来", 0, true},
        {{"x", "用"}, "x来", 0, false},
        {{"用来"}, "来", 1, true},
        {{"上海"}, "来", 1, false},
        {{"x", "x", "来"}, "来", 1, true},
    };
    query.ids = {0};
    auto setQuery = [&](const Case& c, qav::UnitType kind) {
        query.type = kind;
        query.pattern = qztest::Gbk(c.text);
        query.queryLength = static_cast<int>(query.pattern.size()) + 2 * c.dots;
    };
    qav::CRetInfo hit;
    for (const Case& c : rightward) {
        std::vector<const char*> placed{"我"};  // the anchor
        placed.insert(placed.end(), c.words.begin(), c.words.end());
        Place(placed);
        for (qav::UnitType kind : {qav::UNIT_POS_R, qav::UNIT_HZ_R}) {
            setQuery(c, kind);
            EXPECT_EQ(c.made, Make(0, hit)) << "kind " << kind << " " << c.text << " words " << c.words.size();
        }
    }
    for (const Case& c : leftward) {
        std::vector<const char*> placed = c.words;
        placed.push_back("我");  // the anchor
        Place(placed);
        const auto anchor = static_cast<int16_t>(c.words.size());
        for (qav::UnitType kind : {qav::UNIT_POS_L, qav::UNIT_HZ_L}) {
            setQuery(c, kind);
            EXPECT_EQ(c.made, Make(anchor, hit)) << "kind " << kind << " " << c.text << " words " << c.words.size();
        }
        // A constituent's kinds walk left from its last word; their text has no dots.
        if (c.dots > 0) continue;
        for (qav::UnitType kind : {qav::UNIT_ML, qav::UNIT_MR}) {
            setQuery(c, kind);
            const auto span = static_cast<uint8_t>(c.words.size() - 1);
            EXPECT_EQ(c.made, Make(0, hit, span)) << "kind " << kind << " " << c.text << " words " << c.words.size();
        }
    }
}

TEST_F(MakeRetInfoTest, WavesWidenOneLeftTwoRight) {
    query.type = qav::UNIT_POS_R;
    query.queryLength = 2;
    query.waves = {{1, 0}, {2, 1}, {0, 2}, {0, 3}};
    qav::CRetInfo hit;
    ASSERT_TRUE(Make(5, hit));
    EXPECT_EQ(4, hit.start);
    EXPECT_EQ(2 + 1 + 2, hit.length);
}

TEST_F(MakeRetInfoTest, NoWaveReachesPastTheFile) {
    // Words at 512 to 699: the header before them, the end of the file after.
    query.type = qav::UNIT_POS_R;
    query.queryLength = 0;
    struct Case {
        uint32_t position;
        int16_t index;
        uint32_t before, after;
        bool made;
    } cases[] = {
        {512, 0, 0, 1, true}, {512, 0, 1, 0, false}, {512, 1, 1, 0, true}, {512, 1, 2, 0, false},
        {690, 9, 1, 0, true}, {690, 9, 0, 1, false}, {690, 8, 0, 1, true}, {690, 8, 0, 2, false},
    };
    for (const Case& c : cases) {
        query.waves = {{c.before, 0}, {c.after, 1}, {0, 2}, {0, 3}};
        qav::CRetInfo hit;
        EXPECT_EQ(c.made, Make(c.index, hit, 0, c.position))
            << c.position << "+" << c.index << " waves " << c.before << "," << c.after;
    }
}

// The record's clause byte counts the separators before its anchor word; the
// hit's clause is its first word's. Sentence 600: 我 x 的 我 with x a
// separator, the record's byte as a segmented line's build writes it.
TEST_F(MakeRetInfoTest, TheHitIsInTheClauseOfItsFirstWord) {
    Place({"我", "x", "的", "我"});
    ctx.clauseEndIds = {IdOf(words, "x")};
    query.ids = {0};
    struct Case {
        qav::UnitType kind;
        const char* text;
        int dots;
        int16_t index;
        uint8_t recordClause;
        int start, clause;
    } cases[] = {
        {qav::UNIT_POS_L, "x", 0, 2, 1, 1, 0},    // x<TAG>: written at 的, begins at x
        {qav::UNIT_POS_L, "我x", 0, 2, 1, 0, 0},
        {qav::UNIT_HZ_L, "x的", 0, 3, 1, 1, 0},   // ..x的 before 我: written at 我
        {qav::UNIT_HZ_L, "x的", 1, 3, 1, 0, 0},
        {qav::UNIT_HZ_L, "的", 0, 3, 1, 2, 1},
        {qav::UNIT_POS_R, "的", 0, 1, 1, 1, 0},   // <TAG>的 tagging x: x ends clause 0
        {qav::UNIT_POS_R, "x", 0, 0, 0, 0, 0},
        {qav::UNIT_HZ_R, "的", 0, 1, 1, 2, 1},    // 的 after x
        {qav::UNIT_HZ_R, "的", 0, 1, 0, 2, 1},    // ... as a tree line's build writes it
        {qav::UNIT_HZ_R, "x", 0, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " " << c.text << " at " << c.index);
        query.type = c.kind;
        query.pattern = qztest::Gbk(c.text);
        query.queryLength = static_cast<int>(query.pattern.size()) + 2 * c.dots;
        qav::OffsetRecordInfo record;
        record.position = 600;
        record.wordIndex = c.index;
        record.clause = c.recordClause;
        qav::CRetInfo hit;
        ASSERT_TRUE(qav::MakeRetInfo(ctx, query, record, hit));
        EXPECT_EQ(c.start, hit.start);
        EXPECT_EQ(c.clause, hit.clause);
    }
}

TEST_F(MakeRetInfoTest, WavedLengthIsClampedNotWrapped) {
    query.type = qav::UNIT_ML;
    query.queryLength = 0;
    query.waves = {{3, 0}, {3, 1}, {0, 2}, {0, 3}};
    Lengthen(900);
    qav::CRetInfo hit;
    ASSERT_TRUE(Make(1, hit, 254));
    EXPECT_EQ(255, hit.length);
}

TEST_F(MakeRetInfoTest, BracketBytesFromTheMarks) {
    query.type = qav::UNIT_ML;
    query.queryLength = 2;
    query.ids = {0};
    query.waves = {{1, 0}, {1, 1}, {1, 2}, {1, 3}};
    query.brackets = {{1, 0}, {1, 1}, {2, 2}, {0, 3}};
    qav::CRetInfo hit;
    ASSERT_TRUE(Make(2, hit, 4));
    ASSERT_EQ(7, hit.length);  // span 5 plus one wave word each side
    EXPECT_EQ(1, hit.bracket[0]);
    EXPECT_EQ(7 - 1, hit.bracket[1]);
    EXPECT_EQ(1 + 2, hit.bracket[2]);       // a = w1
    EXPECT_EQ(7 - (1 + 1 + 1), hit.bracket[3]);  // b = length - (n + w4 + w2)
    EXPECT_EQ(qav::kNoBracket, hit.bracket[4]);

    query.brackets.assign(7, {0, 0});  // more than six marks: none at all
    ASSERT_TRUE(Make(2, hit, 4));
    for (uint8_t mark : hit.bracket) EXPECT_EQ(qav::kNoBracket, mark);
}

TEST_F(MakeRetInfoTest, EnglishAllowsOneByteForTheLastBlank) {
    ctx.language = qav::kLanguageEnglish;
    query.type = qav::UNIT_POS_R;
    query.queryLength = 3;  // "x x"
    Place({"x", "x", "x", "x"});
    qav::CRetInfo hit;
    ASSERT_TRUE(Make(0, hit));  // 2 + 2 bytes: within pattern + 1
    EXPECT_EQ(3, hit.length);
    query.queryLength = 2;
    Place({"x", "上海"});  // 4 + 1 bytes overshoot the pattern and its blank
    EXPECT_FALSE(Make(0, hit));
}

// The shape a record gives alone is the one of every hit made of it: a join
// tests its meeting place before it makes the hit.
TEST_F(MakeRetInfoTest, TagsWithoutTextGiveTheShapeOfTheirHitsFromTheRecord) {
    // Room for 200 words before the sentence and 100 after it.
    Lengthen(1000);
    Place({"我", "的", "上海"}, 200);
    struct Case {
        qav::UnitType kind;
        int queryLength;
        uint32_t before, after;  // waves
        int16_t index;
    } cases[] = {
        {qav::UNIT_POS_L, 0, 0, 0, 1},   {qav::UNIT_POS_R, 0, 0, 0, 1},   {qav::UNIT_POS_L, 0, 1, 2, 1},
        {qav::UNIT_POS_R, 0, 2, 0, 0},   {qav::UNIT_POS_L, 0, 200, 100, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " index " << c.index << " waves " << c.before
                                          << "," << c.after);
        query.type = c.kind;
        query.queryLength = c.queryLength;
        query.waves = {{c.before, 0}, {c.after, 1}, {0, 2}, {0, 3}};
        qav::OffsetRecordInfo record;
        record.position = 800;
        record.wordIndex = c.index;
        int16_t start = 0;
        uint8_t length = 0;
        ASSERT_TRUE(qav::RecordHitShape(query, record, start, length));
        qav::CRetInfo hit;
        ASSERT_TRUE(Make(c.index, hit, 0, 800));
        EXPECT_EQ(hit.start, start);
        EXPECT_EQ(hit.length, length);
    }
    // Where words are covered, or a constituent's span counts, the shape
    // depends on more than the record.
    qav::OffsetRecordInfo record;
    int16_t start = 0;
    uint8_t length = 0;
    for (qav::UnitType kind : {qav::UNIT_POS_L, qav::UNIT_POS_R}) {
        query.type = kind;
        query.queryLength = 2;
        EXPECT_FALSE(qav::RecordHitShape(query, record, start, length)) << kind;
    }
    query.type = qav::UNIT_ML;
    query.queryLength = 0;
    EXPECT_FALSE(qav::RecordHitShape(query, record, start, length));
}

}  // namespace
