#include "zel/lattice/shared_word_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace zel {
namespace {

// Only the one item "POS=<tag>" with a short plain tag shares a table; a tag
// asked again finds the same entry.
TEST(SharedWordTables, FindPlainFindsTheTagOfOneShortPlainPosItemOnly) {
    SharedWordTables tables;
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
    for (const auto& c : cases) {
        SharedWordTables::Tag* found = tables.FindPlain(c.attributes);
        EXPECT_EQ(found ? found->tag : std::string(), c.tag) << c.attributes;
        if (!found) continue;
        EXPECT_EQ(found->indexKey, std::string("POS=") + c.tag);
        EXPECT_EQ(tables.FindPlain(c.attributes), found) << c.attributes;
    }
    EXPECT_NE(tables.FindPlain("POS=n"), tables.FindPlain("POS=v"));
}

}  // namespace
}  // namespace zel
