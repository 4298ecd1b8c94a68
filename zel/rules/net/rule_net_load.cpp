// Loading a network from its block.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "common/platform/file_handle.h"
#include "zel/lattice/error_msg.h"
#include "zel/rules/format/rule_hash.h"
#include "zel/rules/match/engine.h"
#include "zel/rules/net/rule_net.h"

namespace zel {

namespace {

// The byte is taken as unsigned so it indexes the 256-bit set; an empty text maps to 0.
size_t FirstByte(const std::string& text) { return text.empty() ? 0 : static_cast<unsigned char>(text[0]); }

// Counts compilations. Adding 1 after fetch_add makes the first serial 1, so 0 keeps meaning
// "none".
std::atomic<uint64_t> g_lastCompiledSerial{0};

}  // namespace

// "x/tmp/NET.old.dat" gives "NET". ".old" is searched only after "tmp/", and "tmp/NET" gives
// "NET".
std::string BlockNetName(const std::string& blockName) {
    size_t tmp = blockName.find("tmp/");
    if (tmp == std::string::npos) return blockName;
    std::string name = blockName.substr(tmp + 4);
    size_t old = name.find(".old");
    return old == std::string::npos ? name : name.substr(0, old);
}

// namedSets, entryIndex, name and conditionOfNode_ are left as they are; RuleNetInit_Buf resets or
// refills them itself.
void CRuleNet::RuleExit() {
    nodes.clear();
    atoms.clear();
    filter.clear();
    lastCharTable.clear();
    firstCharTable.clear();
    conditionTests_.clear();
    conditionParts_.clear();
    conditionPartStarts_.reset();
    nodeCount = startNode = endNode = 0;
    longestEntry = 0;
}

bool CRuleNet::ReadNetDat(std::FILE* file, int64_t offset) {
    std::string body;
    return ReadFsaBlockAt(file, offset, body) && RuleNetInit_Buf(body.data(), body.size());
}

bool CRuleNet::RuleNetInit_Buf(const char* body, size_t size) {
    FsaBlock block;
    // Decoding happens before anything is cleared, so a bad body leaves the current contents
    // intact.
    if (!DecodeFsaBody(std::string_view(body, size), block)) return false;
    RuleExit();
    namedSets.clear();
    entryIndex.Clear();
    name = BlockNetName(block.name);
    longestEntry = block.longest;
    filter = std::move(block.filter);
    nodeCount = static_cast<int32_t>(block.forward.size());
    startNode = block.startNode;
    endNode = block.endNode;
    atoms = std::move(block.atoms);
    // The backward list may be shorter than the forward one; nodes past its end keep an empty
    // predecessor record.
    nodes.resize(block.forward.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].next = std::move(block.forward[i]);
        if (i < block.backward.size()) nodes[i].prev = std::move(block.backward[i]);
    }
    lastCharTable = std::move(block.lastCharTable);
    firstCharTable = std::move(block.firstCharTable);
    // Ten sets give 21 buckets. The count is capped at 65536, and the table is only created when
    // there are sets.
    if (!block.sets.empty() && entryIndex.BucketCount() == 0) {
        // Sized to the sets: the bucket count is not visible from outside.
        entryIndex.New_Table(static_cast<int>(std::min<size_t>(block.sets.size() * 2 + 1, 65536)));
    }
    for (FsaNodeSet& set : block.sets) {
        // Set names too long for a table key are left out of entryIndex but still reach namedSets;
        // each node goes in as decimal text.
        if (set.name.size() < kKVKeySize - 1) {
            for (int32_t node : set.nodes) entryIndex.Insert2KVEx(set.name.c_str(), std::to_string(node).c_str());
        }
        namedSets[set.name] = std::move(set.nodes);
    }
    // This runs last because it reads atoms and nodes through AtomOf.
    CompileConditions();
    return true;
}

// Every attempt tests the conditions of attribute nodes on the units next
// to the state it extends; compiled here once, they are not taken apart
// for each of those tests.
void CRuleNet::CompileConditions() {
    // Each load gets a new serial, so answers about conditions that lattice states kept from an
    // earlier load no longer match.
    compiledSerial_ = g_lastCompiledSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    conditionTests_.clear();
    conditionOfNode_.assign(nodes.size(), -1);
    std::vector<std::string> parts;
    std::string separators;
    std::map<std::string, int32_t> numberOfAtom;
    auto compile = [&](int32_t node) {
        // Attribute nodes out of range, or already compiled through another node, are skipped.
        if (node < 0 || node >= nodeCount || static_cast<size_t>(node) >= nodes.size() ||
            conditionOfNode_[static_cast<size_t>(node)] >= 0)
            return;
        const std::string& atom = AtomOf(node);
        CutAtom(atom, parts, separators);
        // An atom with an "XB" or "UEntry" part gets no compiled condition, and none of its parts
        // are recorded.
        for (const std::string& part : parts)
            if (part == "XB" || part == "UEntry") return;
        for (const std::string& part : parts) {
            // A leading '$' is dropped, so "$Foo" and "Foo" both record "Foo".
            const std::string name = part.substr(!part.empty() && part[0] == '$');
            conditionPartStarts_.set(FirstByte(name));
            conditionParts_.insert(name);
        }
        // emplace returns the existing number for an atom seen before, so its nodes share one
        // ConditionTest.
        const auto [known, added] = numberOfAtom.emplace(atom, static_cast<int32_t>(conditionTests_.size()));
        if (added) conditionTests_.push_back(std::make_unique<ConditionTest>(atom));
        conditionOfNode_[static_cast<size_t>(node)] = known->second;
    };
    for (const RULE_NODE& node : nodes) {
        for (int32_t attribute : node.next.attrs) compile(attribute);
        for (int32_t attribute : node.prev.attrs) compile(attribute);
    }
}

bool CRuleNet::ParamsReachConditions(const std::map<std::string, std::string>& params) const {
    for (const auto& param : params)
        if (conditionPartStarts_.test(FirstByte(param.first)) && conditionParts_.count(param.first)) return true;
    return false;
}

bool CRuleNet::RuleInit(const char* path) {
    qz::FileHandle file = qz::OpenFile(path, "rb");
    if (!file) {
        _ErrorMsg("Error read %s.\n", path);
        return false;
    }
    return ReadNetDat(file.get(), 0);
}

const std::string& CRuleNet::AtomOf(int node) const {
    static const std::string none;
    // Out-of-range nodes and nodes with a negative atom number both give the shared empty string.
    if (node < 0 || node >= nodeCount) return none;
    int atom = nodes[static_cast<size_t>(node)].next.atom;
    return atom < 0 ? none : atoms[static_cast<size_t>(atom)];
}

bool CRuleNet::CheckBIT(const char* word) const { return FilterHas(filter, word); }

// Words starting with text's characters use firstCharTable; GetMaxLen_L uses lastCharTable with
// the flag set.
int CRuleNet::GetMaxLen_R(const char* text) const { return LengthBound(text, firstCharTable, false); }

int CRuleNet::GetMaxLen_L(const char* text) const { return LengthBound(text, lastCharTable, true); }

}  // namespace zel
