#include "zel/lattice/shared_word_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

// Only the one item "POS=<tag>" with a short plain tag shares a table.
TEST(SharedWordTables, PlainTagIsTheTagOfOneShortPlainPosItem) {
    const struct {
        const char* attributes;
        const char* tag;
    } cases[] = {
        {"POS=n", "n"},
        {"POS=abcdefgh", "abcdefgh"},  // eight bytes, the most a tag packs into
        {"POS=abcdefghi", ""},         // nine
        {"POS=", ""},
        {"POS", ""},
        {"PO", ""},
        {"", ""},
        {"Pos=n", ""},
        {" POS=n", ""},
        {"POS=n v", ""},
        {"POS=n;v", ""},
        {"POS=[n]", ""},
        {"POS=\"n\"", ""},
        {"POS=\xb4\xca", ""},  // not ASCII
        {"Tag=n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SharedWordTables::PlainTag(c.attributes), c.tag) << c.attributes;
}

}  // namespace
}  // namespace zel
