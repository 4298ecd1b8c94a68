// The exported ZEL_ functions over one lattice: match paths, queries, edits
// and word tables, with the output-buffer rules they share.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <climits>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/service/config_loaders.h"
#include "zel/service/live_lattices.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

// Fixture that gives each test a fresh lattice handle and clears the global table path afterwards,
// so a test that points g_psTablePath at a temporary folder leaves nothing behind for the next
// one.
class ZelApi : public ::testing::Test {
protected:
    // SetUp runs before every test body, so handle is live in each TEST_F; a test that needs more
    // lattices makes them itself.
    void SetUp() override { handle = ZEL_LatticeInit(); }
    void TearDown() override {
        ZEL_Term(handle);
        // Cleared after ZEL_Term so the next test starts with no table folder; the table tests set
        // it to a TempDir of their own.
        g_psTablePath.clear();
    }
    // out after a JSON or text answer of f(out, size).
    template <typename F>
    std::string Answer(F f) {
        // Starts as the empty string, so a call that writes nothing yields "" rather than stack
        // contents; 4096 bytes holds every answer these tests expect.
        char out[4096] = "";
        // The call's own answer is dropped; only the text it wrote is compared.
        f(out, static_cast<int>(sizeof out));
        // Converted up to the first NUL, so the answer is read as a C string.
        return out;
    }
    void* handle = nullptr;
};

// Same pattern as Answer but with a 256-byte buffer, for word lookups by reference such as "0" or
// "(0,1)".
std::string Word(void* handle, const char* reference) {
    char out[256] = "";
    ZEL_GetWord(handle, reference, out, sizeof out);
    return out;
}

// Appends value as four bytes, least significant first; the cast to uint32_t makes the shift
// defined for negatives, so -1 gives four 0xFF bytes.
void PutInt32(std::string& bytes, int32_t value) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

// The node part of an encoded action record: nodes of (tag number, column,
// unit index), each with the tag "T" unless its record length is given.
std::string NodePart(const std::vector<std::vector<int>>& nodes, int recordLength = 12 + 1) {
    // Layout: a count, then per node its record length, the node's integers and one tag byte. The
    // default 13 is the 12 bytes of three ints plus the tag, so {{2,0,1}} encodes to 4+4+12+1 = 21
    // bytes.
    std::string bytes;
    PutInt32(bytes, static_cast<int32_t>(nodes.size()));
    for (const std::vector<int>& node : nodes) {
        // The length is written as given even when it does not match the bytes that follow, which
        // lets a test hand the library a record length no node has.
        PutInt32(bytes, recordLength);
        for (int value : node) PutInt32(bytes, value);
        bytes.push_back('T');
    }
    return bytes;
}

