// Conditions and place filters narrow the hits a query finds, whatever side
// of a set operator the engine probes with and however many items share a
// key. Each case is a small corpus under the sample's clause separators,
// built and asked through the project's parser and the exported runner.
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"
#include "support/test_support.h"

namespace {

struct Case {
    const char* query;  // asked with " => count"
    int count;
};

void ExpectCounts(const char* corpus, const Case* begin, const Case* end) {
    const qztest::CorpusEngine engine(corpus);
    ASSERT_TRUE(engine.started()) << corpus;
    for (const Case* c = begin; c != end; ++c)
        EXPECT_EQ(c->count, qztest::CountOf(engine.index(), std::string(c->query) + " => count")) << c->query;
}

// A sentence has both sides of "&" only through hits that meet the
// conditions: 文件 (two characters) never passes len($Q)!=2, so no sentence
// has both, though 很 passes. 很, the rarer, is the side that probes; 文件
// the one whose hits were taken unchecked.
TEST(QueryConditions, BothSidesOfAnAndMeetTheConditions) {
    const char* corpus = "他/r 很/d 大/a 文件/n 。/w\n文件/n 好/a 。/w\n文件/n 文件/n 。/w\n";
    const Case cases[] = {
        {"文件 & <d> {len($Q)!=2}", 0},
        {"<d> & 文件 {len($Q)!=2}", 0},
        {"很 & 文件 {len($Q)!=2}", 0},
        {"文件 & 很 {len($Q)=1}", 0},
        // Hits that all pass pair as without a condition.
        {"文件 & <d> {len($Q)>0}", 2},
        {"<d> & 文件", 2},
        // Only the hits shown are tested at the end: 很 of the first line.
        {"很 & 大文件 {len($Q)<2}", 0},
        {"很 & 大 {len($Q)<2}", 2},
        // As a sentence is excluded by "!" only through a hit that passes.
        {"文件 ! 很 {len($Q)=2}", 4},
    };
    ExpectCounts(corpus, std::begin(cases), std::end(cases));
}

// The other side's hits are listed once after each probe hit that meets the
// conditions: 很 fails len($Q)>1 beside 非常 in its sentence, and lists
// 文件 no second time.
TEST(QueryConditions, AProbeHitThatFailsTheConditionsListsNoPartners) {
    const char* corpus = "他/r 很/d 非常/d 大/a 文件/n 。/w\n文件/n 好/a 。/w\n文件/n 文件/n 。/w\n";
    const Case cases[] = {
        {"文件 & <d> {len($Q)>1}", 2},
        {"<d> & 文件 {len($Q)>1}", 2},
        {"<d> & 文件", 4},
    };
    ExpectCounts(corpus, std::begin(cases), std::end(cases));
}

// Every item must hold, also beside another item of its key.
TEST(QueryConditions, EveryItemOfARepeatedKeyHolds) {
    const char* corpus = "他/r 很/d 大/a 文件/n 。/w\n很/d 好/a 。/w\n";
    const Case cases[] = {
        {"<a> {len($Q)>1 len($Q)>0}", 0},
        {"<a> {len($Q)>0 len($Q)>1}", 0},
        {"<a> {len($Q)>0 len($Q)<2}", 2},
        {"<a>~ {mid($Q)=[好] mid($Q)=[大]}", 0},
        {"<a>~ {mid($Q)=[大] mid($Q)=[文件]}", 1},
        {"<a>~ {mid($Q)!=[好] mid($Q)!=[大]}", 0},
    };
    ExpectCounts(corpus, std::begin(cases), std::end(cases));
}

// A word of a list is found in a part after a two-byte punctuation mark.
TEST(QueryConditions, ListWordsAreFoundAfterPunctuation) {
    const char* corpus = "目录/n ？/x 文件夹/n 配置/vn ，/x\n";
    const Case cases[] = {
        {"~文件夹 {mid($Q)=[文]}", 1},
        {"？~ {mid($Q)=[件夹]}", 1},
        {"~文件夹~ {mid($Q)=[夹配]}", 1},
        {"~文件夹 {mid($Q)=[配置]}", 0},
    };
    ExpectCounts(corpus, std::begin(cases), std::end(cases));
}

// A group far into a long joined hit keeps its own text: its place in the
// hit is a word position up to 254, not an offset that turns negative past
// 127.
TEST(QueryConditions, AGroupFarIntoALongHitKeepsItsText) {
    std::string corpus = "他/r 来/v 。/w\n甲/n";
    for (int i = 0; i < 200; ++i) corpus += " 山/n";
    corpus += " 了/ul 乙/n\n";
    const Case cases[] = {
        {"甲 * 了(~) {equ($1)=[乙]}", 1},
        {"甲 * (了) {equ($1)=[了]}", 1},
        {"(甲) * 了 {equ($1)=[甲]}", 1},
        {"甲 * 了(~) {equ($1)=[山]}", 0},
    };
    ExpectCounts(corpus.c_str(), std::begin(cases), std::end(cases));
}

// Groups are numbered in the order the query writes them, also where the
// right side of a join stands before the left one in the sentence.
TEST(QueryConditions, GroupsAreNumberedInTheQuerysOrder) {
    const char* corpus = "甲/n 丙/n 乙/n 。/w\n";
    const Case cases[] = {
        {"(乙) #SameSent# (甲) {equ($1)=[乙]}", 1},
        {"(乙) #SameSent# (甲) {equ($2)=[甲]}", 1},
        {"(甲) #SameSent# (乙) {equ($1)=[甲]}", 1},
        {"(甲) * (乙) {equ($2)=[乙]}", 1},
    };
    ExpectCounts(corpus, std::begin(cases), std::end(cases));
}

// A place name that no sentence of the index carries keeps no sentence, and
// excludes none.
TEST(QueryConditions, APlaceNameNoSentenceCarriesKeepsNone) {
    const char* corpus = "Doc 文一\nPOS=title\nItem:大/a\nPOS=text\n大/a 好/a 。/w\n";
    const Case cases[] = {
        {"大 {POS=text}", 0},
        {"大 {POS=[text note]}", 0},
        {"大 {!POS=text}", 2},
        {"大 {POS=title}", 1},
        {"大 {POS=[title text]}", 1},
        {"大 {!POS=title}", 1},
    };
    ExpectCounts(corpus, std::begin(cases), std::end(cases));
}

}  // namespace
