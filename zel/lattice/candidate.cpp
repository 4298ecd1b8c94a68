#include "zel/lattice/candidate.h"

#include <cstdio>

#include "zel/lattice/reused_text.h"

namespace zel {

void CCandidate::ClearColumn(std::string_view character) {
    unitCount = 0;
    nextCount = 0;
    // A column mostly held a character before: its two bytes are rewritten.
    SetReusedText(text, character);
    chunkUnitId.clear();
    clauseNo = 0;
    chunkNo = -1;
    posCode = kPosPunc;
}

std::string CCandidate::GetNextInfo() const {
    std::string out = " Word:";
    char item[32];
    for (int i = 0; i < nextCount; ++i) {
        const UnitId& id = next[static_cast<size_t>(i)];
        std::snprintf(item, sizeof item, "(%d %d)", id.first, id.second);
        out += item;
    }
    return out;
}

}  // namespace zel
