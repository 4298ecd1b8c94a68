#include "zel/lattice/reused_text.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

TEST(ReusedText, TakesTheNewTextWhateverItsLength) {
    struct Case {
        const char* before;
        const char* text;
    };
    const Case cases[] = {
        {"(12,3)", "(45,6)"},  // same length: copied in place
        {"(12,3)", "(1,3)"},   // shorter
        {"(1,3)", "(12,3)"},   // longer
        {"", ""},
        {"Word", ""},
        {"", "Word"},
        {"a long text that does not fit in place", "a long text that does not fit in plac!"},
    };
    for (const Case& c : cases) {
        std::string to = c.before;
        SetReusedText(to, c.text);
        EXPECT_EQ(to, c.text) << c.before;
    }
}

TEST(ReusedText, TakesATextLyingInTheStringItself) {
    std::string to = "abcdef";
    SetReusedText(to, std::string_view(to).substr(0, 6));
    EXPECT_EQ(to, "abcdef");
    SetReusedText(to, std::string_view(to).substr(2, 3));
    EXPECT_EQ(to, "cde");
}

}  // namespace
}  // namespace zel
