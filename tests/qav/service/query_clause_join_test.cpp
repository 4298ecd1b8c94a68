// The joins by clause ("*": the right unit later in the left one's clause,
// "^": in another clause) compare the clause of each hit's first word, a
// separator counted in the clause it ends, whatever word of the hit its
// index record was written at; a joined left side is in the clause of its
// first unit. Each case is a corpus of a line or two under the sample's
// clause separators, built and asked through the project's parser and the
// exported runner.
#include <gtest/gtest.h>

#include <string>

#include "service_fixture.h"
#include "support/test_support.h"

namespace {

struct Case {
    const char* corpus;
    const char* query;  // asked with " => count"
    int count;
};

TEST(ClauseJoin, HitsAreInTheClauseOfTheirFirstWord) {
    const char* text = "我/r 看/v 大/a 文件/n ，/x 好/a 的/uj\n";
    const char* tags = "他/r 说/v ，/x 好/a 看/v 书/n\n";
    const char* joined = "天/n 冷/a ，/x 他/r 说/v 了/ul 好/a 话/n\n";
    const char* tree = "[IP [NP [他 PN]] [VP [说 VV]] [， PU] [NP [书 NN]]]\n";
    const Case cases[] = {
        // A text with leading dots that ends with a separator begins in the
        // clause before it.
        {text, "我 * .文件，", 1},
        {text, "我 ^ .文件，", 0},
        {text, "我 * 大文件", 1},
        {text, "大文件 ^ 好", 1},
        // text<TAG> and <TAG>text that begin with a separator.
        {tags, "他 ^ ，<a>", 0},
        {tags, "他 * ，<a>", 1},
        {tags, "他 * <x>好", 1},
        {tags, "他 ^ <x>好", 0},
        {tags, "他 ^ <a>看", 1},
        // A joined left side in a clause after the first.
        {joined, "他 * 了 * 话", 1},
        {joined, "他 * 了 ^ 话", 0},
        {joined, "天 ^ 了 * 话", 0},
        {joined, "天 ^ 了 ^ 话", 1},
        // A text after a separator in a tree line.
        {tree, "他 ^ 书", 1},
        {tree, "他 * 书", 0},
        {tree, "他 * ，", 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        const qztest::CorpusEngine engine(c.corpus);
        ASSERT_TRUE(engine.started()) << c.corpus;
        EXPECT_EQ(c.count, qztest::CountOf(engine.index(), std::string(c.query) + " => count")) << "case " << n << ": " << c.query;
        ++n;
    }
}

}  // namespace