// A handle ZEL_Term ended, or one the library never gave, reads as a null
// handle: every call answers 0 and writes nothing, and ending it again ends
// nothing.
TEST_F(ZelApi, EndedAndUnknownHandlesAnswerNothing) {
    // A second lattice with text of its own, then ended, so its handle is a pointer the library
    // did give out.
    void* ended = ZEL_LatticeInit();
    ASSERT_EQ(ZEL_SetText(ended, "甲乙丙"), 1);
    ZEL_Term(ended);
    // The fixture's handle gets other text; the last check shows that the stale calls left it
    // alone.
    ASSERT_EQ(ZEL_SetText(handle, "丁戊"), 1);
    // The address of a local int, which the library never returned, serves as the unknown handle.
    int foreign = 0;
    using Call = std::function<int(void*, char*, int)>;
    // One entry per exported call that takes a handle, each adapted to a common (handle, buffer,
    // size) shape; calls without a buffer ignore out and size, and those without a size take out
    // alone.
    const std::vector<std::pair<const char*, Call>> calls = {
        {"SetText", [](void* h, char*, int) { return ZEL_SetText(h, "甲"); }},
        {"GetText", [](void* h, char* out, int size) { return ZEL_GetText(h, out, size); }},
        {"GetWord", [](void* h, char* out, int size) { return ZEL_GetWord(h, "(0,1)", out, size); }},
        {"GetGrid", [](void* h, char* out, int size) { return ZEL_GetGrid(h, out, size); }},
        {"GetUnits", [](void* h, char* out, int size) { return ZEL_GetUnits(h, out, size); }},
        {"AddUnit", [](void* h, char* out, int size) { return ZEL_AddUnit(h, 0, "甲", out, size); }},
        {"AddGridKV", [](void* h, char*, int) { return ZEL_AddGridKV(h, "K", "V"); }},
        {"IsUnit", [](void* h, char*, int) { return ZEL_IsUnit(h, "(0,1)", ""); }},
        {"RunFSA", [](void* h, char* out, int size) { return ZEL_RunFSA(h, "NP", nullptr, out, size); }},
        {"GetFSANodeByInt", [](void* h, char*, int) { return ZEL_GetFSANodeByInt(h, -1); }},
        {"GetTable", [](void* h, char* out, int size) { return ZEL_GetTable(h, out, size); }},
        {"IsTable", [](void* h, char*, int) { return ZEL_IsTable(h, "T", "", ""); }},
        {"GetPrefix", [](void* h, char* out, int size) { return ZEL_GetPrefix(h, "T", "甲", out, size); }},
        {"GridSeg", [](void* h, char* out, int) { return ZEL_GridSeg(h, out); }},
        {"AddStructure", [](void* h, char*, int) { return ZEL_AddStructure(h, "{\"Units\":[\"甲\"]}"); }},
        {"GetParam", [](void* h, char* out, int size) { return ZEL_GetParam(h, "Lang", out, size); }},
        {"SetFSAPath", [](void* h, char*, int) { return ZEL_SetFSAPath(h, NodePart({{2, 0, 1}}).data()); }},
        {"GetFSANodeByTag", [](void* h, char*, int) { return ZEL_GetFSANodeByTag(h, "$1"); }},
        {"GetUnitByInt", [](void* h, char* out, int size) { return ZEL_GetUnitByInt(h, 0, out, size); }},
        {"GetUnitByStr", [](void* h, char* out, int size) { return ZEL_GetUnitByStr(h, "$1", out, size); }},
        {"GetTextByRange", [](void* h, char* out, int size) { return ZEL_GetTextByRange(h, 0, -1, out, size); }},
        {"GetTextByUnit", [](void* h, char* out, int size) { return ZEL_GetTextByUnit(h, "(0,1)", out, size); }},
        {"GetUnitByRange", [](void* h, char* out, int size) { return ZEL_GetUnitByRange(h, 0, 1, out, size); }},
        {"GetUnitsByKV", [](void* h, char* out, int size) { return ZEL_GetUnitsByKV(h, "", out, size); }},
        {"GetUnitsByNo",
         [](void* h, char* out, int size) { return ZEL_GetUnitsByNo(h, "(0,1)", "UHead", "", out, size); }},
        {"GetGridKVs", [](void* h, char* out, int size) { return ZEL_GetGridKVs(h, "", out, size); }},
        {"GetLog", [](void* h, char* out, int size) { return ZEL_GetLog(h, out, size); }},
        {"GetUnitKVs", [](void* h, char* out, int size) { return ZEL_GetUnitKVs(h, "(0,1)", "", out, size); }},
        {"GetRelations", [](void* h, char* out, int) { return ZEL_GetRelations(h, "", out); }},
        {"GetRelationKVs",
         [](void* h, char* out, int size) { return ZEL_GetRelationKVs(h, "(0,1)", "(1,1)", "X", "", out, size); }},
        {"AddUnitKV", [](void* h, char*, int) { return ZEL_AddUnitKV(h, "(0,1)", "K", "V"); }},
        {"AddRelation", [](void* h, char*, int) { return ZEL_AddRelation(h, "(0,1)", "(1,1)", "X"); }},
        {"AddRelationKV", [](void* h, char*, int) { return ZEL_AddRelationKV(h, "(0,1)", "(1,1)", "X", "K", "V"); }},
        {"IsRelation", [](void* h, char*, int) { return ZEL_IsRelation(h, "(0,1)", "(1,1)", "X", nullptr); }},
        {"Reduce", [](void* h, char* out, int) { return ZEL_Reduce(h, 0, 1, out); }},
        {"SetLexicon", [](void* h, char*, int) { return ZEL_SetLexicon(h, "Lex"); }},
        {"AppLexicon", [](void* h, char*, int) { return ZEL_AppLexicon(h, "甲"); }},
        {"SetHead", [](void* h, char*, int) { return ZEL_SetHead(h, "(0,1)", "(1,1)"); }},
        {"GetTableItems", [](void* h, char* out, int size) { return ZEL_GetTableItems(h, "T", "", out, size); }},
        {"GetTableItemKVs",
         [](void* h, char* out, int size) { return ZEL_GetTableItemKVs(h, "T", "甲", "", out, size); }},
        {"GetSuffix", [](void* h, char* out, int size) { return ZEL_GetSuffix(h, "T", "甲", out, size); }},
        {"GridSegUser", [](void* h, char* out, int) { return ZEL_GridSegUser(h, "T", out); }},
    };
    // GridSeg, Reduce and GetRelations take no size, so the buffer must have the full room even
    // though the others are told 64.
    std::vector<char> out(ZEL_LIST_ANSWER_BYTES);  // the room of the largest answer
    for (void* stale : {ended, static_cast<void*>(&foreign)}) {
        for (const auto& [name, call] : calls) {
            // A marker byte: any write into the buffer changes out[0], so the next check catches a
            // call that answers 0 yet still writes.
            out[0] = 'x';
            EXPECT_EQ(call(stale, out.data(), 64), 0) << name;
            EXPECT_EQ(out[0], 'x') << name;
        }
        // Ending each stale handle again must neither crash nor touch the live lattice.
        ZEL_Term(stale);
    }
    // The live lattice still holds its text after every stale call and both terms.
    EXPECT_EQ(Answer([this](char* out, int size) { return ZEL_GetText(handle, out, size); }), "丁戊");
}

