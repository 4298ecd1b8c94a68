// CLattice: everything the grammar library knows about one sentence. The
// normalised sentence is cut into columns, one per two-byte character;
// every analysis result is a unit stored in the column of its last
// character. A lattice owns its Lua state (where rule actions run), a
// message buffer, two key-value tables (relations; lattice-wide values and
// the unit index) and up to three nested lattices below it, which share the
// top lattice's Lua state and message buffer.
//
// Members are grouped by the part of the library that works on them; each
// group's operations live in their own source file (lattice_life.cpp: set-up
// and tear-down, lattice_build.cpp: building from text).
#pragma once

#include <array>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "zel/lattice/bt_lattice_sentence.h"
#include "zel/lattice/candidate.h"
#include "zel/lattice/char_class.h"
#include "zel/lattice/held_back_filings.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/rule_info.h"
#include "zel/lattice/shared_word_tables.h"
#include "zel/lattice/unit.h"
#include "zel/models/bt_parser.h"
#include "zel/models/crf_column.h"

struct lua_State;

namespace zel {

class CRuleNet;
class CQAVTree;
class CCRFModel;
struct CollMatch;

// The collocation configuration of one table: the attribute text of its
// "#Global" item; its "Limit" values are the conditions a unit must meet.
using CConfigColl = CKVTable;

// Leaves one new Lua table on the stack: each key of the attribute text
// (a bare item under "Tag") holding the array of its values; values = the
// same as lists. Returns 1.
int NewOperation2Table(lua_State* L, const char* attributes, std::map<std::string, std::vector<std::string>>& values);

// Size of a lattice's message buffer.
constexpr size_t kLatticeMsgSize = 1048576;
// A lattice with more ancestors than this is not set up.
constexpr int kMaxAncestors = 2;

// "a,b" -> a and b; "a" -> a and a.
void GetFromTo(const char* text, int& from, int& to);

// Head id, dependent id and name written one after the other.
std::string RelationKey(const char* head, const char* dependent, const char* name);
// Up to the first ')', up to the second ')', and the rest.
void SplitRelation(const char* key, std::string& head, std::string& dependent, std::string& name);

constexpr int kMatchTagSize = 512;

// One node of a completed rule match.
struct CMatchNodeEx {
    std::string tag;  // at most 511 bytes
    int column = -1;
    int index = -1;
    int node = -1;

    // From a node record of length bytes: node number, unit column and
    // unit index as little-endian int32, then the tag.
    bool Decode(const char* record, int length);
};

class CLattice {
public:
    CLattice();
    // Frees everything the lattice owns (its Lua state unless it shares its
    // parent's, tables, buffer, unit tables and nested lattices), whether or
    // not LatticeExit ran first.
    ~CLattice();
    CLattice(const CLattice&) = delete;
    CLattice& operator=(const CLattice&) = delete;

    // ---- set-up and tear-down (lattice_life.cpp) ----
    // Empties this lattice and the chain below it; with full, first creates
    // what is missing (buffer, tables, Lua state, one child). false only
    // when full set-up is refused for a lattice with more than two
    // ancestors (which is still emptied).
    bool LatticeInit(bool full);
    // With full, releases this lattice's tables, buffer, Lua state and unit
    // tables; always destroys the nested lattices below it.
    bool LatticeExit(bool full);
    // Gives a lattice that has no state yet its own, which it closes as one
    // it made; for a state made otherwise than LatticeInit would make it.
    void AdoptLuaState(lua_State* state);
    // A new, empty table for a unit's attributes or features, freed with
    // the lattice's unit tables.
    CKVTable* NewUnitTable();
    // What every character unit of the class holds ("Char" its class,
    // "Type=Char"), made once for the lattice and shared by those units.
    CKVTable& CharacterClassTable(CharClass charClass);
    CLattice* child() const { return child_.get(); }
    CLattice* parent() const { return parent_; }
    void SetLogon() { logOn = true; }

    // ---- building from text (lattice_build.cpp) ----
    // false for an empty text; rebuilds only when the normalised text
    // differs from the current one (or the lattice was never set up).
    bool LatticeBuild(const char* text);
    // The columns with their placeholder and character units.
    bool BuildInitLattice(const char* text);
    // The same for a text whose normalised form (NormalizedSentence) the
    // caller already made.
    bool BuildInitLattice(const char* text, std::string_view normalized);

