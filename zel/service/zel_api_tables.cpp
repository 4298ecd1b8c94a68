// Exported word-table functions over the process's table cluster, and the
// table and rule builders.
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "common/text/gbk_path.h"
#include "include/zellib.h"
#include "zel/compiler/rule_base_compiler.h"
#include "zel/lattice/attribute_text.h"
#include "zel/lattice/kv_table.h"
#include "zel/lattice/value_text.h"
#include "zel/rules/tables/table.h"
#include "zel/rules/tables/table_functions.h"
#include "zel/rules/tables/table_kv.h"
#include "zel/service/answer_rules.h"
#include "zel/service/compiler_message_route.h"
#include "zel/service/live_lattices.h"
#include "zel/service/runtime_shims.h"
#include "zel/service/start_state.h"

namespace zel {
namespace {

// Folder that is used, and created, when no table or rule folder has been set.
constexpr const char* kDefaultFolder = "./data";

CTable* FindTable(const std::string& name) {
    CTable* table = nullptr;
    // The cluster's lookup fills table; a name it does not hold gives nullptr.
    return TableClusterGetTable(name.c_str(), table) ? table : nullptr;
}

// The key of the first item of the table that the text begins (or ends)
// with.
int AnswerAffix(void* handle, const char* tableName, const char* text, bool atEnd, char* out, int size) {
    // The handle is only checked for being live, because tables belong to the process-wide cluster
    // and not to the lattice.
    if (!LiveLattice(handle)) return 0;
    CTable* table = FindTable(ToGbk(tableName));
    const std::string gbk = ToGbk(text);
    std::vector<CTableItemEx> found;
    // At most one match is asked for. A missing table, empty text, no cluster or no match answers
    // empty.
    if (!table || gbk.empty() || !g_pTableCluster ||
        !(atEnd ? g_pTableCluster->IsStrEnd(gbk.c_str(), table, 1, found)
                : g_pTableCluster->IsStrBegin(gbk.c_str(), table, 1, found)) ||
        found.empty())
        return AnswerEmpty(out, size);
    return AnswerText(ToUtf8(found.front().word), out, size);
}

// Source path "dir/name.ext" -> "name".
std::string BaseName(const std::string& path) {
    // The last dot ends the name: "src/a.b.txt" gives "a.b", and a name without a dot stays whole.
    std::string base = qz::GbkPathFileName(path);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? base : base.substr(0, dot);
}

std::string FolderOrDefault(std::string& folder) {
    // The default is written back into the folder passed in, so it stays in g_psTablePath or
    // g_psFSAPath for later builds.
    if (folder.empty()) {
        _mkdir(kDefaultFolder);
        folder = kDefaultFolder;
    }
    return folder;
}

}  // namespace
}  // namespace zel

using namespace zel;