// The lattice made after another was ended often takes the ended one's
// memory: its handle is still another, and the ended handle neither reads
// nor changes the new lattice.
TEST_F(ZelApi, AnEndedHandleNeverReachesALaterLattice) {
    // Counts rounds in which the ended handle equals the new one, still answers, or changes the
    // new lattice.
    int reached = 0;
    // Many rounds raise the chance that the allocator hands the ended lattice's memory to the next
    // one.
    for (int round = 0; round < 400; ++round) {
        void* ended = ZEL_LatticeInit();
        ASSERT_EQ(ZEL_SetText(ended, "甲乙丙"), 1);
        ZEL_Term(ended);
        void* later = ZEL_LatticeInit();
        ASSERT_EQ(ZEL_SetText(later, "丁戊"), 1);
        char grid[256] = "x";
        // A read shows three ways: the same pointer value, a nonzero answer from GetGrid, or a
        // write over the marker 'x'.
        const bool reads = later == ended || ZEL_GetGrid(ended, grid, sizeof grid) != 0 || grid[0] != 'x';
        // A write shows as a nonzero answer from SetText on the ended handle or as changed text in
        // the later lattice.
        const bool writes = ZEL_SetText(ended, "甲") != 0 ||
                            Answer([later](char* out, int size) { return ZEL_GetText(later, out, size); }) != "丁戊";
        reached += reads || writes;
        ZEL_Term(later);
    }
    EXPECT_EQ(reached, 0) << "rounds of 400 whose ended handle reached the later lattice";
}

