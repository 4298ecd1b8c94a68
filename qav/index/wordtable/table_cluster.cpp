/*
 * Keeps word tables under names in a string hash (names_) and answers, against one named table,
 * whether a GBK text begins with, ends with, contains or equals a key. TableClusterInit resets the
 * hash and, given both paths, loads tables from an index and data pair. Insert and the loader both
 * file tables through UpdateTableCluster, which makes the hash on first use after initialisation.
 * Owned tables live in tables_ while the hash holds only raw pointers to them, so TableClusterExit
 * frees the hash before clearing tables_.
 */
#include "qav/index/wordtable/table_cluster.h"

#include <algorithm>

#include "common/text/gbk_char.h"
#include "qav/index/wordtable/word_table.h"

namespace qav {

namespace {

// Whether a key of the table is a prefix of text: candidates of 2k bytes,
// longest first, never longer than the table's bound for text's start.
bool BeginsWithKey(const CTable& table, std::string_view text) {
    // Candidates are whole two-byte units, so k counts units; example: a 7-byte text with a table
    // bound of 5 gives longest 3 and tries 6, 4 and then 2 bytes.
    int longest = std::min<size_t>(table.GetMaxLen_R(text), text.size() / 2);
    for (int k = longest; k >= 1; --k)
        if (table.Lookup(text.substr(0, 2 * static_cast<size_t>(k)))) return true;
    return false;
}

bool EndsWithKey(const CTable& table, std::string_view text) {
    // The same from the end of the text: suffixes of 2k bytes, longest first; the first key found
    // ends the search.
    int longest = std::min<size_t>(table.GetMaxLen_L(text), text.size() / 2);
    for (int k = longest; k >= 1; --k)
        if (table.Lookup(text.substr(text.size() - 2 * static_cast<size_t>(k)))) return true;
    return false;
}

}  // namespace

bool CTableCluster::TableClusterInit(const char* idx_path, const char* dat_path) {
    // The name table is made with the first table: most searches' conditions
    // name none, and each search sets one up.
    Free_Table(&names_);
    // Set before the path check, so an empty or missing path pair still leaves the cluster ready
    // for Insert with no tables loaded.
    initialized_ = true;
    if (!idx_path || !dat_path || !*idx_path || !*dat_path) return true;
    idx_path_ = idx_path;
    dat_path_ = dat_path;
    return LoadTables();
}

bool CTableCluster::Insert(const std::set<std::string>& words, const char* name) {
    auto table = std::make_unique<CTable>();
    table->SetTable_Set(words, name);
    tables_.push_back(std::move(table));
    return UpdateTableCluster(name, tables_.back().get());
}

bool CTableCluster::UpdateTableCluster(const char* name, CTable* table) {
    // The hash is made only after TableClusterInit and only while it has no size yet; before
    // initialisation no hash is made here.
    if (initialized_ && names_.size == 0) New_Table(&names_, kTableClusterBuckets);
    return Update_Table(&names_, name, table);
}

const CTable* CTableCluster::Find(const char* name) const {
    void* data = nullptr;
    if (!Lookup_Table(&names_, name, &data)) return nullptr;
    return static_cast<const CTable*>(data);
}

bool CTableCluster::IsStrBegin(std::string_view text, const char* name) const {
    const CTable* table = Find(name);
    return table && BeginsWithKey(*table, text);
}

bool CTableCluster::IsStrEnd(std::string_view text, const char* name) const {
    const CTable* table = Find(name);
    return table && EndsWithKey(*table, text);
}

bool CTableCluster::IsStrMid(std::string_view text, const char* name) const {
    const CTable* table = Find(name);
    if (!table) return false;
    // Stepping by GBK character length keeps every candidate start on a lead byte, never inside a
    // double-byte character; an empty text never enters the loop and gives false.
    for (size_t p = 0; p < text.size(); p += qz::GbkCharLen(text.data() + p, text.size() - p))
        if (BeginsWithKey(*table, text.substr(p))) return true;
    return false;
}

bool CTableCluster::IsStrEqual(std::string_view key, const char* name, std::string& value,
                               uint32_t& number) const {
    const CTable* table = Find(name);
    // A missing table and a missing key both give false and leave value and number as they were.
    const CTableItem* item = table ? table->Lookup(key) : nullptr;
    if (!item) return false;
    value = item->value;
    number = item->number;
    return true;
}

bool CTableCluster::GetTable(const char* name, std::string& out) const {
    const CTable* table = Find(name);
    if (!table) return false;
    out.clear();
    for (const CTableItem& item : table->Items()) {
        out += item.key;
        out += '|';
    }
    return true;
}

void CTableCluster::TableClusterExit() {
    // Freed before tables_ is cleared, because the hash holds pointers into those tables.
    Free_Table(&names_);
    initialized_ = false;
    tables_.clear();
    idx_path_.clear();
    dat_path_.clear();
}

}  // namespace qav
