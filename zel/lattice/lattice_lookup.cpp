#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zel/lattice/lattice.h"

namespace zel {

namespace {

// The number at the start of text as atoi reads it. Actions name units all
// the time, so plain digits are read here; a sign, blanks or a number too
// long for an int are left to atoi.
int LeadingNumber(const char* text) {
    constexpr int kSafeDigits = 9;
    int value = 0, digits = 0;
    for (; digits < kSafeDigits && text[digits] >= '0' && text[digits] <= '9'; ++digits)
        value = value * 10 + (text[digits] - '0');
    const bool more = text[digits] >= '0' && text[digits] <= '9';
    return digits == 0 || more ? std::atoi(text) : value;
}

// "(c,i)": false without the comma; column and index as far as they read.
bool ParseIdText(const char* text, int& column, int& index) {
    column = LeadingNumber(text + 1);
    const char* comma = std::strchr(text + 1, ',');
    if (!comma) return false;
    index = LeadingNumber(comma + 1);
    return true;
}

// The match path is stored from the last matched node back to the first.
const CMatchNodeEx& NodeAt(const std::vector<CMatchNodeEx>& path, int pathLength, int position) {
    return path[static_cast<size_t>(pathLength - 1 - position)];
}

}  // namespace

bool CLattice::GetNode(const char* reference, int& column, int& index) {
    if (!reference || !*reference) return false;
    if (*reference == '(') {
        return ParseIdText(reference, column, index) && HoldsReference(column, index);
    }
    // A pattern variable ("$" and its tag numbers) names the position it
    // was bound to; -1 is the only negative position a number may give.
    int p = std::atoi(reference), to = 0;
    if (*reference == '$' && !GetTagNoInfo(reference + 1, p, to, matchPath, pathLength)) return false;
    const int position = p >= -1 ? PathPosition(p) : -1;
    if (position < 0) return false;
    const CMatchNodeEx& node = matchPath[static_cast<size_t>(position)];
    column = node.column;
    index = node.index;
    // A path may come from the host or from another sentence: its column
    // and index are only trusted once the lattice holds them.
    if (!HoldsReference(column, index)) return false;
    if (index < 0) {
        CUnit& placeholder = columns[static_cast<size_t>(column)].units[0];
        // A span reaching before column 0 is clamped to the sentence.
        placeholder.From = std::max(0, column + index + 1);
        placeholder.To = column;
    }
    return true;
}

int CLattice::PathPosition(int n) const {
    const int length = std::min(pathLength, static_cast<int>(matchPath.size()));
    const int position = n >= 0 ? length - 1 - n : -n - 1;
    return position >= 0 && position < length ? position : -1;
}

bool CLattice::PathUnit(int n, UnitId& id) const {
    const int position = PathPosition(n);
    if (position < 0) return false;
    const CMatchNodeEx& node = matchPath[static_cast<size_t>(position)];
    if (!HoldsReference(node.column, node.index)) return false;
    const CCandidate& column = columns[static_cast<size_t>(node.column)];
    if (node.index < 0) {
        // A word matched as a span names the unit that covers exactly that
        // span, the latest one added; a span no unit covers, the column.
        const int from = node.column + node.index + 1;
        if (from < 0) return false;
        for (int i = column.unitCount - 1; i >= reservedUnits; --i) {
            const CUnit& unit = column.units[static_cast<size_t>(i)];
            if (unit.From == from && unit.To == node.column) {
                id = {node.column, i};
                return true;
            }
        }
        id = {node.column, 0};
        return true;
    }
    const CUnit& unit = column.units[static_cast<size_t>(node.index)];
    // A character unit with a head stands for its head (one step).
    if (node.index == 1 && HoldsReference(unit.links.head.first, unit.links.head.second) &&
        unit.links.head.second >= 0)
        id = unit.links.head;
    else
        id = {node.column, node.index};
    return true;
}

std::string CLattice::PathUnitText(int n) {
    UnitId id;
    return PathUnit(n, id) ? UnitIdText(id) : std::string();
}

CUnit* CLattice::GetUnit(const char* reference, int& index) {
    int column = -1;
    if (!GetNode(reference, column, index)) return nullptr;
    if (!HoldsReference(column, index)) return nullptr;
    CCandidate& candidate = columns[static_cast<size_t>(column)];
    if (index >= 0) return &candidate.units[static_cast<size_t>(index)];
    CUnit& placeholder = candidate.units[0];
    placeholder.From = std::max(0, column + index + 1);
    placeholder.To = column;
    return &placeholder;
}

CUnit* CLattice::GetUnit(int c) {
    if (c < 0 || c >= columnCount) return nullptr;
    for (int k = c; k < columnCount; ++k) {
        CCandidate& column = columns[static_cast<size_t>(k)];
        for (int i = column.unitCount - 1; i >= reservedUnits; --i) {
            CUnit& unit = column.units[static_cast<size_t>(i)];
            if (unit.From <= c && c <= unit.To) return &unit;
        }
    }
    return nullptr;
}

CUnit* CLattice::GetLatticeUnit(const char* idText) {
    if (!idText || *idText != '(') return nullptr;
    UnitId id;
    if (!ParseIdText(idText, id.first, id.second)) return nullptr;
    if (id.second < 0) id.second = 0;
    return GetUnit(id);
}

bool CLattice::GetTagNoInfo(const char* tags, int& from, int& to, const std::vector<CMatchNodeEx>& path,
                            int pathLength) {
    if (!tags) return false;
    const int length = std::min(pathLength, static_cast<int>(path.size()));
    std::string list(tags, std::min(std::strlen(tags), kUnitTextSize - 1));
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find('@', start);
        if (end == std::string::npos) end = list.size();
        std::string tag = list.substr(start, end - start);
        start = end + 1;
        if (tag.empty()) continue;
        const int t = std::atoi(tag.c_str());
        from = t;
        int found = -1;
        for (int p = 0; p < length && found < 0; ++p)
            if (NodeAt(path, length, p).node == t) found = p;
        if (found >= 0) from = found;
        if (t > 0 && t % 2 == 1) {
            int closing = -1;
            for (int q = length - 1; q >= 0 && closing < 0; --q)
                if (NodeAt(path, length, q).node == t + 1) closing = q;
            if (closing >= 0) to = closing;
            if (found >= 0) return true;
            if (closing >= 0) from = closing;
        } else {
            to = found >= 0 ? found : t;
            if (found >= 0) return true;
        }
    }
    return false;
}