    // ---- adding and reducing units (lattice_units.cpp) ----
    // Adds (or, with reuse, finds by word) a unit ending at column c and
    // gives its identifier text in outId; attributes "NONE" adds nothing
    // new. false only for a column outside the lattice.
    bool AddNewUnit(int c, const char* word, int kind, std::string& outId, int node, bool reuse,
                    const char* attributes);
    // A new unit takes the attributes the lexicon table holds for it.
    void AddLexiconAttributes(CUnit& unit);
    // Whether from..to may become a unit without cutting through the latest
    // units at its ends; covering = a single unit reaching beyond it.
    bool IsSegment(int from, int to, CUnit*& covering);
    // One word unit over match positions from..to (the whole match when
    // either is outside it); false for an empty match.
    bool Reduce(int from, int to, std::string& outId);
    // Words of the part-of-speech dictionary over the whole sentence.
    bool LookupDictForSeg();

    // ---- relations (relations.cpp) ----
    // A relation is keyed by head id, dependent id and name written one
    // after the other; its record holds attribute text and a score.
    bool AddRelation(const char* head, const char* dependent, const char* name);
    // key=value, or with an empty value every item of the attribute text
    // key; each pair also indexes the relation under pair + '@'.
    void AddRelationKV(const char* head, const char* dependent, const char* name, const char* key,
                       const char* value);
    // Null when the relation is absent.
    const char* GetRelationKVStr(const char* head, const char* dependent, const char* name);
    float GetRelationScore(const char* head, const char* dependent, const char* name);
    void AddRelationScore(const char* head, const char* dependent, const char* name, int score);
    // A feature keeps its first weight.
    void AddRoleFeature2Score(const char* head, const char* dependent, const char* name, const char* feature,
                              int weight);
    void GetFeature2Score(const char* head, const char* dependent, const char* name,
                          std::vector<std::pair<std::string, int>>& features, int& n);
    // The value of the unit's attribute role with the best relation score
    // above -10; empty when none.
    std::string GetBestArg(const char* unitId, const char* role);
    // For each "CollRole" value with a best argument: appends both.
    void GetBestArg(const char* unitId, std::vector<std::string>& roles, std::vector<std::string>& args);

    // ---- text output and logs (lattice_text.cpp) ----
    // The whole sentence: units chosen right to left by the condition are
    // written as "Word/condition", uncovered characters as they stand.
    std::string GetLatticeString(const char* condition);
    // The whole sentence with the units chosen in columns from..to written
    // as "[word/POS]" (format 4) or "[word POS]" (format 1).
    std::string GetLatticeString(const char* condition, int from, int to, int format);
    // Only columns from..to: chosen units as "word/POS " and the gaps.
    std::string GetLatticeInfo(const char* condition, int from, int to);
    // "[Root" with "[POS inner text]" for each chunk of the chunk chain, "]".
    std::string Chunk2Tree();
    // Words from the unit up its head links; head = the last one reached.
    // A reference that is not an identifier text is itself the word.
    void GetHeadInfo(const char* reference, std::vector<std::string>& chain, std::string& head);
    // Log lines are values of "Log" in the key-value table.
    bool CollectLog(std::vector<std::string>& lines);
    bool AddLog(const std::vector<std::string>& lines);

    // ---- bracketing trees (lattice_trees.cpp) ----
    // The parser's builds over this lattice's columns.
    bool CreateBT(int mode, int first, int last);
    bool CreateBT_Simple(bool unitFlag, int first, int last);
    // Clause ranges (first column, column after the last) of the stretches
    // between full-width commas.
    void SplitSentence();
    // Without a tree line the one range (0, last column); with one the span
    // (first, last) of every node whose first child is a leaf and that
    // covers at least five columns, in node order.
    void SplitSentenceEx();
    // Attaches a tree reader (not owned; null detaches it).
    void SetQAVTree(CQAVTree* tree) { qavTree = tree; }
    // b's tree node is the next sibling of a's in the attached tree.
    bool IsTreeLink(const CUnit& a, const CUnit& b) const;
    // Every bracketing tree of a lattice is of the one kind, 0.
    int GetBTType() const { return 0; }

    // ---- CRF segmentation (lattice_crf.cpp) ----
    // Segments the sentence with the model: word units already in the
    // lattice fix the tags of their columns (with userTable the columns
    // inside them and a word end before them), and the words found are
    // added as word units. false without a model.
    bool CRFSeg(const CCRFModel* model, bool userTable);
    // The search columns with the tags the word units allow.
    void InitSeg(const CCRFModel& model, bool userTable);
    // The sentence's characters as the text handed to the build writes them,
    // one per column: the text a model learnt from, where the columns hold
    // its full-width, upper-cased form. A column whose character that text
    // does not give (a lattice built from words) gives its own.
    std::vector<std::string> SourceCharacters() const;
    // The words of the tagged columns as word units.
    void AddSegUnit(const CCRFModel& model);

