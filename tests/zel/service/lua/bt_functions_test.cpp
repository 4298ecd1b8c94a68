/*
 * Tests the Lua tree functions RegistFunc adds over a CLattice: RTree/CreateRT, the GetRT readers,
 * node lookups and the parent/child walks. The fixture builds the lattice from UTF-8 text turned
 * into GBK and registers the functions on that lattice's Lua state. Run evaluates one chunk and
 * gives back its first result as UTF-8 text, or "error: " with the message. Every expected tree
 * assumes no n-gram model is loaded, so splits tie and the leftmost wins.
 */
#include <gtest/gtest.h>
#include <lua.hpp>

#include <string>

#include "support/test_support.h"
#include "zel/lattice/lattice.h"
#include "zel/models/hz_ngram.h"
#include "zel/service/lua/regist_func.h"

namespace zel {
namespace {

using qztest::Gbk;
using qztest::Utf8;

// Without n-gram models every split scores alike and the leftmost comes first.
class TreeFunctions : public ::testing::Test {
protected:
    void SetUp() override {
        // A loaded global model would score splits differently, so the expected trees would no
        // longer hold and the test stops here.
        ASSERT_EQ(g_pHZNGram, nullptr);
        Build("甲乙丙");
    }
    void Build(const char* utf8) {
        ASSERT_TRUE(lattice.LatticeBuild(Gbk(utf8).c_str()));
        // Registration follows every build, including the rebuilds a test makes, so the functions
        // are there on lattice.L whenever Run uses it.
        RegistFunc(lattice.L);
    }
    // Runs a chunk that returns one value and gives it as text (UTF-8).
    std::string Run(const std::string& code) {
        lua_State* L = lattice.L;
        // Both paths go back to this height, so results and error messages never pile up across
        // Runs.
        const int top = lua_gettop(L);
        if (luaL_dostring(L, Gbk(code).c_str()) != LUA_OK) {
            std::string error = lua_tostring(L, -1);
            lua_settop(L, top);
            return "error: " + error;
        }
        // luaL_tolstring turns any result type (a number, nil, a boolean) into text; the chunk's
        // first result sits at top + 1.
        std::string value = luaL_tolstring(L, top + 1, nullptr);
        lua_settop(L, top);
        return Utf8(value);
    }

    CLattice lattice;
};

TEST_F(TreeFunctions, BuildsTreesAndWalksTheirNodes) {
    // Ties go leftmost, so 甲 splits off first and 乙丙 splits again below it.
    EXPECT_EQ(Run("return RTree()"), "((甲)((乙)(丙)))");
    EXPECT_EQ(Run("return GetRTTreeNum()"), "1");
    EXPECT_EQ(Run("return GetRT()"), "((甲)((乙)(丙)))");
    // With 0 each bracket also carries the text it covers before its children.
    EXPECT_EQ(Run("return GetRT(0)"), "(甲乙丙(甲)(乙丙(乙)(丙)))");
    EXPECT_EQ(Run("return GetRTree()"), "{\"Type\":\"Tree\",\"Units\":[\"((甲)((乙)(丙)))\"]}");

    std::string id;
    // 乙丙 at column 2 covers the same span as the tree's right node, so its id is found as node 1.
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("乙丙").c_str(), kUnitWord, id, -1, true, ""));
    EXPECT_EQ(Run("return IsRTNode('" + id + "')"), "1");
    // (0,1) is the single character 甲, a leaf, so it is no inner node.
    EXPECT_EQ(Run("return GetRTNode('(0,1)')"), "-1");  // a leaf
    EXPECT_EQ(Run("return IsRTNode('(9,9)')"), "-1");
    // Numbers are read as match path positions, and with no match path set there is nothing to
    // find.
    EXPECT_EQ(Run("return IsRTNode(1, 2)"), "-1");      // no match path
    testing::internal::CaptureStdout();
    // With no argument the call prints its message and still returns -1 rather than raising.
    EXPECT_EQ(Run("return IsRTNode()"), "-1");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Param Error!\n");