bool CLattice::GetDictUnitsEx(int from, int to, int kind) {
    dictUnitCount = 0;
    if (to < from) return true;
    if (from < 0 || to >= columnCount) return false;
    for (int c = to; c >= 0;) {
        CCandidate& column = columns[static_cast<size_t>(c)];
        if (column.unitCount <= 0) return false;
        CUnit& unit = column.units[static_cast<size_t>(column.unitCount - 1)];
        if (unit.UnitType != kind || unit.From < from) return false;
        if (dictUnits.size() == static_cast<size_t>(dictUnitCount)) dictUnits.emplace_back();
        dictUnits[static_cast<size_t>(dictUnitCount++)] = unit.id;
        if (unit.From <= from) return true;
        // A unit always ends at its column, so the walk moves left.
        if (unit.From > c) return false;
        c = unit.From - 1;
    }
    return false;
}

std::string_view CLattice::GetLeftBuff(int p, int k) const {
    const int characters = static_cast<int>(normSentence.size() / 2);
    if (p < 0 || p > characters) return {};
    const int n = std::max(0, std::min(p, k));
    return std::string_view(normSentence).substr(static_cast<size_t>(p - n) * 2, static_cast<size_t>(n) * 2);
}

std::string_view CLattice::GetRightBuff(int p, int k) const {
    const int characters = static_cast<int>(normSentence.size() / 2);
    if (p < 0 || p >= characters) return {};
    const int rest = characters - p - 1;
    const int n = characters > p + k + 1 ? std::max(0, k) : rest;
    return std::string_view(normSentence).substr(static_cast<size_t>(p + 1) * 2, static_cast<size_t>(n) * 2);
}

std::string CLattice::GetStr(int from, int to) const {
    std::string text;
    from = std::max(from, 0);
    to = std::min(to, columnCount - 1);
    for (int c = from; c <= to; ++c) text += columns[static_cast<size_t>(c)].text;
    return text;
}

}  // namespace zel
