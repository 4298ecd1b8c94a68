/*
 * Answers the rule language's table lookups against text or the lattice. A table is found by name
 * in the global table cluster. A lookup tries the cluster's string matching first, then falls back
 * to lattice units that meet an item-KV table's conditions. Results are items holding a word and a
 * value, plus, for mid-text lookups, a parallel list of column positions. Each TableCluster
 * function returns false when there is no cluster or name, or no table of that name.
 */
#include "zel/rules/match/table_front.h"

#include <algorithm>
#include <string>

#include "zel/lattice/lattice.h"
#include "zel/rules/match/table_lattice_match.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/tables/table_functions.h"

namespace zel {

namespace {

CTable* FindTable(const char* name) {
    CTable* table = nullptr;
    if (!g_pTableCluster || !name || !g_pTableCluster->GetTable(name, table)) return nullptr;
    return table;
}

// Units of a column after the placeholders the lattice reserves.
template <class Visit>
bool ForUnitsOfColumn(CLattice& lattice, int c, Visit visit) {
    if (c < 0 || c >= lattice.columnCount) return false;
    CCandidate& column = lattice.columns[static_cast<size_t>(c)];
    // Index 0 is always skipped: reservedUnits 0 or 1 both start at 1, and 3 starts at 3. A visit
    // returning true stops the scan and makes the result true.
    for (int i = std::max(lattice.reservedUnits, 1); i < column.unitCount; ++i)
        if (visit(column.units[static_cast<size_t>(i)])) return true;
    return false;
}

void AppendUnit(CUnit& unit, const CTableItemKV& entry, std::vector<CTableItemEx>& out) {
    CTableItemEx result;
    // The item takes the unit's head word and the entry's value, and its item pointer stays
    // default.
    result.word = unit.GetHeadWord();
    result.value = entry.value;
    out.push_back(std::move(result));
}

// A unit satisfies an entry's condition as tested by itself.
bool SatisfiesOnItsOwn(CUnit& unit, const CTableItemKV& entry) {
    ConditionContext context;
    // The unit's own Unit text is the context entry, unlike UnitsOfEntries, which uses the asking
    // unit's text.
    context.entry = unit.Unit.c_str();
    return CheckAtt(unit, entry.key.c_str(), context);
}

// The first unit of columns first..last that satisfies an item-KV entry.
bool FirstUnitOfEntries(CLattice& lattice, CTable* table, int first, int last, std::vector<CTableItemEx>& out) {
    if (!table->HasItemKV()) return false;
    // Entries form the outer loop, so the first entry any unit of the range satisfies wins, even
    // when a later entry matches further left. On success exactly one item is appended.
    for (const CTableItemKV& entry : table->itemKVs())
        for (int c = first; c <= last; ++c)
            if (ForUnitsOfColumn(lattice, c, [&](CUnit& unit) {
                    if (!SatisfiesOnItsOwn(unit, entry)) return false;
                    AppendUnit(unit, entry, out);
                    return true;
                }))
                return true;
    return false;
}

// Items already in the list before the call count toward kLatticeMatchLimit.
bool Full(const std::vector<CTableItemEx>& out) { return static_cast<int>(out.size()) >= kLatticeMatchLimit; }

// Units between first and last that satisfy the entries of an item-KV
// table, found through the lattice's unit index where it answers; columns
// are scanned from scanFrom to scanTo (either way round) where it does not.
void UnitsOfEntries(CLattice& lattice, CTable* table, int first, int last, int scanFrom, int scanTo,
                    std::vector<CTableItemEx>& out, std::vector<int>& positions, CUnit* unit) {
    if (!table->HasItemKV()) return;
    ConditionContext context;
    context.entry = unit ? unit->Unit.c_str() : nullptr;
    // The loop ends at scanTo + step, so scanTo itself is visited: scanFrom 5 and scanTo 0 visit
    // columns 5 down to 0.
    const int step = scanFrom <= scanTo ? 1 : -1;
    for (const CTableItemKV& entry : table->itemKVs()) {
        std::vector<std::string> ids;
        int count = 0;
        // The unit index answers per entry. Answer 1 gives units taken as they are, answer 2 gives
        // units whose condition must still be checked, and any other answer means the columns are
        // scanned.
        const int answer = lattice.CheckUnitByKV(first, last, entry.key.c_str(), ids, count);
        if (answer == 1 || answer == 2) {
            for (int k = 0; k < count && !Full(out); ++k) {
                CUnit* found = lattice.GetLatticeUnit(ids[static_cast<size_t>(k)].c_str());
                // An identifier that no longer names a unit is skipped.
                if (!found || (answer == 2 && !CheckAtt(*found, entry.key.c_str(), context))) continue;
                AppendUnit(*found, entry, out);
                // Index hits record the unit's To column, while scan hits record the scanned
                // column.
                positions.push_back(found->To);
            }
        } else {
            for (int c = scanFrom; c != scanTo + step && !Full(out); c += step)
                ForUnitsOfColumn(lattice, c, [&](CUnit& candidate) {
                    // Every satisfying unit of a column is taken; the lambda returns true only to
                    // stop once the list is full.
                    if (CheckAtt(candidate, entry.key.c_str(), context)) {
                        AppendUnit(candidate, entry, out);
                        positions.push_back(c);
                    }
                    return Full(out);
                });
        }
        // A full list ends the search before any later entry is tried.
        if (Full(out)) return;
    }
}

}  // namespace

bool TableClusterIsStrBegin(const char* text, const char* name, int n, std::vector<CTableItemEx>& out) {
    CTable* table = FindTable(name);
    return table && g_pTableCluster->IsStrBegin(text, table, n, out);
}

bool TableClusterIsStrEnd(const char* text, const char* name, int n, std::vector<CTableItemEx>& out) {
    CTable* table = FindTable(name);
    return table && g_pTableCluster->IsStrEnd(text, table, n, out);
}

bool TableClusterIsStrMid(const char* text, const char* name, int n, std::vector<CTableItemEx>& out,
                          std::vector<int>& positions) {
    CTable* table = FindTable(name);
    return table && g_pTableCluster->IsStrMid(text, table, n, out, positions);
}

bool TableClusterIsStrMid_R2L(const char* text, const char* name, int n, std::vector<CTableItemEx>& out,
                              std::vector<int>& positions) {
    CTable* table = FindTable(name);
    return table && g_pTableCluster->IsStrMid_R2L(text, table, n, out, positions);
}

bool TableClusterIsStrBeginEx(CLattice& lattice, const char* name, int n, int c0, std::vector<CTableItemEx>& out) {
    CTable* table = FindTable(name);
    if (!table || c0 < 0 || c0 >= lattice.columnCount) return false;
    // Success needs new items from this call, not just a true answer from the cluster.
    const size_t before = out.size();
    const std::string text = lattice.GetStr(c0, lattice.columnCount - 1);
    if (g_pTableCluster->IsStrBegin(text.c_str(), table, n, out) && out.size() > before) return true;
    // The unit fallback covers up to ten columns from c0, clipped at the last column: c0 3 of 20
    // columns tries columns 3 to 12.
    return FirstUnitOfEntries(lattice, table, c0, std::min(c0 + 9, lattice.columnCount - 1), out);
}

bool TableClusterIsStrEndEx(CLattice& lattice, const char* name, int n, int c0, std::vector<CTableItemEx>& out) {
    CTable* table = FindTable(name);
    if (!table || c0 < 0 || c0 >= lattice.columnCount) return false;
    const size_t before = out.size();
    // The text from column 0 through c0 is matched at its end, and the unit fallback looks only at
    // column c0.
    const std::string text = lattice.GetStr(0, c0);
    if (g_pTableCluster->IsStrEnd(text.c_str(), table, n, out) && out.size() > before) return true;
    return FirstUnitOfEntries(lattice, table, c0, c0, out);
}

bool TableClusterIsStrMidEx(CLattice& lattice, const char* name, int c0, std::vector<CTableItemEx>& out,
                            std::vector<int>& positions, CUnit* unit) {
    // Unlike the other lattice lookups, this one empties both lists first.
    out.clear();
    positions.clear();
    CTable* table = FindTable(name);
    if (!table) return false;
    const int last = lattice.columnCount - 1;
    // Only a list that IsStrMid filled ends the lookup; otherwise the unit search adds to what it
    // found, over columns c0 to the last column.
    if (IsStrMid(lattice, table, c0, out, positions) && Full(out)) return true;
    UnitsOfEntries(lattice, table, c0, last, c0, last, out, positions, unit);
    return !out.empty();
}

bool TableClusterIsStrMid_R2LEx(CLattice& lattice, const char* name, int c0, std::vector<CTableItemEx>& out,
                                std::vector<int>& positions, CUnit* unit) {
    CTable* table = FindTable(name);
    if (!table || c0 < 0) return false;
    // Its result is not used; only whether the list is full afterwards decides whether the unit
    // search runs, scanning columns from c0 down to 0.
    IsStrMid_R2L(lattice, table, c0, out, positions);
    if (!Full(out)) UnitsOfEntries(lattice, table, 0, c0, c0, 0, out, positions, unit);
    return !out.empty();
}

bool TableClusterIsStrMidUnit(CLattice& lattice, const char* name, std::vector<CTableItemEx>& out,
                              std::vector<int>& positions) {
    CTable* table = FindTable(name);
    if (!table) return false;
    // Takes every unit whose head word is not empty, differs from its word and names a table
    // entry. The result is true whenever the table exists, even when no item is found.
    for (int c = 0; c < lattice.columnCount; ++c)
        ForUnitsOfColumn(lattice, c, [&](CUnit& unit) {
            CTableItem* item = nullptr;
            if (unit.HeadWord.empty() || unit.HeadWord == unit.Word || !table->Lookup(unit.HeadWord.c_str(), item))
                return false;
            CTableItemEx result;
            result.word = unit.Word;
            // For example, head word X with entry value n gives "Syn=X n", and an empty entry
            // value gives "Syn=X".
            result.value = "Syn=" + unit.HeadWord + (item->value.empty() ? "" : " " + item->value);
            result.item = item;
            out.push_back(std::move(result));
            positions.push_back(c);
            // Returning false keeps the column scan going over every unit.
            return false;
        });
    return true;
}

bool IsItemIn(const char* word, const std::vector<CTableItemEx>& out) {
    // A null word gives false; otherwise the word is compared with each item's word.
    return word && std::any_of(out.begin(), out.end(), [&](const CTableItemEx& item) { return item.word == word; });
}

}  // namespace zel
