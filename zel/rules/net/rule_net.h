// CRuleNet: one compiled rule network as loaded from its block, with the
// lists of its index entry and the state it keeps per lattice while rules
// run on it (parameters and matching controls, keyed by the lattice's
// address). A network takes part in the lattice-destruction hook, so a
// lattice's entries leave every network when the lattice is destroyed.
// Rules may run on different lattices in different threads: the map of
// lattices is locked, each lattice's own state is not, as only the thread
// that runs the lattice touches it and it stays in place until the lattice
// is destroyed.
#pragma once

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "zel/lattice/kv_table.h"
#include "zel/rules/format/fsa_format.h"
#include "zel/rules/match/condition_units.h"
#include "zel/rules/match/unit_conditions.h"
#include "zel/rules/net/rs_config.h"

namespace zel {

class CLattice;

// One node: its forward record and its predecessors.
struct RULE_NODE {
    FsaForwardRecord next;
    FsaBackwardRecord prev;
};

class CRuleNet {
public:
    CRuleNet();
    ~CRuleNet();
    CRuleNet(const CRuleNet&) = delete;
    CRuleNet& operator=(const CRuleNet&) = delete;

    // ---- loading (rule_net_load.cpp) ----
    // Frees nodes, atoms, filter and length tables.
    void RuleExit();
    // The block at offset of an open data file.
    bool ReadNetDat(std::FILE* file, int64_t offset);
    // Decodes a block body; false (and nothing kept) for a bad body.
    bool RuleNetInit_Buf(const char* body, size_t size);
    // A file holding one block at offset 0.
    bool RuleInit(const char* path);

    // ---- parameters and controls (rule_params.cpp) ----
    // Applies the defaults, then text, to the lattice's controls and
    // parameters (made fresh on first use); false for a null text.
    bool SetRuleParam(CLattice* lattice, const char* text);
    // Controls back to their reset values (Dist kept), parameters emptied.
    void ClearParam(CLattice* lattice);
    bool GetParam(CLattice* lattice, const char* name, std::string& out) const;
    // The lattice's parameters in key order.
    std::map<std::string, std::string> GetParams(const CLattice* lattice) const;
    // The same without a copy: valid until the next change of the
    // lattice's parameters (an empty map when it has none).
    const std::map<std::string, std::string>& ParamsOf(const CLattice* lattice) const;
    // A number for the values ParamsOf gives now, unique for the process's
    // life, so that a text made of them can be kept while it stays the same;
    // 0 when the values have no such number (a text must be made afresh).
    uint64_t ParamsSerial(const CLattice* lattice) const;
    // The lattice's controls, or null when it has none.
    const CRSConfig* Controls(const CLattice* lattice) const;
    void GetMatch_From(CLattice* lattice, int& out) const;
    void GetMatch_To(CLattice* lattice, int last, int& out) const;
    void GetLen_LiHe(CLattice* lattice, int& out) const;
    // What GetMatch_From, GetMatch_To (with last), GetLen_LiHe and
    // IsArgCandidate give, with the lattice's state found once: a run asks
    // them all for every entry.
    struct RunLimits {
        int from = 0;
        int to = 0;
        int dist = kDefaultDist;
        bool candidate = false;
    };
    RunLimits GetRunLimits(const CLattice* lattice, int last) const;
    bool IsMatchLihe(CLattice* lattice) const;
    bool IsArgMatch(CLattice* lattice) const;
    bool IsArgCandidate(CLattice* lattice) const;
    bool IsMatchOrder(CLattice* lattice) const;
    int GetBoundType(CLattice* lattice) const;
    // Drops everything kept for the lattice.
    void ForgetLattice(const CLattice* lattice);

    // ---- lookups (rule_net_lookup.cpp) ----
    // The first-word filter test.
    bool CheckBIT(const char* word) const;
    // Length bounds of words starting (R) or ending (L) with text's characters.
    int GetMaxLen_R(const char* text) const;
    int GetMaxLen_L(const char* text) const;
    // The atom of a node, "" for a node without one.
    const std::string& AtomOf(int node) const;
    // Binary search of a node list sorted by the atoms of its nodes (in
    // reversed-character order for mode 2, byte order otherwise). Found:
    // out = the place in the list (mode 0: the node number) and true; not
    // found: out = the place where the word would go and false.
    bool bsearch(const std::vector<int32_t>& list, const char* word, uint32_t& out, int mode) const;
    // Mode 2, where a node also matches when its atom first occurs in text
    // at its end: offset = where that occurrence starts (0 for the whole
    // text), atom = the atom, position = its place in the list.
    bool bsearchFORLH(const std::vector<int32_t>& list, const char* text, int& offset, std::string& atom,
                      uint32_t& position) const;
    // After the filter test: the place of word among the word successors
    // (LookupWord) or predecessors (LookupWord_Prev) of node, or kNotFound.
    uint32_t LookupWord(int node, const char* word) const;
    uint32_t LookupWord_Prev(int node, const char* word) const;
    // The node number of word among the word successors of node, with its
    // weight; kNotFound (weight untouched) when absent.
    uint32_t LookupWordEx(int node, const char* word, float& weight) const;
    // Whether word is the atom of one of the other successors of node 0.
    bool LookupRet(const char* word) const;
    static constexpr uint32_t kNotFound = 0xFFFFFFFFu;

