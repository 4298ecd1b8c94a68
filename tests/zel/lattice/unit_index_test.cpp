/*
 * Checks that the unit index, asked through IndexFiles and IndexSetOf, agrees with the key-value
 * texts in keyValues. The first test adds a noun and a verb, applies one change, and compares
 * IndexFiles against IsKV2Unit and the GetKVs count. It then rebuilds the same CLattice to show
 * that a set taken over by the next sentence no longer answers for the old noun. The second test
 * asks for a set before it exists and then makes it. The third test runs every reader against two
 * lattices, one whose index was collected in full before any unit was added, so filings held back
 * until a read must answer exactly as filings made at once.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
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
    // Each case changes the lattice after both words exist. verbFiledAsNoun is whether the verb
    // must then be in the POS=n set, and nounSetTexts is how many texts GetKVs returns for POS=n.
    struct Case {
        const char* name;
        std::function<void(CLattice&, CUnit& noun, CUnit& verb)> change;
        bool verbFiledAsNoun;
        int nounSetTexts;
    };
    // In the second case the verb's identifier is inserted into POS=n by hand, so the set holds
    // two texts. In the third case the verb's Unit field is overwritten with the noun's
    // identifier, so the single POS=n text now names the verb as well.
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
        // Ten columns, so columns 3 and 5 are valid ends for the two words.
        ASSERT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
        std::string nounId, verbId;
        // The noun ends at column 5 and spans two characters. Its attribute text files it under
        // POS=n, and the verb's files it under POS=v.
        ASSERT_TRUE(lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitWord, nounId, -1, false, "POS=n"));
        ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("Ｄ").c_str(), kUnitWord, verbId, -1, false, "POS=v"));
        CUnit& noun = *lattice.GetLatticeUnit(nounId.c_str());
        CUnit& verb = *lattice.GetLatticeUnit(verbId.c_str());
        // The change runs only after both units have filed themselves, so it acts on filings
        // already made.
        c.change(lattice, noun, verb);

        EXPECT_TRUE(lattice.IndexFiles(noun, "POS", "n")) << c.name;
        EXPECT_EQ(lattice.IndexFiles(verb, "POS", "n"), c.verbFiledAsNoun) << c.name;
        EXPECT_TRUE(lattice.IndexFiles(verb, "Type", "Word")) << c.name;
        EXPECT_FALSE(lattice.IndexFiles(noun, "POS", "v")) << c.name;
        // Checks all four unit and value pairs against the key-value table, the answer the index
        // has to match.
        for (CUnit* unit : {&noun, &verb})
            for (const char* value : {"n", "v"})
                EXPECT_EQ(lattice.IndexFiles(*unit, "POS", value),
                          lattice.keyValues->IsKV2Unit("POS", value, unit->Unit.c_str()))
                    << c.name << ": " << unit->Unit << " POS=" << value;
        // GetKVs reports its count in n, which is the figure compared, not the vector's size.
        std::vector<std::string> filed;
        int n = 0;
        lattice.keyValues->GetKVs("POS=n", filed, n);
        EXPECT_EQ(n, c.nounSetTexts) << c.name;

        // The next sentence's sets are the tables this one used, taken in
        // the same order: its first noun's set is the one the old noun noted.
        ASSERT_TRUE(lattice.LatticeBuild("KLMNOPQRST"));
        std::string next;
        // This is the first POS=n unit of the new sentence, so it takes the set the old noun had
        // noted.
        ASSERT_TRUE(lattice.AddNewUnit(3, Gbk("Ｎ").c_str(), kUnitWord, next, -1, false, "POS=n"));
        EXPECT_TRUE(lattice.IndexFiles(*lattice.GetLatticeUnit(next.c_str()), "POS", "n")) << c.name;
        // noun still refers to the first sentence's unit. Its note points at a set that now holds
        // the new noun, so an answer from the note alone would be true.
        EXPECT_FALSE(lattice.IndexFiles(noun, "POS", "n")) << c.name;
    }
}

// A condition's set asked for before the index has it is made later in the
// same sentence, by a unit given the attribute or a text filed by hand: it is
// found then, however often it was found absent before.
TEST(UnitIndex, FindsASetMadeAfterItWasAskedFor) {
    // IndexFiles and IndexSetOf take the key three ways, as its number, its text and its hash, so
    // all three are derived once from the same text.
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
        // Asking twice before the set exists shows that repeated misses do not stop the set being
        // found once it is made.
        for (int ask = 0; ask < 2; ++ask)
            EXPECT_FALSE(lattice.IndexFiles(noun, keyId, indexKey, keyHash)) << c.name;
        // makeSet returns the unit that must now be filed: either the new unit or the noun named
        // by hand.
        CUnit& holder = c.makeSet(lattice, noun);
        EXPECT_TRUE(lattice.IndexFiles(holder, keyId, indexKey, keyHash)) << c.name;
        EXPECT_NE(lattice.IndexSetOf(keyId, indexKey, keyHash), nullptr) << c.name;
    }
}

// The index holds back filings under "Word=...", "Type=Char", "Type=Word"
// and "Type=Phrase" until a reader needs them: whatever a reader asks, and whatever changed the units
// before, it is answered as it would be had the filings been made at once
// (as they are once the index was read in full).
TEST(UnitIndex, FilingsHeldBackAnswerAsFilingsMadeAtOnce) {
    const std::string wordKey = Gbk("Word=ＥＦ");
    // Joins the first n texts, each followed by a space. n bounds the loop because GetKVs reports
    // its count separately from the vector.
    auto join = [](const std::vector<std::string>& texts, int n) {
        std::string joined;
        for (int i = 0; i < n; ++i) joined += texts[static_cast<size_t>(i)] + " ";
        return joined;
    };
    auto setTexts = [&](CLattice& lattice, const std::string& key) {
        std::vector<std::string> texts;
        int n = 0;
        lattice.keyValues->GetKVs(key.c_str(), texts, n);
        return join(texts, n);
    };
    struct Reader {
        const char* name;
        std::function<std::string(CLattice&)> read;
    };
    const Reader readers[] = {
        {"a word's set", [&](CLattice& lattice) { return setTexts(lattice, wordKey); }},
        {"the characters' set", [&](CLattice& lattice) { return setTexts(lattice, "Type=Char"); }},
        {"the words' set", [&](CLattice& lattice) { return setTexts(lattice, "Type=Word"); }},
        {"the phrases' set", [&](CLattice& lattice) { return setTexts(lattice, "Type=Phrase"); }},
        {"the words' set by number",
         [&](CLattice& lattice) {
             // The null check lets a set the index never made read as an empty answer instead of
             // failing.
             const CKVTable* set = lattice.IndexSetOf(IndexKeyId("Type=Word"), "Type=Word", KVHash("Type=Word"));
             std::string texts;
             for (int i = 0; set && i < set->size(); ++i) texts += set->IntKeyAt(i) + " ";
             return texts;
         }},
        {"a word's set by number",
         [&](CLattice& lattice) {
             const CKVTable* set = lattice.IndexSetOf(IndexKeyId(wordKey), wordKey, KVHash(wordKey));
             std::string texts;
             for (int i = 0; set && i < set->size(); ++i) texts += set->IntKeyAt(i) + " ";
             return texts;
         }},
        {"whether a unit is filed",
         [](CLattice& lattice) {
             // (8,2) is the second ＥＦ word and (2,1) a character. The four answers are joined as 0
             // and 1 digits so the two lattices compare as one string.
             CUnit& unit = *lattice.GetLatticeUnit("(8,2)");
             CUnit& character = *lattice.GetLatticeUnit("(2,1)");
             return std::to_string(lattice.IndexFiles(unit, "Word", Gbk("ＥＦ"))) +
                    std::to_string(lattice.IndexFiles(unit, "Type", "Char")) +
                    std::to_string(lattice.IndexFiles(unit, "Type", "Word")) +
                    std::to_string(lattice.IndexFiles(character, "Type", "Word"));
         }},
        {"units meeting a condition",
         [&](CLattice& lattice) {
             std::vector<std::string> ids;
             int n = 0;
             lattice.GetUnitByKV(0, 9, wordKey.c_str(), ids, n);
             return join(ids, n);
         }},
        {"every key with its values",
         [&](CLattice& lattice) {
             std::map<std::string, std::vector<std::string>> all;
             lattice.keyValues->CollectKVInfoEx(all);
             std::string text;
             for (const auto& [key, values] : all) text += key + ":" + join(values, static_cast<int>(values.size()));
             return text;
         }},
    };
    struct Change {
        const char* name;
        std::function<void(CLattice&)> change;
    };
    // Each change touches a filing the index may hold back: the word at (5,2), the character at
    // (3,1), the Word=ＥＦ set or the Type=Word set.
    const Change changes[] = {
        {"nothing", [](CLattice&) {}},
        {"a word changed", [](CLattice& lattice) { lattice.GetLatticeUnit("(5,2)")->Insert2UnitKV("Word", Gbk("Ｘ").c_str()); }},
        {"an identifier text chosen",
         [](CLattice& lattice) { lattice.GetLatticeUnit("(5,2)")->Insert2UnitKV("Unit", "(9,7)"); }},
        {"a text filed by hand", [&](CLattice& lattice) { lattice.keyValues->Insert2KV(wordKey.c_str(), "(3,1)"); }},
        {"a character given the type", [](CLattice& lattice) { lattice.GetLatticeUnit("(3,1)")->Insert2UnitKV("Type", "Char"); }},
        {"a word made a phrase",
         [](CLattice& lattice) {
             std::string id;
             // Reuse is true, so the existing ＥＦ word at column 5 is made a phrase instead of a
             // new unit being added.
             lattice.AddNewUnit(5, Gbk("ＥＦ").c_str(), kUnitPhrase, id, -1, true, "POS=n");
         }},
        {"a word filed by hand under its type", [](CLattice& lattice) { lattice.keyValues->Insert2KV("Type=Word", "(9,1)"); }},
    };
    for (const Change& change : changes) {
        for (const Reader& reader : readers) {
            // Builds the same sentence twice. With readFirst, the whole index is collected before
            // any unit is added, so later filings are made at once. Without it, they stay held
            // back until the reader runs.
            auto answer = [&](bool readFirst) {
                CLattice lattice;
                EXPECT_TRUE(lattice.LatticeBuild("ABCDEFGHIJ"));
                std::map<std::string, std::vector<std::string>> all;
                if (readFirst) lattice.keyValues->CollectKVInfoEx(all);
                std::string id;
                // Two ＥＦ words ending at columns 5 and 8 become (5,2) and (8,2). The Ｃ at column 2
                // is added with reuse.
                for (const int column : {5, 8}) EXPECT_TRUE(lattice.AddNewUnit(column, Gbk("ＥＦ").c_str(), kUnitWord, id, -1, false, "POS=n"));
                EXPECT_TRUE(lattice.AddNewUnit(2, Gbk("Ｃ").c_str(), kUnitWord, id, -1, true, "POS=v"));
                change.change(lattice);
                return reader.read(lattice);
            };
            // Every change is paired with every reader, so a held-back filing cannot differ for
            // any one reader.
            EXPECT_EQ(answer(false), answer(true)) << change.name << ", " << reader.name;
        }
    }
    CLattice lattice;
    ASSERT_TRUE(lattice.LatticeBuild("ABC"));
    std::string id;
    // In the three-column sentence, two-character words ending at columns 1 and 2 get the ids
    // (1,2) and (2,2).
    for (const int column : {1, 2}) ASSERT_TRUE(lattice.AddNewUnit(column, Gbk("ＥＦ").c_str(), kUnitWord, id, -1, false, ""));
    // No reader ran before these calls, so they check the held-back filings directly. Words are
    // listed by column, and characters appear as (c,1) for each of the three columns.
    EXPECT_EQ(setTexts(lattice, wordKey), "(1,2) (2,2) ");
    EXPECT_EQ(setTexts(lattice, "Type=Char"), "(0,1) (1,1) (2,1) ");
    EXPECT_EQ(setTexts(lattice, "Type=Word"), "(1,2) (2,2) ");
}

}  // namespace
}  // namespace zel
