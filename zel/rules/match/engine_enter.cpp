// One matching attempt from an anchor, and the atoms it instantiates.
#include <algorithm>
#include <cstdlib>

#include "zel/lattice/lattice.h"
#include "zel/rules/match/engine.h"
#include "zel/rules/match/engine_search.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

void ResetInit(CLattice& lattice) {
    // Every attempt does this: the columns are walked, not indexed, and
    // each one's first unit is taken without the offset an index costs.
    auto column = lattice.columns.begin();
    for (int c = 0; c < lattice.columnCount; ++c, ++column) {
        // Each column must hold at least one unit, since front() is read without a check.
        CUnit& placeholder = column->units.front();
        placeholder.From = placeholder.To = c;
        // Index 0 is put back with the one-column span, so every attempt starts from the same
        // placeholders whatever the last one left.
        placeholder.id.second = 0;
    }
    lattice.pathLength = 0;
}

std::string GetHeadWord(CLattice& lattice, CUnit& unit) {
    CUnit* top = &unit;
    // A head chain that loops ends after as many steps as there are columns.
    for (int steps = 0; steps <= lattice.columnCount; ++steps) {
        UnitId head = top->links.head;
        // A negative column or index means the unit has no head, so the walk stops at it.
        if (head.first < 0 || head.second < 0) break;
        CUnit* next = lattice.GetUnit(head);
        // A missing unit or a unit heading itself also stops the walk, leaving top at the last
        // unit reached.
        if (!next || next == top) break;
        top = next;
    }
    if (top->UnitType == kUnitPlaceholder) return top->GetWord();  // a span: its characters
    return top->HeadWord.empty() ? top->Word : top->HeadWord;
}

bool IsEnd(const std::string& text, const std::string& word) {
    // Rounds word's length down to whole two-byte characters: a word of 5 bytes gives bytes = 4,
    // so only its first four bytes are compared with the last four of text, and an empty or
    // one-byte word always matches.
    const size_t bytes = word.size() / 2 * 2;
    return text.size() >= bytes && text.compare(text.size() - bytes, bytes, word, 0, bytes) == 0;
}

std::string TransferCW(const CRuleNet& net, CLattice& lattice, CUnit& entry, const std::string& atom) {
    // The parameters are fetched on each call; a search instantiating many atoms uses the map
    // overload to fetch them once.
    return TransferCW(net.GetParams(&lattice), lattice, entry, atom);
}

void CutAtom(const std::string& atom, std::vector<std::string>& parts, std::string& separators) {
    static const char kSeparators[] = "|_&-:=";
    parts.clear();
    separators.clear();
    // There is always one more part than separators. For example, "a|b=$c" gives parts a, b, $c
    // and separators "|=", while "a||b" gives an empty middle part and "a|" an empty last one.
    for (size_t start = 0;;) {
        const size_t cut = atom.find_first_of(kSeparators, start);
        parts.push_back(atom.substr(start, cut == std::string::npos ? std::string::npos : cut - start));
        if (cut == std::string::npos) return;
        separators += atom[cut];
        start = cut + 1;
    }
}

std::string TransferCW(const std::map<std::string, std::string>& params, CLattice& lattice, CUnit& entry,
                       const std::string& atom) {
    std::vector<std::string> parts;
    std::string separators;
    CutAtom(atom, parts, separators);
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        std::string& part = parts[k];
        if (part == "XB") {
            part = GetHeadWord(lattice, entry);
        } else if (part == "UEntry") {
            part = entry.Unit;
        } else if (auto found = params.find(part.c_str() + (part[0] == '$' ? 1 : 0)); found != params.end()) {
            part = found->second;
        }
        out += part;
        // Putting each part's own separator back after it rebuilds the atom in its original shape.
        if (k < separators.size()) out += separators[k];
    }
    return out;
}