    // ---- collocation (collocation.cpp) ----
    // Relates the table's words found in the sentence (anchors) to the
    // words of the tables their collocation kinds name, on both sides of
    // them. false when no tables are installed or no anchor was found.
    bool Collocation(const char* table, const char* second, const char* source);
    // config = the attribute text of the table's "#Global" item (empty
    // without one).
    void SetGlobalInfo(CConfigColl& config, const char* table);
    // Every value of every key of config onto the unit.
    void Globa2Unit(const CConfigColl& config, CUnit& unit);
    // The configuration onto the unit, then its "Coll" kinds resolved to
    // tables under "Coll-" + kind.
    void SetUnitCollInfo(const CConfigColl& config, CUnit& unit);

    // ---- unit search (unit_search.cpp) ----
    // Candidates from the key-value table within from..to: 0 none (or a
    // '|' condition), 1 the units stored under the condition itself, 2 the
    // units of the rarest '&' item, still to be tested.
    int CheckUnitByKV(int from, int to, const char* condition, std::vector<std::string>& ids, int& n);
    // The same candidates as the units the identifier texts name, for a
    // caller that goes on to the units themselves.
    int CheckUnitByKV(int from, int to, const char* condition, std::vector<CUnit*>& units);
    // Units satisfying each blank-separated part in turn; a part the index
    // cannot answer is tested on every unit of the lattice.
    void GetUnitByKV(int from, int to, const char* condition, std::vector<std::string>& ids, int& n);
    // A match position, -1 the last, or '$' and tag numbers, to a range of
    // positions; the whole match when it lies outside.
    bool GetNodeNo(const char* reference, int& from, int& to);

    // ---- looking units up (lattice_lookup.cpp) ----
    // An identifier text "(c,i)", a position of the current match (0 the
    // leftmost matched unit, -1 the rightmost) or a pattern variable "$..".
    // A match node with a negative index marks the span on its column's
    // placeholder.
    bool GetNode(const char* reference, int& column, int& index);
    // A negative index gives the column's placeholder carrying it as the
    // span marker; null outside the lattice. Inline: the matching asks for
    // unit after unit.
    CUnit* GetUnit(UnitId& id) {
        if (!HoldsReference(id.first, id.second)) return nullptr;
        CCandidate& column = columns[static_cast<size_t>(id.first)];
        if (id.second >= 0) return &column.units[static_cast<size_t>(id.second)];
        CUnit& placeholder = column.units[0];
        placeholder.id.second = id.second;
        return &placeholder;
    }
    CUnit* GetUnit(const char* reference, int& index);
    // The most recently added unit covering column c, reserved units skipped.
    CUnit* GetUnit(int c);
    // An identifier text "(c,i)" only; an index of 0 or less counts as 0.
    CUnit* GetLatticeUnit(const char* idText);
    // Whether column and index name a unit of the lattice, or a span ending
    // in one of its columns (a negative index).
    bool HoldsReference(int column, int index) const {
        if (column < 0 || column >= columnCount) return false;
        const CCandidate& candidate = columns[static_cast<size_t>(column)];
        // A span (negative index) is marked on the column's placeholder.
        return candidate.unitCount > 0 && index < candidate.unitCount;
    }
    // The path entry of match position n (n >= 0 counts from the leftmost
    // matched unit, -1 is the rightmost), -1 outside the path.
    int PathPosition(int n) const;
    // The unit at match position n: a span answers the unit covering
    // exactly that span, a character unit with a head its head; false
    // outside the path or the lattice.
    bool PathUnit(int n, UnitId& id) const;
    // Its id text; "" outside the path or the lattice.
    std::string PathUnitText(int n);
    // Tag numbers joined by '@' to positions of the match path.
    bool GetTagNoInfo(const char* tags, int& from, int& to, const std::vector<CMatchNodeEx>& path, int pathLength);
    // dictUnits = the chain of units of one kind covering from..to, right
    // to left; false when the last units of the columns do not form it.
    bool GetDictUnitsEx(int from, int to, int kind);
    // The characters of columns from..to.
    std::string GetStr(int from, int to) const;
    // The min(p, k) characters of the normalised sentence just before
    // character p; empty when p lies outside the sentence.
    std::string_view GetLeftBuff(int p, int k) const;
    // The characters after character p: k of them when more than p + k + 1
    // characters exist, else all the rest; empty when p lies outside.
    std::string_view GetRightBuff(int p, int k) const;

