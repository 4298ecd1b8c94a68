// Exported edits and predicates of a lattice: units, key-values, relations,
// heads, the lexicon table.
#include <lua.hpp>

#include <cstring>
#include <string>

#include "include/zellib.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/process/match_log.h"
#include "zel/service/answer_rules.h"
#include "zel/service/live_lattices.h"

namespace zel {
namespace {

// Longest lexicon table name, in bytes after conversion to GBK, that ZEL_SetLexicon stores; a
// longer name or an empty one is refused with 0.
constexpr size_t kLexiconNameMax = 1023;

// Relations added from outside a rule action name the network of the last
// run ("ST") as their source, or "Dyn" without one.
std::string RelationSource(CLattice& lattice) {
    std::string source;
    // Without a current network, source stays empty and the relation is marked "Dyn"; an empty ST
    // value also gives "Dyn".
    if (lattice.currentRuleNet) lattice.currentRuleNet->GetParam(&lattice, "ST", source);
    return source.empty() ? "Dyn" : source;
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

int ZEL_AddUnit(void* handle, int column, const char* word, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    std::string id;
    // The text is added as a word unit. An add that reports success yet yields no id is answered
    // as a refusal, and a new id goes back converted to UTF-8.
    if (!lattice->AddNewUnit(column, ToGbk(word).c_str(), kUnitWord, id, -1, true, "") || id.empty())
        return AnswerEmpty(out, size);
    return AnswerText(ToUtf8(id), out, size);
}

int ZEL_AddUnitKV(void* handle, const char* unitId, const char* key, const char* value) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string id = ToGbk(unitId);
    // Only a text starting with '(' is looked up as a unit id; any other reference answers 0,
    // whereas ZEL_IsUnit and ZEL_GetUnitKVs resolve references through GetUnit.
    CUnit* unit = !id.empty() && id[0] == '(' ? lattice->GetLatticeUnit(id.c_str()) : nullptr;
    if (!unit) return 0;
    unit->Insert2UnitKV(ToGbk(key).c_str(), ToGbk(value).c_str());
    return 1;
}

int ZEL_AddGridKV(void* handle, const char* key, const char* value) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string k = ToGbk(key), v = ToGbk(value);
    // An empty key or value, or a lattice without a key-value table, adds nothing yet still
    // answers 1; only a handle that is no live lattice answers 0.
    if (!k.empty() && !v.empty() && lattice->keyValues) lattice->keyValues->Insert2KV(k.c_str(), v.c_str());
    return 1;
}

int ZEL_AddRelation(void* handle, const char* head, const char* dependent, const char* relation) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string h = ToGbk(head), d = ToGbk(dependent), name = ToGbk(relation);
    CUnit* headUnit = lattice->GetLatticeUnit(h.c_str());
    CUnit* dependentUnit = lattice->GetLatticeUnit(d.c_str());
    if (!headUnit || !dependentUnit) return 0;
    const std::string source = RelationSource(*lattice);
    // The kind follows the source: "FSA" when a run's ST names it, "Dyn" otherwise, including when
    // ST itself reads "Dyn".
    const char* kind = source == "Dyn" ? "Dyn" : "FSA";
    // Each end records the other under the same source, kind and name: the head stores the
    // dependent with true, and the dependent stores the head with false.
    headUnit->InsertRelationInfo(d.c_str(), source.c_str(), kind, name.c_str(), true);
    dependentUnit->InsertRelationInfo(h.c_str(), source.c_str(), kind, name.c_str(), false);
    lattice->AddRelation(UnitIdText(headUnit->id).c_str(), UnitIdText(dependentUnit->id).c_str(), name.c_str());
    return 1;
}

int ZEL_AddRelationKV(void* handle, const char* head, const char* dependent, const char* relation, const char* key,
                      const char* value) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    lattice->AddRelationKV(ToGbk(head).c_str(), ToGbk(dependent).c_str(), ToGbk(relation).c_str(),
                           ToGbk(key).c_str(), ToGbk(value).c_str());
    return 1;
}

int ZEL_IsUnit(void* handle, const char* reference, const char* condition) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string ref = ToGbk(reference);
    std::string gbk = ToGbk(condition);
    if (ref.empty() || gbk.empty()) return 0;
    int index = 0;
    CUnit* unit = lattice->GetUnit(ref.c_str(), index);
    if (!unit) return 0;
    // TransferKV rewrites the converted condition in place before CheckAtt reads it. An empty
    // reference or condition, or one naming no unit, answers 0.
    TransferKV(gbk);
    return unit->CheckAtt(gbk.c_str()) ? 1 : 0;
}

int ZEL_IsRelation(void* handle, const char* head, const char* dependent, const char* relation,
                   const char* expression) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string h = ToGbk(head), d = ToGbk(dependent), name = ToGbk(relation);
    if (h.empty() || d.empty() || name.empty()) return 0;
    const char* text = lattice->GetRelationKVStr(h.c_str(), d.c_str(), name.c_str());
    if (!text) return 0;
    const std::string gbk = ToGbk(expression);
    // An empty expression makes this a pure existence test: a relation with any attribute text
    // answers 1.
    if (gbk.empty()) return 1;
    CKVTable attributes;
    // The relation's attribute text is parsed into a throwaway table so that CheckExp can judge
    // the expression against it.
    attributes.Insert2KV(text);
    return attributes.CheckExp(gbk.c_str()) ? 1 : 0;
}

int ZEL_Reduce(void* handle, int from, int to, char* out) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    std::string id;
    // A failed Reduce is answered and logged with an empty id. The answer is written with
    // ZEL_ID_BYTES as its size, so out must hold that many bytes.
    if (!lattice->Reduce(from, to, id)) id.clear();
    JPLog_NewUnit(*lattice, "Reduce", id.c_str());
    return AnswerText(id, out, ZEL_ID_BYTES);
}

int ZEL_SetLexicon(void* handle, const char* table) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string name = ToGbk(table);
    if (name.empty() || name.size() > kLexiconNameMax) return 0;
    lattice->lexiconTable = name;
    return 1;
}

int ZEL_AppLexicon(void* handle, const char* text) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string gbk = ToGbk(text);
    if (gbk.empty()) return 0;
    return lattice->Collocation(gbk.c_str(), nullptr, gbk.c_str()) ? 1 : 0;
}

}  // extern "C"

// The rule-action function SetHead of the lattice's own state does the
// linking, so host and rules share one behaviour; an id that names no unit
// changes nothing.
int ZEL_SetHead(void* handle, const char* unitId, const char* headReference) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice || !lattice->L || !unitId || !headReference) return 0;
    lua_State* L = lattice->L;
    const int top = lua_gettop(L);
    // The strings go to Lua as the host gave them, without GBK conversion. With no global SetHead
    // function nothing runs, and the call still answers 1.
    if (lua_getglobal(L, "SetHead") == LUA_TFUNCTION) {
        lua_pushstring(L, unitId);
        lua_pushstring(L, headReference);
        lua_pcall(L, 2, 0, 0);
    }
    // Restoring the saved top removes the value lua_getglobal pushed, which stays there even when
    // it is no function. It also removes anything a failed pcall leaves, because the pcall's
    // status is not checked.
    lua_settop(L, top);
    return 1;
}