namespace {

// Reads "(c,i)" as the scan "(%d,%d)" does (blanks before a number and a
// sign allowed, anything after the index ignored), without the cost of a
// formatted scan at every attempt.
bool ParseUnitId(const char* text, UnitId& id) {
    if (!text || *text != '(') return false;
    char* end = nullptr;
    // strtol skips leading blanks and takes a sign, so "( -3, 2)" reads as column -3, index 2.
    const long column = std::strtol(text + 1, &end, 10);
    if (end == text + 1 || *end != ',') return false;
    const char* index = end + 1;
    const long row = std::strtol(index, &end, 10);
    // Example: "(4,-2)" gives {4, -2}; "(,3)" and "(4,)" fail because no digits follow.
    if (end == index) return false;
    id = {static_cast<int>(column), static_cast<int>(row)};
    return true;
}

}  // namespace

bool FSA_Match_Enter(CLattice& lattice, const char* entryUnit, CRuleNet& net, int entryNode, int from, int to,
                     int dist, const MatchAction& act) {
    UnitId id;
    if (!ParseUnitId(entryUnit, id)) {
        // Even an unreadable entry empties the path first, like every other failed attempt.
        ResetInit(lattice);
        return false;
    }
    return FSA_Match_Enter(lattice, id, net, entryNode, from, to, dist, act);
}

bool FSA_Match_Enter(CLattice& lattice, UnitId entryUnit, CRuleNet& net, int entryNode, int from, int to, int dist,
                     const MatchAction& act) {
    // The reset comes before any check, so a rejected node or unit still leaves an empty path.
    ResetInit(lattice);
    if (entryNode < 0 || entryNode >= net.nodeCount) return false;
    MatchEntry entry;
    entry.id = entryUnit;
    entry.unit = lattice.GetUnit(entry.id);
    if (!entry.unit) return false;
    if (entry.id.second < 0) {
        // A negative index names a span. Example: (5,-3) covers columns 3..5.
        entry.From = entry.id.first + entry.id.second + 1;
        entry.To = entry.id.first;
    } else {
        entry.From = entry.unit->From;
        entry.To = entry.unit->To;
    }
    const CRSConfig* controls = net.Controls(&lattice);
    const int last = lattice.columnCount - 1;
    // A scope that leaves the entry unit outside anchors the attempt at the
    // border column's character unit, which remembers the entry unit.
    if (controls && controls->scope && (entry.To < from || entry.From > to)) {
        // The range grows by the border column for the rest of the attempt. Example: from = 4 with
        // the entry ending at 2 makes from 3, and 3 is the border.
        const int border = entry.To < from ? --from : ++to;
        if (border < 0 || border > last) return false;
        UnitId id{border, 1};
        CUnit* anchor = lattice.GetUnit(id);
        if (!anchor) return false;
        // Linking the anchor's head to the entry lets GetHeadWord, and so XB, reach the entry unit
        // from the anchor.
        anchor->links.head = entry.id;
        entry.id = id;
        entry.unit = anchor;
        entry.From = entry.To = border;
    }
    entry.idText = UnitIdText(entry.id);
    MatchLimits limits;
    limits.Dist = dist;
    if (controls) {
        limits.gap = controls->gap;
        limits.Order = controls->Order;
        limits.Bound = controls->Bound;
    }
    MatchSearch search(lattice, net, entry, limits);
    CMatchNode first{UNKOWN_ENTER, entry.id.first, entry.id.second, entryNode, -1, -1};
    // In Order the forward search starts just after the entry, clamped to the last column.
    // Example: entry.To = 7 and last = 9 give 8.
    const int start = limits.Order ? std::min(entry.To + 1, last) : from;
    search.MatchRule_Next(first, true, start, to);
    // From 1 and From 0 both give 0, so the backward end never falls below column 0.
    const int end = limits.Order ? (entry.From < 2 ? 0 : entry.From - 1) : to;
    search.MatchRule_Prev(first, true, from, end);
    if (controls && controls->candidate) {
        MergeMatchNetCandidate(lattice, search.forward, search.backward, act);
        // In candidate mode the result is true even when no match was handed to act.
        return true;
    }
    lattice.pathLength = 0;
    std::string& action = search.ActionRoom();
    action.clear();
    const bool merged = MergeMatchNetMaxLen(lattice, search.forward, search.backward, action);
    // act runs only for a merged match that put positions in the path.
    if (merged && lattice.pathLength > 0 && act) act(lattice, action);
    return merged;
}

}  // namespace zel
