#include "zel/rules/process/match_log.h"

#include <algorithm>
#include <string>

#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

std::string UnitHeadWord(CUnit& unit) { return unit.HeadWord.empty() ? unit.Word : unit.HeadWord; }

// The text shown in brackets for one path position.
std::string PositionWord(CLattice& lattice, const CMatchNodeEx& position) {
    if (position.index < 0) return lattice.GetStr(position.column + position.index + 1, position.column);
    UnitId id{position.column, position.index};
    CUnit* unit = lattice.GetUnit(id);
    if (!unit) return "";
    if (unit->UnitType == kUnitChar && unit->links.head.first >= 0) {
        UnitId headId = unit->links.head;
        if (CUnit* head = lattice.GetUnit(headId)) return UnitHeadWord(*head);
    }
    return UnitHeadWord(*unit);
}

}  // namespace

void JPLog_Match(CLattice& lattice, const CRuleNet& net) {
    if (!lattice.logOn || !lattice.keyValues) return;
    // Appended in place: a line is written for every match.
    std::string text;
    text.append("Match(").append(net.name).append("):");
    const int count = std::min(lattice.pathLength, static_cast<int>(lattice.matchPath.size()));
    for (int k = count - 1; k >= 0; --k) {
        const CMatchNodeEx& position = lattice.matchPath[static_cast<size_t>(k)];
        text.append(position.tag).append("(").append(PositionWord(lattice, position)).append(")");
        if (k > 0) text += '+';
    }
    text += "\nParam:";
    for (const auto& [key, value] : net.ParamsOf(&lattice)) text.append(" ").append(key).append("=").append(value);
    text += "\n";
    lattice.keyValues->Insert2KVEx("Log", text.c_str());
}

void JPLog_NewUnit(CLattice& lattice, const char* label, const char* reference) {
    if (!lattice.logOn || !lattice.keyValues || !reference) return;
    const CUnit* unit = lattice.GetLatticeUnit(reference);
    if (!unit) return;
    const std::string text = std::string(label ? label : "") + ":" + reference + " Word:" + unit->Word + "\n";
    lattice.keyValues->Insert2KVEx("Log", text.c_str());
}

}  // namespace zel
