/*
 * Keeps the cluster's word tables and key-value indexes reachable by name. Each Object is owned by
 * objects_, and only a raw pointer to it is filed in the _Hash_Table names_. The name table is
 * made lazily by MakeNameTable and freed by TableClusterExit, which also drops every object, so
 * any pointer handed out by GetTable lasts only until then. GetTables walks objects_ in load
 * order, while Dump2File walks the hash buckets.
 */
#include "zel/rules/tables/table_cluster.h"

#include "common/platform/file_handle.h"
#include "zel/rules/format/run_switches.h"

namespace zel {

void CTableCluster::MakeNameTable() {
    // namesMade_ stops a second New_Table over a table already made, so every loader can call this
    // first.
    if (namesMade_) return;
    New_Table(names_, kClusterBuckets);
    namesMade_ = true;
}

CTableCluster::Object* CTableCluster::Find(const char* name) const {
    void* value = nullptr;
    // Without namesMade_, names_ is not made or has been freed, so the look-up is refused before
    // it touches names_.
    if (!name || !namesMade_ || !Lookup_Table(names_, name, value)) return nullptr;
    return static_cast<Object*>(value);
}

// Only the pointer is filed; the caller must keep the object alive in objects_ for as long as the
// name can be looked up.
void CTableCluster::File(const std::string& name, Object* object) { Update_Table(names_, name.c_str(), object); }

bool CTableCluster::TableClusterInitEx(const char* idxPath, const char* datPath) {
    // Exit frees names_ and clears namesMade_, so MakeNameTable then builds a fresh, empty name
    // table.
    TableClusterExit();
    MakeNameTable();
    // Paths are recorded only when both are given; otherwise the earlier paths stay.
    if (idxPath && datPath) {
        idxPath_ = idxPath;
        datPath_ = datPath;
    }
    // A fresh start counts the pair as whole again, dropping any earlier write failure.
    pairWhole_ = true;
    return true;
}

void CTableCluster::TableClusterExit() {
    Free_Table(names_);
    namesMade_ = false;
    objects_.clear();
}

bool CTableCluster::GetTable(const char* name, CTable*& table) const {
    Object* object = Find(name);
    // An object holds either a table or an index, so a name filed with only the other half gives
    // false.
    if (!object || !object->table) return false;
    table = object->table.get();
    return true;
}

bool CTableCluster::GetTable(const char* name, CTableKV*& index) const {
    Object* object = Find(name);
    if (!object || !object->index) return false;
    index = object->index.get();
    return true;
}

bool CTableCluster::GetTable(const char* name, std::string& keys) const {
    keys.clear();
    CTable* table = nullptr;
    if (!GetTable(name, table)) return false;
    // Items "a" and "b" give "a|b|".
    for (const CTableItem& item : table->items()) keys.append(item.key).append("|");
    return true;
}

void CTableCluster::GetTables(std::vector<std::string>& names) const {
    for (const auto& object : objects_) {
        // Objects that hold only an index are passed over, and names are appended to whatever the
        // vector already holds.
        if (object->table) names.push_back(object->table->GetKeyword());
    }
}

void CTableCluster::UpdateTableCluster(const char* name, std::unique_ptr<CTable> table) {
    if (!name || !table) return;
    MakeNameTable();
    auto object = std::make_unique<Object>();
    object->table = std::move(table);
    // object.get() stays valid after the unique_ptr is moved into objects_, because the Object
    // itself does not move.
    File(name, object.get());
    objects_.push_back(std::move(object));
}

bool CTableCluster::IsStrEqual(const char* word, CTable* table, std::string& value, CKVTable*& attributes) {
    CTableItem* item = nullptr;
    if (!table || !table->Lookup(word, item)) return false;
    value = item->value;
    attributes = item->Attributes();
    return true;
}

bool CTableCluster::Dump2File(const char* fileName) const {
    // A null fileName gives a path that ends in "/table/".
    std::string path = g_szNetPath + "/table/" + (fileName ? fileName : "");
    qz::FileHandle file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    for (const _HashNode& head : names_.heads) {
        // Each bucket's list starts at head.next, so the head node itself is never read as an
        // entry.
        for (const _HashNode* node = head.next.get(); node; node = node->next.get()) {
            const auto* object = static_cast<const Object*>(node->value);
            if (object->table) object->table->Dump2File_Table(file.get());
        }
    }
    // The result of closing is returned, so a failure at close still makes the dump false.
    return qz::CloseFile(file);
}

}  // namespace zel
