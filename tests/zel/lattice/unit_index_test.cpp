#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"

namespace zel {
namespace {

using qztest::Gbk;

// The unit index answers from the sets a unit noted it filed itself in; each
// case ends in a state where that note alone would answer wrongly, and the
// index must answer as its texts do.
TEST(UnitIndex, AnswersAsItsTextsWhateverFiledThem) {
    struct Case {
        const char* name;
        std::function<void(CLattice&, CUnit& noun, CUnit& verb)> change;
        bool verbFiledAsNoun;
        int nounSetTexts;
    };
    const Case cases[] = {
        {"units filing themselves", [](CLattice&, CUnit&, CUnit&) {}, false, 1},
        {"a text put in the set by hand",
         [](CLattice& lattice, CUnit&, CUnit& verb) { lattice.keyValues->Insert2KV("POS=n", verb.Unit.c_str()); },
         true, 2},
        {"an identifier text chosen to be the noun's",
         [](CLattice&, CUnit& noun, CUnit& verb) { verb.Insert2UnitKV("Unit", noun.Unit.c_str()); }, true, 1},
        {"the noun's attribute given again", [](CLattice&, CUnit& noun, CUnit&) { noun.Insert2UnitKV("POS", "n"); },
         false, 1},
    };
    for (const Case& c : cases) {
        CLattice lattice;
        ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
        std::string nounId, verbId;
        ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitWord, nounId, -1, false, "POS=n"));
        ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("Ｄ").c_str(), kUnitWord, verbId, -1, false, "POS=v"));
        CUnit& noun = *lattice.GetLatticeUnit(nounId.c_str());
        CUnit& verb = *lattice.GetLatticeUnit(verbId.c_str());
        c.change(lattice, noun, verb);

        EXPECT_TRUE(lattice.IndexFiles(noun, "POS", "n")) << c.name;
        EXPECT_EQ(lattice.IndexFiles(verb, "POS", "n"), c.verbFiledAsNoun) << c.name;
        EXPECT_TRUE(lattice.IndexFiles(verb, "Type", "Word")) << c.name;
        EXPECT_FALSE(lattice.IndexFiles(noun, "POS", "v")) << c.name;
        for (CUnit* unit : {&noun, &verb})
            for (const char* value : {"n", "v"})
                EXPECT_EQ(lattice.IndexFiles(*unit, "POS", value),
                          lattice.keyValues->IsKV2Unit("POS", value, unit->Unit.c_str()))
                    << c.name << ": " << unit->Unit << " POS=" << value;
        std::vector<std::string> filed;
        int n = 0;
        lattice.keyValues->GetKVs("POS=n", filed, n);
        EXPECT_EQ(n, c.nounSetTexts) << c.name;

        // The next sentence's sets are the tables this one used, taken in
        // the same order: its first noun's set is the one the old noun noted.
        ASSERT_TRUE(lattice.LatticeBuild("KLMNOPQRST"));
        std::string next;
        ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("Ｎ").c_str(), kUnitWord, next, -1, false, "POS=n"));
        EXPECT_TRUE(lattice.IndexFiles(*lattice.GetLatticeUnit(next.c_str()), "POS", "n")) << c.name;
        EXPECT_FALSE(lattice.IndexFiles(noun, "POS", "n")) << c.name;
    }
}

// A condition's set asked for before the index has it is made later in the
// same sentence, by a unit given the attribute or a text filed by hand: it is
// found then, however often it was found absent before.
TEST(UnitIndex, FindsASetMadeAfterItWasAskedFor) {
    const std::string indexKey = "POS=a";
    const int keyId = IndexKeyId(indexKey);
    const uint32_t keyHash = KVHash(indexKey);
    struct Case {
        const char* name;
        std::function<CUnit&(CLattice&, CUnit& noun)> makeSet;
    };
    const Case cases[] = {
        {"a unit given the attribute",
         [](CLattice& lattice, CUnit&) -> CUnit& {
             std::string id;
             EXPECT_TRUE(lattice.AddNewUnit(3, Gbk("Ｄ").c_str(), kUnitWord, id, -1, false, "POS=a"));
             return *lattice.GetLatticeUnit(id.c_str());
         }},
        {"a text filed by hand",
         [](CLattice& lattice, CUnit& noun) -> CUnit& {
             lattice.keyValues->Insert2KV("POS=a", noun.Unit.c_str());
             return noun;
         }},
    };
    for (const Case& c : cases) {
        CLattice lattice;
        ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
        std::string nounId;
        ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitWord, nounId, -1, false, "POS=n"));
        CUnit& noun = *lattice.GetLatticeUnit(nounId.c_str());
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_FALSE(lattice.IndexFiles(noun, keyId, indexKey, keyHash)) << c.name;
        CUnit& holder = c.makeSet(lattice, noun);
        EXPECT_TRUE(lattice.IndexFiles(holder, keyId, indexKey, keyHash)) << c.name;
        EXPECT_NE(lattice.IndexSetOf(keyId, indexKey, keyHash), nullptr) << c.name;
    }
}

}  // namespace
}  // namespace zel
