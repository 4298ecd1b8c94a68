// Every function checks its arguments before it makes a C++ object with a
// destructor: a Lua error jumps over C++ frames.
#include "zel/service/lua/bt_functions.h"

#include <lua.hpp>

#include <string>

#include "common/text/gbk_char.h"
#include "zel/lattice/lattice.h"
#include "zel/service/lua/action_args.h"

namespace zel::actions {

namespace {

// Tree texts are cut to these sizes less one byte.
constexpr size_t kTreeTextSize = 512000;
// GetRTree cuts its tree text to this size and then cuts the whole JSON text around it to the same
// size, so each limit is 524287 bytes.
constexpr size_t kJsonTreeSize = 524288;
// GetRT writes every tree into one text, so it gets the largest limit, 52428799 bytes.
constexpr size_t kAllTreesSize = 52428800;

// The pushed length is what qz::GbkPrefixLength gives for the text and a limit of size - 1; with
// kTreeTextSize that limit is 511999.
void PushCut(lua_State* L, const std::string& text, size_t size) {
    lua_pushlstring(L, text.data(), qz::GbkPrefixLength(text, size - 1));
}

// Asks the parser for one stored tree by index, with true as GetTree's last flag; the result is
// whatever GetTree writes into an empty string.
std::string TreeText(const CBT& parser, int tree) {
    std::string text;
    parser.GetTree(tree, 0, text, true);
    return text;
}

// The node record of a running node number of the map, or null.
const CNode_BT* IndexedNode(const CLattice& lattice, lua_State* L) {
    // Only a single integer argument names a node; any other call yields null, which the callers
    // turn into -1 or an empty table.
    if (lua_gettop(L) != 1 || !lua_isinteger(L, 1)) return nullptr;
    const CBT& parser = lattice.bracketParser;
    const lua_Integer k = lua_tointeger(L, 1);
    // The number is checked against IdentifiedCount before Identified is called; for example k = 7
    // with 7 identified nodes gives null.
    if (k < 0 || k >= parser.latticeMap.IdentifiedCount()) return nullptr;
    const auto& [tree, node] = parser.latticeMap.Identified(static_cast<int>(k));
    // The map's tree index and node index are both checked against what the parser now stores; a
    // node index equal to the tree's size, such as 5 in a five-node tree, gives null.
    if (tree >= parser.TreeCount()) return nullptr;
    const BTNodes& nodes = parser.StoredTree(tree);
    return node >= 0 && static_cast<size_t>(node) < nodes.size() ? &nodes[static_cast<size_t>(node)] : nullptr;
}

// Whether the parser builds over first..last; a span too wide for it is
// named in the lattice's log (GetLog), so that a rule sees why it has no
// tree.
bool BuildsOver(CLattice& lattice, int first, int last) {
    // Both ends are counted, so first 3 and last 10 make 8 columns.
    const int columns = last - first + 1;
    if (columns <= CBT::kMaxSpanColumns) return true;
    lattice.AddLog({"RTree: a span of " + std::to_string(columns) + " columns is wider than " +
                    std::to_string(CBT::kMaxSpanColumns) + "; no tree is built over it"});
    return false;
}

// Trees of the clauses between commas, two-layer builds stored directly.
void SimpleTrees(CLattice& lattice) {
    // SplitSentence gives half-open ranges (first, after), so the last column passed on is after -
    // 1.
    lattice.SplitSentence();
    for (int r = 0; r < lattice.clauseRangeCount; ++r) {
        const auto& [first, after] = lattice.clauseRanges[static_cast<size_t>(r)];
        // CreateBT_Simple's result is not checked and no AddTreeToTrees follows.
        if (BuildsOver(lattice, first, after - 1)) lattice.CreateBT_Simple(false, first, after - 1);
    }
}

// One tree per range of SplitSentenceEx, stored when it could be built.
void RangeTrees(CLattice& lattice) {
    // SplitSentenceEx gives ranges with an inclusive last column, unlike SplitSentence in
    // SimpleTrees.
    lattice.SplitSentenceEx();
    for (int r = 0; r < lattice.clauseRangeCount; ++r) {
        const auto& [first, last] = lattice.clauseRanges[static_cast<size_t>(r)];
        // A tree is added to the stored trees only when the span fits and CreateBT reports
        // success.
        if (BuildsOver(lattice, first, last) && lattice.CreateBT(0, first, last))
            lattice.bracketParser.AddTreeToTrees();
    }
}

}  // namespace

// A single non-integer text argument adds one tree over that unit's span and returns that tree's
// text, or "" when no tree was added. Any other call clears all trees and rebuilds them: the
// integer 1 selects SimpleTrees and anything else RangeTrees, and the text of tree 0 is returned.
// For example, RTree(1) rebuilds with SimpleTrees, while RTree("(0,2)") adds one tree.
int CreateBTEx(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    CBT& parser = lattice->bracketParser;
    const int n = lua_gettop(L);
    // An integer argument goes to the rebuild path even though IsText accepts numbers; a float
    // argument goes to the unit path.
    if (n == 1 && !IsInteger(L, 1) && IsText(L, 1)) {
        // A unit's span, added to the trees already built.
        CUnit* unit = lattice->GetLatticeUnit(lua_tostring(L, 1));
        std::string text;
        if (unit && BuildsOver(*lattice, unit->From, unit->To) && lattice->CreateBT(0, unit->From, unit->To)) {
            parser.AddTreeToTrees();
            // The tree just added is the last stored one, at index TreeCount() - 1.
            text = TreeText(parser, parser.TreeCount() - 1);
        }
        // SetBT2LatticeInitInfo runs even when no tree was added.
        parser.SetBT2LatticeInitInfo();
        PushCut(L, text, kTreeTextSize);
        return 1;
    }
    // The old trees and their lattice links are cleared first, so that tree 0 comes from the first
    // clause range.
    parser.ClearBT2Lattice();
    parser.ClearTrees();
    if (n == 1 && lua_isinteger(L, 1) && lua_tointeger(L, 1) == 1)
        SimpleTrees(*lattice);
    else
        RangeTrees(*lattice);
    parser.SetBT2LatticeInitInfo();
    PushCut(L, TreeText(parser, 0), kTreeTextSize);
    return 1;
}

// Returns the JSON object for tree 0; a missing lattice returns no value.
int GetTreeEx_RT(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    std::string tree = TreeText(lattice->bracketParser, 0);
    tree.resize(qz::GbkPrefixLength(tree, kJsonTreeSize - 1));
    PushCut(L, "{\"Type\":\"Tree\",\"Units\":[\"" + tree + "\"]}", kJsonTreeSize);
    return 1;
}

// The flag passed to GetTree is false only for the single integer argument 0, as in GetRT(0); any
// other call passes true.
int GetBT(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) {
        lua_pushstring(L, "");
        return 1;
    }
    const bool flag = !(lua_gettop(L) == 1 && lua_isinteger(L, 1) && lua_tointeger(L, 1) == 0);
    std::string text;
    lattice->bracketParser.GetTree(0, 0, text, flag);
    PushCut(L, text, kAllTreesSize);
    return 1;
}

