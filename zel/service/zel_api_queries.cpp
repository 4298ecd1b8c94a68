// Exported queries of a lattice: its text, words, unit ids, the grid, unit
// and relation key-values.
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "include/zellib.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/match/unit_expressions.h"
#include "zel/service/answer_rules.h"
#include "zel/service/live_lattices.h"

namespace zel {
namespace {

using KeyMap = std::map<std::string, std::vector<std::string>>;

// The characters of columns from..to of the normalised sentence, every
// column taking two bytes; empty for a span that starts before it.
std::string SpanWord(const CLattice& lattice, int column, int index) {
    // The span is the -index columns ending at column, each two bytes of normSentence from offset
    // 2*(start+1). For example, column 5 with index -2 gives start 3, offset 8 and the 4 bytes 8
    // to 11.
    const int start = column + index;
    // A start of -1 still maps to offset 0; anything earlier lies before the sentence and gives an
    // empty word.
    if (start < -1) return {};
    const size_t offset = static_cast<size_t>(2 * (start + 1));
    // An offset at or past the end gives an empty word; a span running past the end is cut short
    // by substr.
    if (offset >= lattice.normSentence.size()) return {};
    return lattice.normSentence.substr(offset, static_cast<size_t>(-2 * index));
}

std::string WordOf(CLattice& lattice, const std::string& reference) {
    int index = 0;
    CUnit* unit = lattice.GetUnit(reference.c_str(), index);
    if (!unit) return {};
    // A negative index from the reference selects a span ending at the unit's column, and a unit
    // whose own second id is negative is a span too; otherwise the stored Word is answered.
    if (index < 0) return SpanWord(lattice, unit->id.first, index);
    if (unit->id.second < 0) return SpanWord(lattice, unit->id.first, unit->id.second);
    return unit->Word;
}

// Drops the lattice's own index entries (key=value -> units) from a map.
KeyMap WithoutIndexEntries(KeyMap map) {
    for (auto it = map.begin(); it != map.end();)
        it = it->first.find('=') == std::string::npos ? std::next(it) : map.erase(it);
    return map;
}

int AnswerList(const std::vector<std::string>& gbk, int count, char* out, int size) {
    return AnswerJson(JsonListGbk(gbk, count), out, size);
}

std::string Condition(const char* utf8) {
    // The condition is cut to 1023 bytes after conversion, before TransferKV rewrites it.
    std::string condition = ToGbk(utf8).substr(0, 1023);
    TransferKV(condition);
    return condition;
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

int ZEL_GetText(void* handle, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    return AnswerText(ToUtf8(lattice->sentence), out, size);
}

int ZEL_GetTextByRange(void* handle, int from, int to, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    // A to of -1 stands for the last column; a reversed, negative or out-of-range span answers
    // empty.
    if (to == -1) to = lattice->columnCount - 1;
    if (to < from || from < 0 || to >= lattice->columnCount) return AnswerEmpty(out, size);
    std::string text;
    // The answer is the columns' own texts joined, so a from of 0 with a to of -1 covers every
    // column.
    for (int c = from; c <= to; ++c) text += lattice->columns[static_cast<size_t>(c)].text;
    return AnswerText(ToUtf8(text), out, size);
}

int ZEL_GetWord(void* handle, const char* reference, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string word = WordOf(*lattice, ToGbk(reference));
    if (word.empty()) return AnswerEmpty(out, size);
    return AnswerText(ToUtf8(word), out, size);
}

int ZEL_GetTextByUnit(void* handle, const char* unitText, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string spec = ToGbk(unitText);
    std::string text;
    // A text with '=' is a lattice string query and one starting with '(' a unit id. Any other
    // text answers empty, unlike ZEL_GetWord, which takes every reference GetUnit resolves.
    if (spec.find('=') != std::string::npos)
        text = lattice->GetLatticeString(spec.c_str());
    else if (!spec.empty() && spec[0] == '(')
        text = WordOf(*lattice, spec);
    if (text.empty()) return AnswerEmpty(out, size);
    return AnswerText(ToUtf8(text), out, size);
}

int ZEL_GetUnitByRange(void* handle, int column, int row, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    // Rows count from 0 and include the reserved units that ZEL_GetGrid and ZEL_GetUnitsByKV leave
    // out.
    if (column < 0 || column >= lattice->columnCount || row < 0 ||
        row >= lattice->columns[static_cast<size_t>(column)].unitCount)
        return AnswerEmpty(out, size);
    return AnswerText(UnitIdText({column, row}), out, size);
}

int ZEL_GetGrid(void* handle, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    std::vector<std::vector<std::string>> grid;
    for (int c = 0; c < lattice->columnCount; ++c) {
        const CCandidate& column = lattice->columns[static_cast<size_t>(c)];
        std::vector<std::string>& ids = grid.emplace_back();
        // Reserved units at the start of each column are skipped, but every column still gets its
        // own list, possibly empty.
        for (int i = lattice->reservedUnits; i < column.unitCount; ++i)
            ids.push_back(UnitIdText(column.units[static_cast<size_t>(i)].id));
    }
    return AnswerJson(JsonLists(grid), out, size);
}

int ZEL_GetUnitsByKV(void* handle, const char* expression, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string gbk = ToGbk(expression);
    std::vector<std::string> ids;
    int count = 0;
    // An empty expression lists every non-reserved unit, column by column; ZEL_GetUnits is this
    // case.
    if (gbk.empty()) {
        for (int c = 0; c < lattice->columnCount; ++c) {
            const CCandidate& column = lattice->columns[static_cast<size_t>(c)];
            for (int i = lattice->reservedUnits; i < column.unitCount; ++i)
                ids.push_back(UnitIdText(column.units[static_cast<size_t>(i)].id));
        }
        count = static_cast<int>(ids.size());
    } else if (gbk.rfind("URoot", 0) == 0 && gbk.find('=') == std::string::npos) {
        RootExpress2Units(*lattice, gbk, ids);
        count = static_cast<int>(ids.size());
    } else {
        // Other expressions are read again from the UTF-8 text through Condition, so they are cut
        // and transferred, and then searched over all columns. GetUnitByKV sets the count that
        // AnswerList receives.
        lattice->GetUnitByKV(0, lattice->columnCount - 1, Condition(expression).c_str(), ids, count);
    }
    return AnswerList(ids, count, out, size);
}

int ZEL_GetUnitsByNo(void* handle, const char* unitId, const char* expression, const char* condition, char* out,
                     int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    CUnit* unit = lattice->GetLatticeUnit(ToGbk(unitId).c_str());
    if (!unit) return AnswerEmpty(out, size);
    std::vector<std::string> ids;
    // An absent or empty condition is passed on as empty, without conversion.
    const std::string gbkCondition = condition && *condition ? Condition(condition) : std::string();
    UExpress2UnitsCondition(*lattice, *unit, ToGbk(expression), gbkCondition, ids);
    return AnswerList(ids, static_cast<int>(ids.size()), out, size);
}

int ZEL_GetUnits(void* handle, char* out, int size) { return ZEL_GetUnitsByKV(handle, "", out, size); }

int ZEL_GetGridKVs(void* handle, const char* key, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string gbk = ToGbk(key);
    // A key starting with '(' is refused, as is a lattice with no key-value table.
    if (!lattice->keyValues || (!gbk.empty() && gbk[0] == '(')) return AnswerEmpty(out, size);
    if (gbk.empty()) {
        KeyMap map;
        lattice->keyValues->CollectKVInfoEx(map);
        // With no key, every key except the index entries is answered.
        return AnswerJson(JsonListMapGbk(WithoutIndexEntries(std::move(map))), out, size);
    }
    // Hosts read a key after every sentence: its values are not copied.
    return AnswerJson(JsonListGbk(lattice->keyValues->ValueSetOf(gbk)), out, size);
}

// The log is the grid's "Log" key, answered through ZEL_GetGridKVs.
int ZEL_GetLog(void* handle, char* out, int size) { return ZEL_GetGridKVs(handle, "Log", out, size); }

int ZEL_GetUnitKVs(void* handle, const char* reference, const char* key, char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    int index = 0;
    // GetUnit resolves the reference, so any form it accepts names the unit; the index it sets is
    // not used here.
    CUnit* unit = lattice->GetUnit(ToGbk(reference).c_str(), index);
    if (!unit) return AnswerEmpty(out, size);
    const std::string gbk = ToGbk(key);
    if (gbk.empty()) {
        KeyMap map;
        unit->CollectKVInfoEx(map);
        // Built-in attributes without a value are left out.
        for (auto it = map.begin(); it != map.end();)
            it = it->second.size() == 1 && it->second.front().empty() ? map.erase(it) : std::next(it);
        return AnswerJson(JsonListMapGbk(map), out, size);
    }
    std::vector<std::string> values;
    int count = 0;
    unit->GetKVs(gbk.c_str(), values, count);
    // A key with no values answers empty rather than an empty list.
    if (count == 0) return AnswerEmpty(out, size);
    return AnswerList(values, count, out, size);
}

int ZEL_GetRelations(void* handle, const char* attribute, char* out) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const std::string gbk = ToGbk(attribute);
    std::vector<std::string> keys;
    if (!gbk.empty()) {
        int count = 0;
        // With an attribute given, the grid key "<attribute>@" lists the relation keys, and keys
        // is then sized to the count GetKVs reports.
        if (lattice->keyValues) lattice->keyValues->GetKVs((gbk + "@").c_str(), keys, count);
        keys.resize(static_cast<size_t>(count));
    } else if (lattice->relations) {
        for (int i = 0; i < lattice->relations->RelationCount(); ++i)
            keys.push_back(lattice->relations->RelationAt(i).key);
    }
    // Both answers here use the fixed size ZEL_LIST_ANSWER_BYTES, so out must hold that many
    // bytes.
    if (keys.empty()) return AnswerEmpty(out, ZEL_LIST_ANSWER_BYTES);
    std::vector<std::vector<std::string>> relations;
    for (const std::string& key : keys) {
        std::string head, dependent, name;
        SplitRelation(key.c_str(), head, dependent, name);
        // Head and dependent ids are kept as split; only the relation name is converted to UTF-8.
        relations.push_back({head, dependent, ToUtf8(name)});
    }
    return AnswerText(JsonLists(relations), out, ZEL_LIST_ANSWER_BYTES);
}

int ZEL_GetRelationKVs(void* handle, const char* head, const char* dependent, const char* relation, const char* key,
                       char* out, int size) {
    CLattice* lattice = LiveLattice(handle);
    if (!lattice) return 0;
    const char* text =
        lattice->GetRelationKVStr(ToGbk(head).c_str(), ToGbk(dependent).c_str(), ToGbk(relation).c_str());
    // A relation with no attribute text answers empty.
    if (!text) return AnswerEmpty(out, size);
    CKVTable attributes;
    attributes.Insert2KV(text);
    const std::string gbk = ToGbk(key);
    if (gbk.empty()) {
        KeyMap map;
        attributes.CollectKVInfoEx(map);
        // With no key, the relation's keys are answered without index entries, as for the grid.
        return AnswerJson(JsonListMapGbk(WithoutIndexEntries(std::move(map))), out, size);
    }
    std::vector<std::string> values;
    int count = 0;
    attributes.GetKVs(gbk.c_str(), values, count);
    return AnswerList(values, count, out, size);
}

}  // extern "C"
