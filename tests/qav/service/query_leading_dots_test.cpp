// Leading dots before a text that begins inside a word of one-byte
// characters (ASCII letters and signs, the euro sign 0x80), or whose dots
// take such characters: a dot is two bytes of whole characters, so the dots
// may begin where a word of odd length puts the pairs of bytes of a left
// context off their characters. The word lists hold the text's end as a word
// of its own too, so that a key made from one guess of the corpus's words
// would miss the place. Each case is a corpus of a few lines, built and asked
// through the project's parser and the exported runner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service_fixture.h"
#include "support/test_support.h"

namespace {

struct Case {
    const char* corpus;
    const char* query;  // asked with " => ctx 2"
    std::vector<std::string> rows;
};

TEST(LeadingDots, FindTheirTextWhereverItsWordsBegin) {
    const Case cases[] = {
        // The text begins inside a word of ASCII letters.
        {"看/v a/x bcgit/eng 了/ul\nit/x 好/a\n", ".git", {"看a<Q>bcgit</Q>了|"}},
        {"值/n a/x INVALID/eng 。/x\nID/eng 号/m\n", "..ALID", {"值<Q>aINVALID</Q>。ID"}},
        {"执行/v a/x SELECT/eng 语句/n\nECT/eng 好/a\nT/x 好/a\n", ".ELECT", {"执行<Q>aSELECT</Q>语句|"}},
        {"-/x u/x |/x -/x -/x include/eng -/x untracked/eng\nude/eng -/x\n好/a\n", "\"...nclude-\"",
         {"<Q>-u|--include-</Q>untracked|"}},
        // The dots take the euro sign, one byte, of a word of odd length.
        {"看/v a/x €符号/n 好/a\n号/m 。/x\n", "..号", {"看<Q>a€符号</Q>好|"}},
        {"看/v a/x €符号/n 好/a\n号/m 。/x\n", "...号", {"<Q>看a€符号</Q>好|"}},
        {"看/v 5/m €号/n 好/a\n号/m 。/x\n", ".号", {"看<Q>5€号</Q>好|"}},
        // The same words where the dots would end inside a character, and
        // texts of two-byte characters only, are answered as before.
        {"看/v a/x bcgit/eng 了/ul\nit/x 好/a\n", "..git", {}},
        {"执行/v SELECT/eng 语句/n\nECT/eng 好/a\n", ".ELECT", {}},
        {"看/v €符号/n 好/a\n号/m 。/x\n", ".号", {}},
        {"欢迎/v 葡萄/n 美酒/n\n一串/m 葡萄/n 。/x\n好/a\n", "..葡萄", {"<Q>欢迎葡萄</Q>美酒|", "美酒|<Q>一串葡萄</Q>。好"}},
    };
    int n = 0;
    for (const Case& c : cases) {
        const qztest::CorpusEngine engine(c.corpus);
        ASSERT_TRUE(engine.started()) << c.corpus;
        EXPECT_EQ(c.rows, qztest::ContextRows(engine.index(), std::string(c.query) + " => ctx 2")) << "case " << n << ": " << c.query;
        ++n;
    }
}

}  // namespace