// A single text argument gives the unit's span. Two integer arguments are each resolved through
// GetUnit from their decimal text, and the span runs from the first unit's From to the second
// unit's To. Other argument counts print the misuse line and still return -1.
int GetBTNode(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    if (!lattice) return 0;
    const int n = lua_gettop(L);
    int from = -1, to = -1;
    if (n == 1) {
        CUnit* unit = IsText(L, 1) ? lattice->GetLatticeUnit(lua_tostring(L, 1)) : nullptr;
        if (unit) {
            from = unit->From;
            to = unit->To;
        }
    } else if (n == 2) {
        if (lua_isinteger(L, 1) && lua_isinteger(L, 2)) {
            const std::string a = std::to_string(lua_tointeger(L, 1));
            const std::string b = std::to_string(lua_tointeger(L, 2));
            // The index GetUnit writes back is not used; both calls share one variable.
            int index = 0;
            CUnit* first = lattice->GetUnit(a.c_str(), index);
            CUnit* last = lattice->GetUnit(b.c_str(), index);
            if (first && last) {
                from = first->From;
                to = last->To;
            }
        }
    } else {
        ParamError("Param Error!");
    }
    // An end still at -1 means a reference was not resolved, and -1 is returned without asking the
    // parser.
    lua_pushinteger(L, from < 0 || to < 0 ? -1 : lattice->bracketParser.GetBTNode(from, to));
    return 1;
}

// Returns two values, the node's first and last columns, or -1, -1 when IndexedNode finds no node.
int GetBTNodeFromTo(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    const CNode_BT* node = lattice ? IndexedNode(*lattice, L) : nullptr;
    lua_pushinteger(L, node ? node->first : -1);
    lua_pushinteger(L, node ? node->last : -1);
    return 2;
}

int GetBTParent(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    const CNode_BT* node = lattice ? IndexedNode(*lattice, L) : nullptr;
    lua_pushinteger(L, node ? node->parent : -1);
    return 1;
}

// The keys stay consecutive: a node with only a second child returns that child at key 1.
int GetBTChild(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    const CNode_BT* node = lattice ? IndexedNode(*lattice, L) : nullptr;
    lua_newtable(L);
    lua_Integer key = 1;
    if (node && node->firstChild >= 0) {
        lua_pushinteger(L, node->firstChild);
        lua_rawseti(L, -2, key++);
    }
    if (node && node->secondChild >= 0) {
        lua_pushinteger(L, node->secondChild);
        lua_rawseti(L, -2, key);
    }
    return 1;
}

int GetBTTreeNum(lua_State* L) {
    CLattice* lattice = LatticeOf(L);
    lua_pushinteger(L, lattice ? lattice->bracketParser.TreeCount() : 0);
    return 1;
}

// luaL_checkinteger runs before LatticeOf, so a wrong argument raises its Lua error before
// anything else is done. With no argument, or with two or more, the size of the current tree is
// returned. With one argument, the size of that stored tree is returned, or 0 when the index is
// out of range.
int GetBTNodeNum(lua_State* L) {
    const int n = lua_gettop(L);
    const lua_Integer tree = n == 1 ? luaL_checkinteger(L, 1) : -1;
    CLattice* lattice = LatticeOf(L);
    if (!lattice) {
        lua_pushinteger(L, 0);
        return 1;
    }
    const CBT& parser = lattice->bracketParser;
    size_t count = parser.CurrentTree().size();
    if (n == 1) count = tree >= 0 && tree < parser.TreeCount() ? parser.StoredTree(static_cast<int>(tree)).size() : 0;
    lua_pushinteger(L, static_cast<lua_Integer>(count));
    return 1;
}

}  // namespace zel::actions