// Three nodes over the three characters, at columns 0, 1 and 2, each naming unit index 1.
TEST_F(ZelApi, MatchPathPositionsCountFromBothEnds) {
    ASSERT_EQ(ZEL_SetText(handle, "甲乙丙"), 1);
    const std::string path = NodePart({{2, 0, 1}, {4, 1, 1}, {6, 2, 1}});
    EXPECT_EQ(ZEL_SetFSAPath(handle, path.data()), 1);
    // An index of -1 here answers the node count, 3.
    EXPECT_EQ(ZEL_GetFSANodeByInt(handle, -1), 3);
    struct Case {
        int n;
        const char* id;
    };
    // Non-negative n counts back from the last node (0 gives (2,1), 2 gives (0,1)); negative n
    // counts from the first (-1 gives (0,1), -3 gives (2,1)); 3 and -4 fall outside the path.
    for (const Case& c : {Case{0, "(2,1)"}, Case{-3, "(2,1)"}, Case{2, "(0,1)"}, Case{-1, "(0,1)"}, Case{3, ""},
                          Case{-4, ""}}) {
        // "old" shows that an out-of-range n overwrites the buffer with "" rather than leaving it.
        char out[32] = "old";
        ZEL_GetUnitByInt(handle, c.n, out, sizeof out);
        EXPECT_STREQ(out, c.id) << c.n;
    }
    const std::string empty = NodePart({});
    // A path with a count of 0 is accepted and leaves no nodes.
    EXPECT_EQ(ZEL_SetFSAPath(handle, empty.data()), 1);
    EXPECT_EQ(ZEL_GetFSANodeByInt(handle, -1), 0);
    // A null handle answers 0 as well.
    EXPECT_EQ(ZEL_GetFSANodeByInt(nullptr, -1), 0);
}

TEST_F(ZelApi, MatchPathsFromTheHostAreChecked) {
    ASSERT_EQ(ZEL_SetText(handle, "红苹果"), 1);
    struct Case {
        int column, index;
    };
    // Unit indexes past the column, columns outside the lattice, spans
    // reaching far before the sentence.
    for (const Case& c : {Case{1, 1000}, Case{1, 100000000}, Case{1, 2}, Case{3, 1}, Case{-1, 1}, Case{INT_MAX, 1},
                          Case{1, INT_MIN}, Case{2, -100000000}}) {
        // Labels each failure with the bad column and index.
        const std::string where = std::to_string(c.column) + "," + std::to_string(c.index);
        const std::string path = NodePart({{2, c.column, c.index}});
        // The path is accepted; every check after it expects lookups through the bad node to find
        // nothing.
        ASSERT_EQ(ZEL_SetFSAPath(handle, path.data()), 1) << where;
        // With one node, the references "0" and "-1" both name it, and both give no word.
        EXPECT_EQ(Word(handle, "0"), "") << where;
        EXPECT_EQ(Word(handle, "-1"), "") << where;
        EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitByInt(handle, 0, o, s); }), "") << where;
        EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitByStr(handle, "$2", o, s); }), "") << where;
        EXPECT_EQ(ZEL_IsUnit(handle, "0", "Word=红"), 0) << where;
        // SetHead answers 1 even when a reference names no unit, as with "(9,9)" in
        // EditsAndPredicates.
        EXPECT_EQ(ZEL_SetHead(handle, "0", "(0,1)"), 1) << where;
        EXPECT_EQ(ZEL_SetHead(handle, "(0,1)", "0"), 1) << where;
        // ZEL_ID_BYTES is the room of one unit id; "old" shows that Reduce empties it when it
        // answers 0.
        char id[ZEL_ID_BYTES] = "old";
        EXPECT_EQ(ZEL_Reduce(handle, 0, 0, id), 0) << where;
        EXPECT_STREQ(id, "") << where;
    }
    // A path made over a longer sentence, applied to this one.
    const std::string path = NodePart({{2, 2, 3}, {4, 0, 1}});
    // Node (2,2,3) names unit 3 of column 2, which this sentence lacks, while (4,0,1) is valid;
    // "0" counts from the end and so reaches the valid node, giving 红, and "-1" is the first, bad
    // node.
    ASSERT_EQ(ZEL_SetFSAPath(handle, path.data()), 1);
    EXPECT_EQ(Word(handle, "0"), "红");
    EXPECT_EQ(Word(handle, "-1"), "");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitByInt(handle, -1, o, s); }), "");

    // A count no run makes, and record lengths no node has, end the path.
    std::string tooMany;
    // The count claims 100000000 nodes with no records after it: SetFSAPath answers 0 and the path
    // is left empty.
    PutInt32(tooMany, 100000000);
    EXPECT_EQ(ZEL_SetFSAPath(handle, tooMany.data()), 0);
    EXPECT_EQ(ZEL_GetFSANodeByInt(handle, -1), 0);
    // A record length of two billion, far beyond the 13 bytes a node takes, is accepted with 1 but
    // yields no nodes.
    const std::string longRecord = NodePart({{2, 0, 1}}, 2000000000);
    EXPECT_EQ(ZEL_SetFSAPath(handle, longRecord.data()), 1);
    EXPECT_EQ(ZEL_GetFSANodeByInt(handle, -1), 0);
}