    // Node 1 covers columns 1 to 2, the 乙丙 half.
    EXPECT_EQ(Run("local a, b = GetRTNodeFromTo(1) return a .. ',' .. b"), "1,2");
    EXPECT_EQ(Run("local a, b = GetRTFromTo(-1) return a .. ',' .. b"), "-1,-1");
    EXPECT_EQ(Run("local a, b = GetRTFromTo(2) return a .. ',' .. b"), "-1,-1");
    EXPECT_EQ(Run("return GetRTParent(1)"), "0");
    EXPECT_EQ(Run("return GetRTParent(0)"), "-1");
    EXPECT_EQ(Run("return table.concat(GetRTChild(0), ',')"), "1,2");
    // A node with no children gives an empty table, not nil.
    EXPECT_EQ(Run("return #GetRTChild(5)"), "0");
    // This tree has 5 nodes, the call with no argument gives the same count, and tree 1 does not
    // exist, so it counts 0.
    EXPECT_EQ(Run("return GetRTNodeNum(0)"), "5");
    EXPECT_EQ(Run("return GetRTNodeNum(1)"), "0");
    EXPECT_EQ(Run("return GetRTNodeNum()"), "5");
    // A non-number raises a Lua error instead of falling back to a default.
    EXPECT_EQ(Run("return GetRTNodeNum('x')").rfind("error:", 0), 0u);
}

// A build's work grows with the cube of its span: a span wider than the
// parser takes gets no tree, and the lattice's log says why.
TEST_F(TreeFunctions, SpansTooWideForTheParserAreNamedInTheLog) {
    const struct {
        int characters;
        bool built;
    } cases[] = {{CBT::kMaxSpanColumns, true}, {CBT::kMaxSpanColumns + 1, false}, {1000, false}};
    for (const auto& c : cases) {
        std::string sentence;
        for (int i = 0; i < c.characters; ++i) sentence += i % 2 ? "乙" : "甲";
        Build(sentence.c_str());
        const std::string wide = "RTree: a span of " + std::to_string(c.characters) + " columns is wider than " +
                                 std::to_string(CBT::kMaxSpanColumns) + "; no tree is built over it";
        // Both the whole-sentence build and the clause build RTree(1) keep the same bound.
        for (const char* call : {"RTree()", "RTree(1)"}) {
            SCOPED_TRACE(std::string(call) + " over " + std::to_string(c.characters));
            // A refused build returns an empty string.
            EXPECT_EQ(Run("return " + std::string(call)).empty(), !c.built);
            EXPECT_EQ(Run("return table.concat(GetLog(), '|')").find(wide) != std::string::npos, !c.built);
        }
    }
}

TEST_F(TreeFunctions, UnitTreesAddUpAndAFullBuildStartsAgain) {
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(2, Gbk("乙丙").c_str(), kUnitWord, id, -1, true, ""));
    // A unit id builds a tree over that unit's span only.
    EXPECT_EQ(Run("return RTree('" + id + "')"), "((乙)(丙))");
    // A unit build adds a tree next to the ones already there.
    EXPECT_EQ(Run("RTree('" + id + "') return GetRTTreeNum()"), "2");
    EXPECT_EQ(Run("return CreateRT('(0,1)')"), "");  // one column: no tree
    EXPECT_EQ(Run("return GetRTTreeNum()"), "2");
    // A build with no argument drops earlier trees and leaves only the new one.
    EXPECT_EQ(Run("RTree() return GetRTTreeNum()"), "1");
}

TEST_F(TreeFunctions, ClauseTreesOfTheSimpleBuild) {
    Build("甲乙丙，丁戊己");
    // Per clause: the best split (after its first column), and one tree of
    // the half that has a split of its own.
    EXPECT_EQ(Run("return RTree(1)"), "((乙)(丙))");
    EXPECT_EQ(Run("return GetRTTreeNum()"), "2");
    // (6,1) is the single character 己, a leaf, so it is not reported.
    EXPECT_EQ(Run("return IsRTNode('(6,1)')"), "-1");
    std::string id;
    ASSERT_TRUE(lattice.AddNewUnit(6, Gbk("戊己").c_str(), kUnitWord, id, -1, true, ""));
    EXPECT_EQ(Run("return IsRTNode('" + id + "')"), "1");
}

}  // namespace
}  // namespace zel
