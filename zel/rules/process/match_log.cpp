#include "zel/rules/process/match_log.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "zel/lattice/index_key_ids.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_net.h"

namespace zel {
namespace {

const std::string& UnitHeadWord(const CUnit& unit) { return unit.HeadWord.empty() ? unit.Word : unit.HeadWord; }

// Appends the text shown in brackets for one path position.
void AppendPositionWord(CLattice& lattice, const CMatchNodeEx& position, std::string& text) {
    if (position.index < 0) {
        text.append(lattice.GetStr(position.column + position.index + 1, position.column));
        return;
    }
    UnitId id{position.column, position.index};
    const CUnit* unit = lattice.GetUnit(id);
    if (!unit) return;
    if (unit->UnitType == kUnitChar && unit->links.head.first >= 0) {
        UnitId headId = unit->links.head;
        if (const CUnit* head = lattice.GetUnit(headId)) unit = head;
    }
    text.append(UnitHeadWord(*unit));
}

// The thread's line, with the text of the parameters it last showed: both
// keep their room from one match to the next, and the parameters a run
// holds are mostly the same for all its matches. Reached once per line: the
// compiler would otherwise look the thread_local up again, a call in a
// shared library, at every append.
struct ThreadLog {
    std::string line;
    std::string head;  // "Match(NAME):"
    uint64_t paramsSerial = 0;  // ParamsSerial of the values paramsText shows
    std::string paramsText;     // "\nParam:", the parameters and the line break
};

[[gnu::noinline]] ThreadLog& ThreadLogOf() {
    thread_local ThreadLog log;
    return log;
}

// "\nParam:", " key=value" for each of the network's parameters for the
// lattice, and the line break.
const std::string& ParamsText(CLattice& lattice, const CRuleNet& net, ThreadLog& log) {
    const uint64_t serial = net.ParamsSerial(&lattice);
    if (serial != 0 && serial == log.paramsSerial) return log.paramsText;
    log.paramsText.assign("\nParam:");
    for (const auto& [key, value] : net.ParamsOf(&lattice)) {
        log.paramsText.push_back(' ');
        log.paramsText.append(key).push_back('=');
        log.paramsText.append(value);
    }
    log.paramsText.push_back('\n');
    log.paramsSerial = serial;
    return log.paramsText;
}

// The line of a match. Its head and tail are mostly those of the thread's
// last line: each is kept whole, not joined again from its pieces.
void WriteMatchLine(CLattice& lattice, const CRuleNet& net, ThreadLog& log) {
    constexpr size_t kNameAt = 6;  // after "Match("
    if (log.head.size() != net.name.size() + kNameAt + 2 || log.head.compare(kNameAt, net.name.size(), net.name) != 0)
        log.head.assign("Match(").append(net.name).append("):");
    std::string& text = log.line;
    text.assign(log.head);
    const int count = std::min(lattice.pathLength, static_cast<int>(lattice.matchPath.size()));
    for (int k = count - 1; k >= 0; --k) {
        const CMatchNodeEx& position = lattice.matchPath[static_cast<size_t>(k)];
        text.append(position.tag).push_back('(');
        AppendPositionWord(lattice, position, text);
        text.push_back(')');
        if (k > 0) text.push_back('+');
    }
    text.append(ParamsText(lattice, net, log));
}

}  // namespace

void JPLog_Match(CLattice& lattice, const CRuleNet& net) {
    if (!lattice.logOn || !lattice.keyValues) return;
    ThreadLog& log = ThreadLogOf();
    WriteMatchLine(lattice, net, log);
    const std::string& line = log.line;
    // As Insert2KVEx("Log", line), with the log's set found once per
    // sentence instead of at every match.
    static const int logKey = IndexKeyId("Log");
    static const uint32_t logHash = KVHash("Log");
    lattice.IndexSet(logKey, "Log", logHash).insert(line.c_str());
}

void JPLog_NewUnit(CLattice& lattice, const char* label, const char* reference) {
    if (!lattice.logOn || !lattice.keyValues || !reference) return;
    const CUnit* unit = lattice.GetLatticeUnit(reference);
    if (!unit) return;
    const std::string text = std::string(label ? label : "") + ":" + reference + " Word:" + unit->Word + "\n";
    lattice.keyValues->Insert2KVEx("Log", text.c_str());
}

}  // namespace zel
