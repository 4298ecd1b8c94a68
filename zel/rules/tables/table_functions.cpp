/*
 * Routes the library's free table functions through one process-wide cluster. clusterOwner owns
 * the cluster and g_pTableCluster points at it for other callers; TableClusterPrepare sets both
 * and TableClusterExit clears both. Each wrapper checks the pointer first, so calls made before
 * Prepare or after Exit return false. Word look-ups join an item's value with the table's
 * "#Global" value. GlobalInit_Coll loads one pair per name from a folder, and GetTable looks for
 * tables named from a prefix and a unit's word or its "Syn" values.
 */
#include "zel/rules/tables/table_functions.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "zel/lattice/error_msg.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/format/table_format.h"

namespace zel {
namespace {

// This is the cluster's only owner; g_pTableCluster is a raw alias of it.
std::unique_ptr<CTableCluster> clusterOwner;

CTable* FindTable(const char* name) {
    CTable* table = nullptr;
    if (!g_pTableCluster || !g_pTableCluster->GetTable(name, table)) return nullptr;
    return table;
}

void AppendGlobal(CTable* table, std::string& out) {
    CTableItem* global = nullptr;
    // With item value "N" and "#Global" value "G", out becomes "N G"; without a "#Global" item,
    // out is left unchanged.
    if (table->Lookup("#Global", global)) out.append(" ").append(global->value);
}

}  // namespace

CTableCluster* g_pTableCluster = nullptr;
std::vector<std::string> g_vIdxTables;

bool TableClusterPrepare() {
    // The old cluster is emptied and released before the new one exists, so g_pTableCluster never
    // points at a freed cluster.
    TableClusterExit();
    clusterOwner = std::make_unique<CTableCluster>();
    g_pTableCluster = clusterOwner.get();
    return true;
}

bool TableClusterInit(const char* idxPath, const char* datPath) {
    return g_pTableCluster && g_pTableCluster->TableClusterInit(idxPath, datPath);
}

bool TableClusterInitEx(const char* idxPath, const char* datPath) {
    return g_pTableCluster && g_pTableCluster->TableClusterInitEx(idxPath, datPath);
}

bool TableClusterExit() {
    // The cluster is emptied through its own exit first, which frees its name table before the
    // object is deleted.
    if (clusterOwner) clusterOwner->TableClusterExit();
    clusterOwner.reset();
    g_pTableCluster = nullptr;
    return true;
}

// The text argument is ignored; only the cluster's existence is reported.
bool TableClusterOntology(const char*) { return g_pTableCluster != nullptr; }

bool TableClusterGetTable(const char* name, CTable*& table) {
    return g_pTableCluster && g_pTableCluster->GetTable(name, table);
}

bool TableClusterGetTable(const char* name, CTableKV*& index) {
    // The prefix is added here, so callers pass the plain table name.
    return g_pTableCluster && name && g_pTableCluster->GetTable((kTableKVPrefix + std::string(name)).c_str(), index);
}

bool TableClusterGetTable(const char* name, std::string& keys) {
    keys.clear();
    return g_pTableCluster && g_pTableCluster->GetTable(name, keys);
}

bool TableClusterGetTables(std::vector<std::string>& names) {
    if (!g_pTableCluster) return false;
    g_pTableCluster->GetTables(names);
    return true;
}

bool TableClusterIsStrEqual(const char* word, const char* table, std::string& out, int&) {
    out.clear();
    CTable* found = FindTable(table);
    if (!found || !word) return false;
    CTableItem* item = nullptr;
    // An exact item key is tried first. The item-KV entries are scanned in order only when that
    // misses, and the first entry whose key equals the word wins.
    if (found->Lookup(word, item)) {
        out = item->value;
    } else {
        const CTableItemKV* match = nullptr;
        if (found->HasItemKV()) {
            for (const CTableItemKV& entry : found->itemKVs()) {
                if (entry.key == word) {
                    match = &entry;
                    break;
                }
            }
        }
        if (!match) return false;
        out = match->value;
    }
    AppendGlobal(found, out);
    return true;
}

bool TableClusterIsStrEqualEx(CUnit* unit, const char* table, std::string& out, int&) {
    out.clear();
    CTable* found = FindTable(table);
    if (!found || !unit) return false;
    bool result = false;
    // A blank goes only between values. Word value "A" and head-word value "B" give "A B", and a
    // "#Global" value "G" then makes it "A B G".
    const auto add = [&](const std::string& value) {
        if (result) out += ' ';
        out += value;
        result = true;
    };
    CTableItem* item = nullptr;
    const std::string& word = unit->GetWord();
    if (found->Lookup(word.c_str(), item)) add(item->value);
    // A head word that is the word itself would add the same item again.
    const std::string& headWord = unit->GetHeadWord();
    if (headWord != word && found->Lookup(headWord.c_str(), item)) add(item->value);
    if (found->HasItemKV()) {
        for (const CTableItemKV& entry : found->itemKVs()) {
            // Each entry whose key the unit satisfies adds its value, so several entries can
            // match.
            if (unit->CheckAtt(entry.key.c_str())) add(entry.value);
        }
    }
    // "#Global" is added only after a match, so a miss leaves out empty.
    if (result) AppendGlobal(found, out);
    return result;
}

bool TableClusterDump2File(const char* fileName) { return g_pTableCluster && g_pTableCluster->Dump2File(fileName); }

bool TableCheckIsPossible(const char* text, int n, const char* table) {
    CTable* found = FindTable(table);
    // n must be at least 1 and text non-null before the table is asked.
    return found && text && n >= 1 && found->RetTablePossible(text, n);
}

bool GlobalInit_Coll(const std::vector<std::string>& names, const char* folder) {
    // Preparing replaces any cluster loaded before, and each name's pair is then loaded into the
    // new cluster.
    TableClusterPrepare();
    for (const std::string& name : names) {
        std::string idxPath, datPath;
        TableFilePaths(folder ? folder : ".", name, idxPath, datPath);
        // A failing pair is reported and the loop goes on. The cluster's loader files nothing from
        // a damaged pair, so pairs loaded earlier stay usable.
        if (!TableClusterInit(idxPath.c_str(), datPath.c_str()))
            _ErrorMsg("%s", ("Warning:Error open " + datPath + " or " + idxPath + "\n").c_str());
    }
    return true;
}

bool LookupTable(const char* name) { return FindTable(name) != nullptr; }

bool GetTable(CLattice& lattice, const char* prefix, CUnit* unit, std::string& out) {
    if (!g_pTableCluster || !unit || !prefix) return false;
    // With prefix "P" and word "w", "P_w" is tried first.
    out = std::string(prefix) + "_" + unit->GetWord();
    if (LookupTable(out.c_str())) return true;
    // The lattice's workList and workCount are overwritten as scratch space. On false, out holds
    // the last name tried.
    unit->GetKVs("Syn", lattice.workList, lattice.workCount);
    for (int i = 0; i < lattice.workCount; ++i) {
        out = std::string(prefix) + "_" + lattice.workList[static_cast<size_t>(i)];
        if (LookupTable(out.c_str())) return true;
    }
    return false;
}

}  // namespace zel