TEST_F(ZelApi, ConversionBuffersAreReused) {
    // qztest::Gbk gives the GBK bytes of a UTF-8 string; the returned pointer belongs to the
    // library.
    char* first = ZEL_GbkToUtf8(qztest::Gbk("甲").c_str());
    EXPECT_STREQ(first, "甲");
    char* second = ZEL_GbkToUtf8(qztest::Gbk("乙").c_str());
    // Both conversions return one pointer, so a result must be copied before the next conversion;
    // first now reads 乙 too.
    EXPECT_EQ(first, second);
    EXPECT_STREQ(second, "乙");
    // A char* compared with a std::string compares the text, not the pointer.
    EXPECT_EQ(ZEL_Utf8ToGbk("乙"), qztest::Gbk("乙"));
}

TEST_F(ZelApi, TextAndGridQueries) {
    // Two one-character columns, with the ids (0,1) and (1,1).
    ASSERT_EQ(ZEL_SetText(handle, "甲乙"), 1);
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetGrid(handle, o, s); }), "[[\"(0,1)\"],[\"(1,1)\"]]");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnits(handle, o, s); }), "[\"(0,1)\",\"(1,1)\"]");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitsByKV(handle, "URoot", o, s); }), "[]");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetTextByRange(handle, 0, -1, o, s); }), "甲乙");
    char out[16] = "old";
    // A range whose start lies past its end answers 0 and empties the buffer; the buffer is
    // already "" before the next call, so that check sees only its answer 0.
    EXPECT_EQ(ZEL_GetTextByRange(handle, 2, 1, out, sizeof out), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(ZEL_GetTextByRange(handle, 0, 2, out, sizeof out), 0);
    // A negative count reaches back from the column: two characters from column 1 cover 甲乙, but
    // from column 0 they would pass the start of the sentence.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetWord(handle, "(1,-2)", o, s); }), "甲乙");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetWord(handle, "(0,-2)", o, s); }), "");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetTextByUnit(handle, "(1,1)", o, s); }), "乙");
    // Range (1,0) answers the id "(1,0)", while (1,2) passes the two columns and answers nothing.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitByRange(handle, 1, 0, o, s); }), "(1,0)");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitByRange(handle, 1, 2, o, s); }), "");
    // A key with no value answers an empty array; a too small buffer keeps
    // its text and the length of that text is returned.
    char grid[3] = "";
    EXPECT_EQ(ZEL_GetGridKVs(handle, "Nothing", grid, sizeof grid), 2);
    EXPECT_STREQ(grid, "[]");
    // The grid's answer, [["(0,1)"],["(1,1)"]], needs far more than 3 bytes, so the "[]" from the
    // call before stays and 2 comes back.
    EXPECT_EQ(ZEL_GetGrid(handle, grid, sizeof grid), 2);
    EXPECT_STREQ(grid, "[]");
}