    // ---- state ----
    lua_State* L = nullptr;
    std::unique_ptr<CKVTable> relations;  // relations between units
    std::unique_ptr<CKVTable> keyValues;  // lattice-wide values and the unit index
    // The keys under which a unit of this sentence was given an attribute of
    // its own that the unit index may not file under key=value and the
    // unit's identifier text (a character's "Char" is set before it has
    // one); "*" once a unit's identifier text changed, which leaves every
    // key so. For the other keys the index names every unit that holds a
    // value in its own table.
    std::vector<std::string> keysBesideIndex;
    void NoteKeyBesideIndex(std::string_view key);
    bool IndexNamesHoldersOf(std::string_view key) const;

    // ---- the unit index by set (unit_index.cpp) ----
    // A unit files its identifier text in a set of the unit index as
    // set.insert(unit.Unit) would. While every identifier text is its own
    // unit's and a set took no other text, the unit's record of its sets
    // answers for the set, without the text looked up.
    void FileUnit(CUnit& unit, CKVTable& set);
    // Files the unit under every index key of the attribute (ForEachIndexKey).
    void FileUnit(CUnit& unit, std::string_view name, std::string_view value);
    // Files a word or phrase (kind) with an identifier text under the index
    // key of its type name (TypeIndexKey), held back while the index holds
    // filings back.
    void FileUnitType(CUnit& unit, int kind);
    // The index set of a key numbered by IndexKeyId, found by its text
    // (KVHash(indexKey) given) once an epoch; null while the index has none.
    // A set met in this epoch, or one found absent while the index took no
    // new key, is told without a call (conditions ask unit after unit).
    const CKVTable* IndexSetOf(int keyId, std::string_view indexKey, uint32_t keyHash) const {
        if (keyValues && static_cast<size_t>(keyId) < numberedSets_.size()) {
            const NumberedSet& numbered = numberedSets_[static_cast<size_t>(keyId)];
            if (numbered.epoch == indexEpoch_ && (numbered.set || numbered.absentAt == keyValues->ValueKeyCount()))
                return numbered.set;
        }
        return LookUpIndexSet(keyId, indexKey, keyHash);
    }
    // The same, made empty when the index has none.
    CKVTable& IndexSet(int keyId, std::string_view indexKey);
    // The same for a key whose KVHash the caller keeps; a set met before in
    // this epoch, what most filings find, is found without a call.
    CKVTable& IndexSet(int keyId, std::string_view indexKey, uint32_t keyHash) {
        if (static_cast<size_t>(keyId) < numberedSets_.size()) {
            const NumberedSet& numbered = numberedSets_[static_cast<size_t>(keyId)];
            if (numbered.epoch == indexEpoch_ && numbered.set) return *numbered.set;
        }
        return FindOrMakeIndexSet(keyId, indexKey, keyHash);
    }
    // As keyValues->find(indexKey, keyHash, unit.Unit): whether the index
    // files the unit under indexKey, numbered keyId by IndexKeyId.
    bool IndexFiles(const CUnit& unit, int keyId, std::string_view indexKey, uint32_t keyHash) const;
    // As keyValues->IsKV2Unit(key, value, unit.Unit).
    bool IndexFiles(const CUnit& unit, const std::string& key, const std::string& value) const;
    // A unit's identifier text was set to one of the caller's choosing: it
    // may be another unit's, and the texts decide until the index is emptied.
    void NoteUnitTextChosen() { unitTextsOwn_ = false; }
    // Makes the filings the index holds back (HeldBackFilings): before a
    // unit's word or identifier text changes.
    void FileHeldBack() {
        if (heldBackFilings_.HoldsAny()) heldBackFilings_.FileHeldBack();
    }
    // Unique to this lattice's index since it was last emptied, across
    // lattices and threads: what a caller keeps of the index is its while
    // the epoch lasts (no set leaves the index before).
    uint64_t IndexEpoch() const { return indexEpoch_; }
    int reservedUnits = 0;  // leading units of every column that searches skip
    // kLatticeMsgSize bytes, shared with nested lattices; made by the set-up
    // while Lua output capture (g_bIsOutMsg) is on, null otherwise.
    char* msgBuff = nullptr;
    int chunkCounter = 0;
    int groupCounter = 0;
    std::string sentence;     // as handed to the build, at most 51,199 bytes
    std::string normSentence; // one column per character
    std::deque<CCandidate> columns;
    int columnCount = 0;
    std::vector<CMatchNodeEx> matchPath;  // filled by the rule engine
    int pathLength = 0;
    std::vector<UnitId> chosenUnits;
    int chosenCount = 0;
    std::string returnText;  // handed back by rule actions
    CBT bracketParser;
    std::vector<std::pair<int, int>> clauseRanges;
    int clauseRangeCount = 0;
    CQAVTree* qavTree = nullptr;  // attached tree line, not owned
    std::vector<UnitId> dictUnits;
    int dictUnitCount = 0;
    std::string lexiconTable;  // at most 1,023 bytes
    bool logOn = true;
    std::vector<std::string> workList;
    int workCount = 0;
    // CRF search columns: left pads, one per column, right pads.
    std::vector<CColumn> crfColumns;
    int crfColumnCount = 0;
    int crfLeftPads = 0;
    CRuleNet* currentRuleNet = nullptr;
    // Rule-set name (upper case) -> the entries attached under it.
    std::map<std::string, CRuleInfo_Lattice> ruleSets;

private:
    void AddClauseRange(int first, int last);
    CUnit* CollocationUnit(const CollMatch& match);
    // Values of a key of the key-value table, into the work list.
    int KVCount(const char* key);
    // The key CheckUnitByKV reads its candidates under (set into key) and
    // its answer for them: 0 when the index cannot answer.
    int CandidateKey(const char* condition, std::string& key);
    // chosenUnits = units satisfying the condition, right to left from to.
    void Cover(const char* condition, int from, int to, bool skipPlaceholders);
    CUnit& Chosen(int k);
    std::string ChunkInnerText(const CUnit& chunk);
    void InheritGroups(CUnit& unit);
    void ReuseUnit(CUnit& unit, CCandidate& col, int kind, int node, const char* attributes);
    // The shared tag entry for a word or phrase given attributes whose table
    // may be shared (SharedWordTables), starting from start: null when the
    // unit fills a table of its own.
    SharedWordTables::Tag* SharedTagFor(const CUnit& unit, int kind, const char* attributes, const CKVTable* start);
    // Files the unit under "POS=<tag>" as Insert2UnitKV would.
    void FilePos(CUnit& unit, const SharedWordTables::Tag& tag);
    void EmptyForSentence();
    void EmptyChain();
    int AncestorCount() const;
    bool CreateResources();
    void ReleaseOwned();

