/*
 * Maps attribute names to Switch_Type codes from the single table kNames, including alternative
 * spellings and case forms. InitName2Type copies the table into the global map g_mName2Type.
 * LookupKeyList instead uses a static index, built on its first call, that groups the names by
 * length.
 */
#include "zel/lattice/attribute_names.h"

#include <cstring>
#include <utility>
#include <vector>

namespace zel {

std::map<std::string, Switch_Type> g_mName2Type;

namespace {

// Several spellings share a code; for example, "UF" and "HeadWord" both give SW_HeadWord. Matching
// is exact, so each accepted case form has its own entry.
constexpr std::pair<const char*, Switch_Type> kNames[] = {
    {"Word", SW_Word},
    {"HeadWord", SW_HeadWord}, {"UF", SW_HeadWord},
    {"Func", SW_Func}, {"Function", SW_Func},
    {"Prefix", SW_Prefix},
    {"Suffix", SW_Suffix},
    {"ChunkID", SW_ChunkID}, {"ChunkId", SW_ChunkID}, {"chunkid", SW_ChunkID}, {"chunkID", SW_ChunkID},
    {"ClauseID", SW_ClauseID}, {"ClauseId", SW_ClauseID}, {"Clauseid", SW_ClauseID}, {"clauseid", SW_ClauseID},
    {"GroupID", SW_GroupID}, {"GroupId", SW_GroupID},
    {"ChunkPos", SW_ChunkPos}, {"chunkPos", SW_ChunkPos}, {"Chunkpos", SW_ChunkPos}, {"chunkpos", SW_ChunkPos},
    {"ClausePos", SW_ClausePos},
    {"From", SW_From},
    {"To", SW_To},
    {"Len", SW_Len},
    {"Name", SW_Name},
    {"Info", SW_Info},
    {"ColNo", SW_ColNo},
    {"HeadChild", SW_HeadChild},
    {"Tree", SW_Tree},
    {"Unit", SW_Unit}, {"UnitNo", SW_Unit},
    {"UChunk", SW_UChunk},
    {"UChunkWord", SW_UChunkWord}, {"UChunkWords", SW_UChunkWord}, {"UChunkChild", SW_UChunkWord},
    {"UChunkUnits", SW_UChunkWord}, {"UChunkUnit", SW_UChunkWord},
    {"UChunkHead", SW_UChunkHead}, {"UChunkHeadUnit", SW_UChunkHead},
    {"ULeft", SW_ULeft}, {"ULeftNear", SW_ULeft}, {"ULeftUnit", SW_ULeft},
    {"ULefts", SW_ULefts}, {"ULeftSent", SW_ULefts},
    {"ULeftChar", SW_ULeftChar},
    {"ULeftChunk", SW_ULeftChunk},
    {"ULeftClause", SW_ULeftClause},
    {"ULeftGroup", SW_ULeftGroup},
    {"URight", SW_URight}, {"URightNear", SW_URight}, {"URightUnit", SW_URight},
    {"URightChar", SW_URightChar},
    {"URights", SW_URights}, {"URightSent", SW_URights},
    {"URightChunk", SW_URightChunk},
    {"URightClause", SW_URightClause},
    {"URightGroup", SW_URightGroup},
    {"USegFrom", SW_USegFrom},
    {"UEntry", SW_UEntry},
    {"UColl", SW_UColl}, {"UCollocation", SW_UColl}, {"UHead", SW_UColl},
    {"UParent", SW_UParent}, {"UTreeParent", SW_UParent},
    {"UChild", SW_UChild}, {"UTreeChild", SW_UChild},
    {"UHeadPhr", SW_UHeadPhr},
    {"Node", SW_Node},
};

// This is evaluated at compile time so that kLongest can size byLength_. The characters are
// counted by hand because std::strlen is not constexpr.
constexpr size_t LongestName() {
    size_t longest = 0;
    for (const auto& [name, code] : kNames) {
        size_t length = 0;
        while (name[length]) ++length;
        if (length > longest) longest = length;
    }
    return longest;
}

// The names by length: every attribute a unit takes is looked up here, and
// a lookup compares the few names of its length.
class NamesByLength {
public:
    NamesByLength() {
        for (const auto& [name, code] : kNames) byLength_[std::strlen(name)].push_back({name, code});
    }

    bool Find(const char* name, Switch_Type& code) const {
        // strnlen reads at most kLongest + 1 bytes, so a longer name is rejected without being
        // scanned to its end.
        const size_t length = strnlen(name, kLongest + 1);
        if (length > kLongest) return false;
        for (const auto& [known, knownCode] : byLength_[length]) {
            // The first-character test is a quick filter. Both strings have the same length, so
            // the memcmp is an exact match.
            if (known[0] != name[0] || std::memcmp(known, name, length) != 0) continue;
            code = knownCode;
            return true;
        }
        return false;
    }

private:
    static constexpr size_t kLongest = LongestName();
    std::vector<std::pair<const char*, Switch_Type>> byLength_[kLongest + 1];
};

}  // namespace

void InitName2Type() {
    for (const auto& [name, code] : kNames) g_mName2Type[name] = code;
}

bool LookupKeyList(const char* name, Switch_Type& code) {
    // A function-local static is built once, and C++ guarantees its initialisation runs once even
    // under concurrent calls. A null name gives false without a lookup.
    static const NamesByLength names;
    return name && names.Find(name, code);
}

}  // namespace zel