TEST_F(ZelApi, UnitExpressionsFromAUnitAndFromTheRoots) {
    ASSERT_EQ(ZEL_SetText(handle, "红苹果"), 1);
    // The new unit's id is used exactly as written, with no assumption about its form.
    const std::string fruit = Answer([&](char* o, int s) { return ZEL_AddUnit(handle, 2, "苹果", o, s); });
    // With this relation, UHeadDyn from the fruit unit finds (0,1).
    ASSERT_EQ(ZEL_AddRelation(handle, "(0,1)", fruit.c_str(), "MOD"), 1);
    // id is the starting unit, expression a colon-separated chain of steps, and condition a filter
    // on the units found.
    const auto byNo = [&](const char* id, const char* expression, const char* condition) {
        return Answer([&](char* o, int s) { return ZEL_GetUnitsByNo(handle, id, expression, condition, o, s); });
    };
    EXPECT_EQ(byNo(fruit.c_str(), "UHeadDyn", ""), "[\"(0,1)\"]");
    // A condition that (0,1) meets keeps it; Word=绿 filters it out and leaves [].
    EXPECT_EQ(byNo(fruit.c_str(), "UHeadDyn", "Word=红"), "[\"(0,1)\"]");
    EXPECT_EQ(byNo(fruit.c_str(), "UHeadDyn", "Word=绿"), "[]");
    // Going to the head and back returns the fruit unit; a null condition filters nothing.
    EXPECT_EQ(byNo(fruit.c_str(), "UHeadDyn:USubDyn", nullptr), "[\"" + fruit + "\"]");
    char untouched[8] = "x";
    // An unknown starting unit answers 0, and the marker "x" becoming "" shows the buffer was
    // emptied.
    EXPECT_EQ(ZEL_GetUnitsByNo(handle, "(9,9)", "UHeadDyn", "", untouched, static_cast<int>(sizeof untouched)), 0);
    EXPECT_STREQ(untouched, "");

    // Storing the fruit id under the grid key URoot lets a chain start from it; before this, URoot
    // alone answered [].
    ASSERT_EQ(ZEL_AddGridKV(handle, "URoot", fruit.c_str()), 1);
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitsByKV(handle, "URoot:UHeadDyn", o, s); }),
              "[\"(0,1)\"]");
}