    CLattice* parent_ = nullptr;
    std::unique_ptr<CLattice> child_;
    bool ownsState_ = false;
    std::unique_ptr<char[]> ownMsgBuff_;
    std::vector<std::unique_ptr<CKVTable>> unitTables_;
    std::array<std::unique_ptr<CKVTable>, kCharClassCount> classTables_;
    SharedWordTables sharedWordTables_;
    LatticeBTSentence btSentence_{*this};
    // Starts a new epoch of the unit index: after it is emptied or made.
    void NewIndexEpoch();
    uint64_t indexEpoch_ = 0;
    bool unitTextsOwn_ = true;
    HeldBackFilings heldBackFilings_{*this};
    // Index sets by key number, each valid in the epoch noted with it. A
    // set found absent is not looked for again while the index holds as
    // many keys as it held then (absentAt).
    struct NumberedSet {
        uint64_t epoch = 0;
        CKVTable* set = nullptr;
        int absentAt = -1;
    };
    mutable std::vector<NumberedSet> numberedSets_;
    NumberedSet& NumberedSetSlot(int keyId) const;
    CKVTable& FindOrMakeIndexSet(int keyId, std::string_view indexKey, uint32_t keyHash);
    const CKVTable* LookUpIndexSet(int keyId, std::string_view indexKey, uint32_t keyHash) const;
    // Whether the unit's text is in the set, the set from keyValues.
    bool SetFiles(const CUnit& unit, const CKVTable& set) const;
};

// Inline: every unit of a sentence is filed two or three times, and the
// call cost a third of the filing.
inline void CLattice::FileUnit(CUnit& unit, CKVTable& set) {
    // A unit's first filing of a sentence, what most are, has no sets to look
    // through.
    bool listed = false;
    if (unit.filedEpoch != indexEpoch_) {
        unit.filedSets.clear();
        unit.filedEpoch = indexEpoch_;
    } else {
        listed = unit.ListsFiledSet(set);
    }
    // The set holds the text exactly when the unit filed it: every text in
    // it came from its own unit.
    if (unitTextsOwn_ && set.AllAppended()) {
        if (!listed) set.AppendAbsent(unit.Unit);
    } else {
        set.insert(unit.Unit.c_str());
    }
    if (!listed) unit.filedSets.push_back(&set);
}

// Whether the text is the clause separator of SplitSentence.
bool IsBiaodian_Clause(const char* text);

}  // namespace zel
