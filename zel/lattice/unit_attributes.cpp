/*
 * Reads and tests a unit's attributes. GetKVs computes built-in names from the unit's fields, its
 * column and the lattice, and passes every other name to the attribute table. CheckAtt tests each
 * condition item through CheckAttItem, which asks the lattice first and falls back to the unit's
 * own test. GetTree writes the unit's tree links as nested brackets, following child units through
 * the lattice and writing spans as column text. The two GetUnitPOSInfo forms write the word with
 * its POS or with one key's values. Every list answer goes through Put, so a caller can reuse one
 * vector and read only its first n entries.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>

#include "zel/lattice/attribute_names.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/candidate.h"
#include "zel/lattice/condition_items.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/scripting_hooks.h"
#include "zel/lattice/unit.h"

namespace zel {

namespace {

// Value-list manner: the slot n is overwritten when it exists.
void Put(std::vector<std::string>& values, int& n, const std::string& value) {
    // n must not exceed the size: the list grows by one only when n is at its end, and entries
    // above n keep their old values.
    if (values.size() == static_cast<size_t>(n)) values.emplace_back();
    values[static_cast<size_t>(n++)] = value;
}

std::string OutputIdText(UnitId id) {
    char text[kUnitIdSize];
    // A space separates the numbers, unlike the comma of UnitIdText, so (3,-1) gives "(3 -1)".
    std::snprintf(text, sizeof text, "(%d %d)", id.first, id.second);
    return text;
}

const char* ClausePosName(int posCode) {
    switch (posCode) {
        case kPosClauseFirst:
        case kPosSentenceFirst:
            return "Beg";
        case kPosBeforePunc:
        case kPosSentenceLast:
            return "End";
        default:
            // Every other position code counts as inside.
            return "In";
    }
}

// A tree deeper than this is cut: tree links come from input and may loop.
constexpr int kMaxTreeDepth = 256;

// Tree links come from input and may share or loop: each unit is written
// once, a unit met again is left out.
void AppendTree(CUnit& unit, std::string& out, int depth, std::set<const CUnit*>& visited) {
    visited.insert(&unit);
    out += '[';
    // A unit without tree children, or one reached at the depth limit, is written as just its
    // word.
    if (unit.links.treeChildCount <= 0 || depth >= kMaxTreeDepth) {
        out += unit.Word;
        out += ']';
        return;
    }
    out += unit.POS.empty() ? unit.Word : unit.POS;
    CLattice* lattice = unit.column ? unit.column->lattice : nullptr;
    // Without a lattice no child can be reached, so the unit comes out as "[label]".
    for (int k = 0; k < unit.links.treeChildCount && lattice; ++k) {
        UnitId child = unit.links.treeChildren[static_cast<size_t>(k)];
        // A positive index names a unit of the lattice, which is written through its own subtree
        // unless this call has already written it.
        if (child.second > 0) {
            CUnit* childUnit = lattice->GetUnit(child);
            if (childUnit && !visited.count(childUnit)) AppendTree(*childUnit, out, depth + 1, visited);
            continue;
        }
        if (child.first < 0 || child.first >= lattice->columnCount) continue;
        // An index of 0 or below names a span that ends at the column: index -2 at column 5 starts
        // at 4, and index 0 takes the From of the column's first unit.
        int from = child.second < 0 ? child.first + child.second + 1
                                    : lattice->columns[static_cast<size_t>(child.first)].units[0].From;
        // Span children are written as bracketed column text and are never followed further.
        out += '[' + lattice->GetStr(from, child.first) + ']';
    }
    out += ']';
}

}  // namespace

void CUnit::GetKVs(const char* key, std::vector<std::string>& values, int& n) {
    // n starts at zero, so a name with no value returns n as 0 and leaves the list untouched.
    n = 0;
    Switch_Type code = SW_Word;
    CLattice* lattice = column ? column->lattice : nullptr;
    // Only names up to SW_UHeadPhr are computed here; any other known name is read from the
    // attribute table, just like an unknown one.
    bool builtIn = key && LookupKeyList(key, code) && code <= SW_UHeadPhr;
    switch (builtIn ? code : SW_Node) {
        case SW_Word:
            Put(values, n, GetWord());
            return;
        case SW_HeadWord:
            Put(values, n, HeadWord);
            return;
        case SW_ChunkID:
            // ChunkID is left out while it is -1, but ClauseID below is given even then.
            if (ChunkID != -1) Put(values, n, std::to_string(ChunkID));
            return;
        case SW_ClauseID:
            Put(values, n, std::to_string(ClauseID));
            return;
        case SW_ChunkPos: {
            CUnit* chunk = lattice ? lattice->GetLatticeUnit(UChunk.c_str()) : nullptr;
            if (!chunk) return;
            // From is tested before To, so a unit covering the whole chunk counts as "Beg".
            Put(values, n, From == chunk->From ? "Beg" : To == chunk->To ? "End" : "In");
            return;
        }
        case SW_ClausePos:
            if (column) Put(values, n, ClausePosName(column->posCode));
            return;
        case SW_From:
            // For a negative index the start is taken from To and the index: To 7 with index -3
            // gives 5.
            if (From >= 0) Put(values, n, std::to_string(id.second < 0 ? id.second + To + 1 : From));
            return;
        case SW_To:
            if (To >= 0) Put(values, n, std::to_string(To));
            return;
        case SW_Unit:
            Put(values, n, Unit);
            return;
        case SW_UChunk:
            // The text is left out when it contains "-1", as the identifier (-1,-1) does.
            if (UChunk.find("-1") == std::string::npos) Put(values, n, UChunk);
            return;
        case SW_ULeft: {
            if (From <= 0 || !lattice || From - 1 >= lattice->columnCount) return;
            CCandidate& left = lattice->columns[static_cast<size_t>(From - 1)];
            // These are the units of the column before From, from the last down to index 1; index
            // 0 is skipped.
            for (int i = left.unitCount - 1; i >= 1; --i) Put(values, n, left.units[static_cast<size_t>(i)].Unit);
            return;
        }
        case SW_ULeftChar:
            if (!ULeftChar.empty()) Put(values, n, ULeftChar);
            return;
        case SW_URight:
            // The column's next list is walked in reverse, and any identifier the lattice cannot
            // resolve is skipped.
            for (int k = column ? column->nextCount - 1 : -1; k >= 0 && lattice; --k) {
                UnitId next = column->next[static_cast<size_t>(k)];
                if (CUnit* unit = lattice->GetUnit(next)) Put(values, n, unit->Unit);
            }
            return;
        case SW_URightChar:
            if (!URightChar.empty()) Put(values, n, URightChar);
            return;
        case SW_USegFrom:
            if (!USegFrom.empty()) Put(values, n, USegFrom);
            return;
        case SW_UParent:
            for (int k = 0; k < links.treeParentCount; ++k)
                Put(values, n, OutputIdText(links.treeParents[static_cast<size_t>(k)]));
            return;
        case SW_UChild:
            for (int k = 0; k < links.treeChildCount; ++k)
                Put(values, n, OutputIdText(links.treeChildren[static_cast<size_t>(k)]));
            return;
        case SW_UHeadPhr:
            // A value is given only when the head's column is 0 or more.
            if (links.head.first >= 0) Put(values, n, OutputIdText(links.head));
            return;
        default:
            if (attributes && key) attributes->GetKVs(key, values, n);
            return;
    }
}

bool CUnit::CheckAttItem(const char* item) {
    std::string key, value;
    SplitConditionItem(item, key, value);
    CLattice* lattice = column ? column->lattice : nullptr;
    // A true answer from the lattice settles the item; a false one falls through to the unit's own
    // test.
    if (lattice && lattice->IndexFiles(*this, key, value)) return true;
    return SatisfiesUnitTest(*this, key.c_str(), value.c_str());
}

bool CUnit::CheckAtt(const char* condition) {
    return CheckConditionItems(condition, [this](const char* item) { return CheckAttItem(item); });
}

void CUnit::GetTree(std::string& out) {
    // The set is fresh for each call, so a unit shared by two parents is written only under the
    // first.
    std::set<const CUnit*> visited;
    AppendTree(*this, out, 0, visited);
}

void CUnit::GetUnitPOSInfo(std::string& out, int format) const {
    // out is replaced, not appended to: Word "cat" with POS "n" gives "cat/n" for format 4 and
    // "cat n" for format 1, and just "cat" when there is no POS.
    if (format != 1 && format != 4) return;
    out = Word;
    if (!POS.empty()) out += (format == 4 ? "/" : " ") + POS;
}

void CUnit::GetUnitPOSInfo(std::string& out, const char* condition) const {
    out = Word + "/";
    const char* equals = std::strchr(condition, '=');
    // A condition with any value other than empty or "*" is written whole: "POS=n" gives
    // "cat/POS=n".
    if (!equals || (equals[1] != '\0' && std::strcmp(equals + 1, "*") != 0)) {
        out += condition;
        return;
    }
    const std::string key(condition, static_cast<size_t>(equals - condition));
    out += key + "=";
    // Without a table the answer ends at "key=".
    if (!attributes) return;
    std::vector<std::string> values;
    int n = 0;
    // Only the attribute table is read, so built-in names give no values here; two values a and b
    // give "cat/Sem=a_b".
    attributes->GetKVs(key.c_str(), values, n);
    for (int k = 0; k < n; ++k) out += (k ? "_" : "") + values[static_cast<size_t>(k)];
}

}  // namespace zel