    // ---- atoms of attribute nodes as unit conditions (rule_net_load.cpp) ----
    // The condition of an attribute node compiled at load; null for other
    // nodes and for atoms that name the entry unit ("XB", "UEntry"), which
    // every attempt instantiates anew.
    // The number of the node's compiled condition, from 0 to
    // ConditionCount() - 1 (nodes of the same atom share one); -1 for none.
    int ConditionNumberOf(int node) const {
        return node >= 0 && static_cast<size_t>(node) < conditionOfNode_.size()
                   ? conditionOfNode_[static_cast<size_t>(node)]
                   : -1;
    }
    size_t ConditionCount() const { return conditionTests_.size(); }
    const ConditionTest& ConditionAt(int number) const { return *conditionTests_[static_cast<size_t>(number)]; }
    // Whether a parameter names a part of a compiled condition ('$' dropped),
    // which the run's atoms then carry instead: the compiled forms do not
    // hold for such a run.
    bool ParamsReachConditions(const std::map<std::string, std::string>& params) const;
    // The lattice's parameters (ParamsOf) and whether they reach the
    // compiled conditions (ParamsReachConditions), with the lattice's state
    // found once and the answer kept while the values stay: every attempt
    // asks both.
    struct AttemptParams {
        const std::map<std::string, std::string>& params;
        bool reachConditions;
    };
    AttemptParams ParamsForAttempt(const CLattice* lattice) const;

    // ---- entry conditions (entry_conditions.cpp) ----
    // One text of `conditions` whose entry name the entry index holds.
    struct EntryCondition {
        std::string entry;
        std::string text;          // the condition, its brackets dropped
        bool variable = false;     // names a parameter ('$'), so that each run has its own text
        PartedCondition compiled;  // of the text, when it is not variable
    };
    // The entry conditions, split and compiled once, on first use: every
    // lattice the network runs on asks them.
    const std::vector<EntryCondition>& EntryConditions() const;

    // Unique for the process's life: what a thread keeps of a network is
    // keyed by it, as a later network may take a freed one's address.
    const uint64_t serial;
    std::string name;
    int32_t longestEntry = 0;
    std::vector<uint8_t> filter;
    std::vector<uint16_t> lastCharTable;
    std::vector<uint16_t> firstCharTable;
    int32_t nodeCount = 0;
    int32_t startNode = 0;
    int32_t endNode = 0;
    std::vector<RULE_NODE> nodes;
    std::vector<std::string> atoms;
    std::map<std::string, std::vector<int32_t>> namedSets;
    // Set name -> decimal texts of its node numbers.
    CKVTable entryIndex;
    std::vector<std::string> libraries;
    std::vector<std::string> defaults;
    std::vector<std::string> conditions;

private:
    template <class Order, class Found>
    bool SearchList(const std::vector<int32_t>& list, Order order, Found found, uint32_t& place) const;
    using LatticeKey = uint64_t;
    static LatticeKey KeyOf(const CLattice* lattice) { return reinterpret_cast<uintptr_t>(lattice); }
    // What the network keeps for one lattice.
    struct LatticeState {
        bool configured = false;  // controls set once: Controls answers them
        CRSConfig controls;
        std::map<std::string, std::string> params;
        // ClearParam only marks params empty: the next SetRuleParam mostly
        // sets the same values again, and then keeps the map as it is.
        bool paramsCleared = false;
        // The serial of the prepared values params holds exactly, 0 when
        // it holds others too.
        uint64_t valuesSerial = 0;
        // ParamsReachConditions of the values numbered reachSerial (0: of
        // none yet) for the conditions compiled as numbered reachCompiled.
        uint64_t reachSerial = 0;
        uint64_t reachCompiled = 0;
        bool reachConditions = false;
        // Nodes of params dropped for other values, in key order, for the
        // next values.
        std::vector<std::map<std::string, std::string>::node_type> spareParams;
        // What SetRuleParam made of a text on cleared parameters, which
        // left the controls fresh: the text, the defaults it read then, the
        // controls it gave and the serial of the values. A run clears and
        // sets the same text again for each of its entries, and the host
        // its own one before and after: those take what the last time gave.
        // Kept only for texts whose controls depend on nothing else (no
        // Scope, which reads the lattice's units).
        struct MadeControls {
            std::string text;
            std::vector<std::string> defaults;
            CRSConfig controls;
            uint64_t valuesSerial = 0;  // 0: nothing kept
        };
        std::array<MadeControls, 2> madeControls;
        size_t nextMadeControls = 0;
    };
    // The lattice's state, or null when it has none.
    LatticeState* Find(const CLattice* lattice) const;
    // The same for a state the thread did not find last.
    [[gnu::noinline]] LatticeState* FindAfresh(const CLattice* lattice) const;
    // Makes every thread look its states up afresh: a state was dropped, and
    // its lattice's or network's address may come back for another.
    static void ForgetRememberedStates();
    // The lattice's state, made on first use.
    LatticeState& Ensure(const CLattice* lattice);
    void CompileConditions();

    std::vector<std::unique_ptr<ConditionTest>> conditionTests_;  // one per distinct atom
    // Unique to each compilation of the conditions for the process's life:
    // a lattice's state keeps answers about them, and a block may be loaded
    // again into the same network.
    uint64_t compiledSerial_ = 0;
    std::vector<int32_t> conditionOfNode_;  // by node, into conditionTests_; -1 for none
    mutable std::once_flag entryConditionsCompiled_;
    mutable std::atomic<bool> entryConditionsReady_{false};
    mutable std::vector<EntryCondition> entryConditions_;
    std::set<std::string> conditionParts_;
    // The first bytes of those parts (0 for an empty one): most parameters
    // start otherwise and are told apart without a look-up.
    std::bitset<256> conditionPartStarts_;

    mutable std::shared_mutex statesMutex_;  // guards the map, not the states
    std::map<LatticeKey, std::unique_ptr<LatticeState>> states_;
};

// The network's own name from a block name: the text after the first
// "tmp/", cut at the first ".old" that follows; other names stay whole.
std::string BlockNetName(const std::string& blockName);

}  // namespace zel