TEST_F(ZelApi, EditsAndPredicates) {
    ASSERT_EQ(ZEL_SetText(handle, "红苹果"), 1);
    const std::string id = Answer([&](char* o, int s) { return ZEL_AddUnit(handle, 2, "苹果", o, s); });
    EXPECT_FALSE(id.empty());
    // Adding the same word at the same column gives back the same id rather than a second unit.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_AddUnit(handle, 2, "苹果", o, s); }), id);
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetUnitKVs(handle, id.c_str(), "Word", o, s); }), "[\"苹果\"]");
    // The reference "3" names no unit here, so the attribute is refused with 0.
    EXPECT_EQ(ZEL_AddUnitKV(handle, "3", "Sem", "fruit"), 0);
    EXPECT_EQ(ZEL_AddUnitKV(handle, id.c_str(), "Sem", "fruit"), 1);
    EXPECT_EQ(ZEL_IsUnit(handle, id.c_str(), "Sem=fruit"), 1);
    EXPECT_EQ(ZEL_IsUnit(handle, id.c_str(), "Sem=veg"), 0);
    // An empty condition answers 0 rather than matching every unit.
    EXPECT_EQ(ZEL_IsUnit(handle, id.c_str(), ""), 0);

    EXPECT_EQ(ZEL_AddRelation(handle, "(0,1)", id.c_str(), "MOD"), 1);
    // A relation to a unit that does not exist is refused.
    EXPECT_EQ(ZEL_AddRelation(handle, "(0,1)", "(9,9)", "MOD"), 0);
    EXPECT_EQ(ZEL_IsRelation(handle, "(0,1)", id.c_str(), "MOD", ""), 1);
    EXPECT_EQ(ZEL_AddRelationKV(handle, "(0,1)", id.c_str(), "MOD", "a", "1"), 1);
    // With only a=1 set the condition fails; after b=2 it holds, so every pair joined by & must
    // match.
    EXPECT_EQ(ZEL_IsRelation(handle, "(0,1)", id.c_str(), "MOD", "a=1&b=2"), 0);
    EXPECT_EQ(ZEL_AddRelationKV(handle, "(0,1)", id.c_str(), "MOD", "b", "2"), 1);
    EXPECT_EQ(ZEL_IsRelation(handle, "(0,1)", id.c_str(), "MOD", "a=1&b=2"), 1);
    // A relation only given attributes exists as a record too.
    EXPECT_EQ(ZEL_AddRelationKV(handle, "(1,1)", "(2,1)", "X", "Tag", "y"), 1);
    // A null condition asks only whether the relation exists.
    EXPECT_EQ(ZEL_IsRelation(handle, "(1,1)", "(2,1)", "X", nullptr), 1);
    // GetRelations takes no size, so the buffer has the room of the largest answer; static keeps
    // it off the stack.
    static char relations[ZEL_LIST_ANSWER_BYTES];
    // A bare value is not a key=value condition and answers the empty string, not "[]".
    ZEL_GetRelations(handle, "y", relations);
    EXPECT_STREQ(relations, "");
    ZEL_GetRelations(handle, "Tag=y", relations);
    EXPECT_STREQ(relations, "[[\"(1,1)\",\"(2,1)\",\"X\"]]");

    EXPECT_EQ(ZEL_AddGridKV(handle, "K", "v w"), 1);
    // The value "v w" is stored as two values, split at the space.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetGridKVs(handle, "K", o, s); }), "[\"v\",\"w\"]");

    EXPECT_EQ(ZEL_SetLexicon(handle, "Lex"), 1);
    // An empty name is refused, and the earlier name stays, as LiveLattice shows.
    EXPECT_EQ(ZEL_SetLexicon(handle, ""), 0);
    EXPECT_EQ(LiveLattice(handle)->lexiconTable, "Lex");
    // SetHead answers 1 even for the unknown unit (9,9); only the null handle gets 0.
    EXPECT_EQ(ZEL_SetHead(handle, "(9,9)", "(0,1)"), 1);
    EXPECT_EQ(ZEL_SetHead(nullptr, "(0,1)", "(0,1)"), 0);
}

TEST_F(ZelApi, WordTablesBuiltBesideTheLoadedOnes) {
    qztest::TempDir dir;
    // The build writes its pair here; the next test reads fruittable.idx and fruittable.dat from
    // this folder.
    g_psTablePath = dir.path();
    char names[ZEL_LIST_ANSWER_BYTES] = "";
    qztest::WriteFile(dir.file("fruit.json"), R"({"Table":"Fruit","Units":[
        {"Unit":"苹果","Att":{"POS":"n","Coll":["吃"]}},{"Unit":"果汁","Att":{"POS":"n"}},{"Unit":"吃","Att":{"POS":"v"}}]})");
    // A positive answer means built; names receives the JSON list of tables the source held.
    EXPECT_GT(ZEL_MakeTable(dir.file("fruit.json").c_str(), names), 0);
    EXPECT_STREQ(names, "[\"Fruit\"]");
    // The pair is named after the source file's stem plus "table", so the fruit source loads as
    // fruittable.
    ASSERT_TRUE(CollInit("{\"Path\":\"x\",\"Data\":[\"fruittable\"]}"));
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetTable(handle, o, s); }), "[\"Fruit\"]");

    // A second build leaves the loaded tables in place.
    qztest::WriteFile(dir.file("more.txt"), qztest::Gbk(".Other\n甲 A=1\n"));
    // The text source form is GBK: a line ".Name" opens a table, then one item per line with its
    // key=value attributes.
    ZEL_MakeTable(dir.file("more.txt").c_str(), names);
    EXPECT_TRUE(LookupTable("Fruit"));

    // Items in the table's own (byte) order.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetTableItems(handle, "Fruit", "", o, s); }),
              "[\"吃\",\"果汁\",\"苹果\"]");
    // An attribute condition keeps only the items that have it: 吃 alone has POS=v.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetTableItems(handle, "Fruit", "POS=v", o, s); }), "[\"吃\"]");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetTableItemKVs(handle, "Fruit", "吃", "POS", o, s); }),
              "[\"v\"]");
    EXPECT_EQ(ZEL_IsTable(handle, "Fruit", "", ""), 1);
    // A table that is not loaded answers 0.
    EXPECT_EQ(ZEL_IsTable(handle, "无", "吃", ""), 0);
    EXPECT_EQ(ZEL_IsTable(handle, "Fruit", "吃", "POS=v"), 1);
    EXPECT_EQ(ZEL_IsTable(handle, "Fruit", "吃", "POS=n"), 0);
    // Answers the table item that the text begins with; GetSuffix answers the one it ends with.
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetPrefix(handle, "Fruit", "苹果好吃", o, s); }), "苹果");
    EXPECT_EQ(Answer([&](char* o, int s) { return ZEL_GetSuffix(handle, "Fruit", "喝果汁", o, s); }), "果汁");
    char out[8] = "old";
    // A null handle answers 0 and leaves the buffer as it was.
    EXPECT_EQ(ZEL_GetPrefix(nullptr, "水果", "苹果", out, sizeof out), 0);
    EXPECT_STREQ(out, "old");
}