extern "C" {

int ZEL_GetTable(void* handle, char* out, int size) {
    if (!LiveLattice(handle)) return 0;
    std::vector<std::string> names;
    TableClusterGetTables(names);
    if (names.empty()) return AnswerEmpty(out, size);
    return AnswerJson(JsonListGbk(names, static_cast<int>(names.size())), out, size);
}

int ZEL_GetTableItems(void* handle, const char* tableName, const char* expression, char* out, int size) {
    if (!LiveLattice(handle)) return 0;
    const std::string name = ToGbk(tableName), gbk = ToGbk(expression);
    CTable* table = FindTable(name);
    std::vector<std::string> keys;
    // With no expression, every item with a non-empty key is listed in table order.
    if (table && gbk.empty()) {
        for (const CTableItem& item : table->items())
            if (!item.key.empty()) keys.push_back(item.key);
    } else if (table) {
        CTableKV* index = nullptr;
        std::vector<int> numbers;
        int count = 0;
        // The same name yields the table's key-value index through the other TableClusterGetTable.
        // Item numbers beyond the table, or ones naming keyless items, are skipped.
        if (TableClusterGetTable(name.c_str(), index) && index->GetKV(gbk.c_str(), numbers, count)) {
            for (int i = 0; i < count; ++i) {
                const size_t k = static_cast<size_t>(numbers[static_cast<size_t>(i)]);
                if (k < table->items().size() && !table->items()[k].key.empty()) keys.push_back(table->items()[k].key);
            }
        }
    }
    if (keys.empty()) return AnswerEmpty(out, size);
    return AnswerJson(JsonListGbk(keys, static_cast<int>(keys.size())), out, size);
}

int ZEL_GetTableItemKVs(void* handle, const char* tableName, const char* item, const char* key, char* out,
                        int size) {
    if (!LiveLattice(handle)) return 0;
    std::string attributes;
    int n = 0;
    // The exact item's attribute text comes back in attributes; an unknown item or table answers
    // empty.
    if (!TableClusterIsStrEqual(ToGbk(item).c_str(), ToGbk(tableName).c_str(), attributes, n))
        return AnswerEmpty(out, size);
    const std::string gbkKey = ToGbk(key);
    if (!gbkKey.empty()) {
        CKVTable table;
        table.Insert2KV(attributes.c_str());
        std::vector<std::string> values;
        int count = 0;
        table.GetKVs(gbkKey.c_str(), values, count);
        if (count == 0) return AnswerEmpty(out, size);
        return AnswerJson(JsonListGbk(values, count), out, size);
    }
    std::vector<std::string> items;
    int count = 0;
    SplitAVEx(attributes.c_str(), items, count);
    std::map<std::string, std::vector<std::string>> map;
    // With no key, the attributes are grouped by name, and those without '=' go under "Tag". For
    // example, items "N" and "Sem=food" give Tag [N] and Sem [food].
    for (int i = 0; i < count && i < static_cast<int>(items.size()); ++i) {
        const std::string& text = items[static_cast<size_t>(i)];
        const size_t eq = text.find('=');
        if (eq == std::string::npos)
            Push_backVal(map["Tag"], text.c_str());
        else
            Push_backVal(map[text.substr(0, eq)], text.substr(eq + 1).c_str());
    }
    if (map.empty()) return AnswerEmpty(out, size);
    return AnswerJson(JsonListMapGbk(map), out, size);
}

int ZEL_IsTable(void* handle, const char* tableName, const char* item, const char* expression) {
    if (!LiveLattice(handle)) return 0;
    const std::string name = ToGbk(tableName), word = ToGbk(item), gbk = ToGbk(expression);
    if (name.empty()) return 0;
    // With no item, the call only asks whether the table is loaded.
    if (word.empty()) return LookupTable(name.c_str()) ? 1 : 0;
    CTable* table = FindTable(name);
    CTableItem* found = nullptr;
    if (!table || !table->Lookup(word.c_str(), found) || !found) return 0;
    // With no expression, finding the item is enough; otherwise its value text is parsed and the
    // expression is checked against it.
    if (gbk.empty()) return 1;
    CKVTable attributes;
    attributes.Insert2KV(found->value.c_str());
    return attributes.CheckExp(gbk.c_str()) ? 1 : 0;
}

int ZEL_GetPrefix(void* handle, const char* tableName, const char* text, char* out, int size) {
    return AnswerAffix(handle, tableName, text, false, out, size);
}

int ZEL_GetSuffix(void* handle, const char* tableName, const char* text, char* out, int size) {
    return AnswerAffix(handle, tableName, text, true, out, size);
}

int ZEL_MakeTable(const char* source, char* out) {
    // The answer is cleared first, so every refusal leaves an empty string in out.
    if (!out) return 0;
    *out = '\0';
    // The list is emptied before the build, so the answer names only this build's tables, and an
    // empty list after the build answers 0.
    g_vIdxTables.clear();
    if (!source || !*source) return 0;
    const std::string folder = FolderOrDefault(g_psTablePath);
    // For example, source "src/place.txt" with the default folder builds ./data/placetable.idx and
    // ./data/placetable.dat.
    const std::string base = folder + "/" + BaseName(source) + "table";
    // A cluster of its own: the tables the host has loaded stay loaded.
    BuildTablePair(source, base + ".idx", base + ".dat");
    if (g_vIdxTables.empty()) return 0;
    // The indexer records names in UTF-8 already.
    return AnswerText(JsonList(g_vIdxTables), out, ZEL_LIST_ANSWER_BYTES);
}

// A compile that fails (no list, a network refused) answers 0: a host that
// checks the answer must not take a missing network for a compiled one.
int ZEL_MakeRule(const char* source) {
    // The folder is resolved before the source is checked, so even an empty source sets the
    // default rule folder.
    const std::string folder = FolderOrDefault(g_psFSAPath);
    if (!source || !*source) return 0;
    // Before a start, the compile gets no table list and no message routing.
    if (!g_bIsInit) return RuleIdx2(source, folder.c_str()) ? 1 : 0;
    // A started engine knows its tables: a network naming another is warned of.
    std::vector<std::string> loaded;
    TableClusterGetTables(loaded);
    const zel::KnownTables tables(loaded.begin(), loaded.end());
    zel::RouteCompilerMessages();
    // Compiler messages are routed before the compile, which is given the loaded table names.
    return zel::RuleIdx2(source, folder, &tables) ? 1 : 0;
}

}  // extern "C"