// A build that reads no source or cannot write its pair whole answers 0 and
// leaves the pair the host had; the writes fail in a child process, under a
// file size limit.
TEST_F(ZelApi, AFailedTableBuildLeavesThePairItHad) {
    qztest::TempDir dir;
    g_psTablePath = dir.path();
    char names[ZEL_LIST_ANSWER_BYTES] = "";
    qztest::WriteFile(dir.file("fruit.txt"), qztest::Gbk(".Fruit\n苹果 POS=n Coll=吃\n"));
    // The pair this first build writes is the state the failing builds must keep.
    ASSERT_GT(ZEL_MakeTable(dir.file("fruit.txt").c_str(), names), 0);
    const std::string idx = dir.file("fruittable.idx"), dat = dir.file("fruittable.dat");
    const std::string oldIdx = qztest::ReadFile(idx), oldDat = qztest::ReadFile(dat);

    std::string source = ".Fruit\n";
    // 5000 items make the new pair far larger than the 8192-byte file size limit set in the child,
    // so its writes fail partway.
    for (int item = 0; item < 5000; ++item) source += "w" + std::to_string(item) + " POS=n Coll=吃\n";
    qztest::WriteFile(dir.file("fruit.txt"), qztest::Gbk(source));
    const pid_t child = fork();
    if (child == 0) {
        // The limit holds in the child alone; the parent and its files keep theirs.
        const rlimit limit{8192, 8192};
        // Left at its default, SIGXFSZ would kill the child at the first write past the limit;
        // ignored, that write fails and the build must handle the error.
        signal(SIGXFSZ, SIG_IGN);
        // The exit status carries MakeTable's answer, or 99 when the limit could not be set; _exit
        // leaves the parent's exit handlers unrun in the child.
        _exit(setrlimit(RLIMIT_FSIZE, &limit) == 0 ? ZEL_MakeTable(dir.file("fruit.txt").c_str(), names) : 99);
    }
    ASSERT_GT(child, 0);
    int status = -1;
    waitpid(child, &status, 0);
    // Status 0 means the child's build answered 0, as a failed build should.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(qztest::ReadFile(idx), oldIdx);
    EXPECT_EQ(qztest::ReadFile(dat), oldDat);

    // A source that cannot be read answers 0, empties names and leaves the pair on disk untouched.
    EXPECT_EQ(ZEL_MakeTable(dir.file("missing/fruit.txt").c_str(), names), 0);
    EXPECT_STREQ(names, "");
    EXPECT_EQ(qztest::ReadFile(idx), oldIdx);
    EXPECT_EQ(qztest::ReadFile(dat), oldDat);
}

}  // namespace
}  // namespace zel
