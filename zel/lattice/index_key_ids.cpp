#include "zel/lattice/index_key_ids.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace zel {

namespace {

// Numbers are given when networks load, fixed keys are first used and a
// lattice first meets a tag, not per test: a plain lock is enough.
std::mutex g_idsMutex;
std::unordered_map<std::string, int>& Ids() {
    static auto* ids = new std::unordered_map<std::string, int>;
    return *ids;
}

}  // namespace

int IndexKeyId(std::string_view indexKey) {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    auto& ids = Ids();
    const auto [at, added] = ids.try_emplace(std::string(indexKey), static_cast<int>(ids.size()));
    return at->second;
}

int IndexKeyIdWithin(std::string_view indexKey, size_t limit) {
    std::lock_guard<std::mutex> lock(g_idsMutex);
    auto& ids = Ids();
    const auto at = ids.find(std::string(indexKey));
    if (at != ids.end()) return at->second;
    if (ids.size() >= limit) return -1;
    const int id = static_cast<int>(ids.size());
    ids.emplace(std::string(indexKey), id);
    return id;
}

}  // namespace zel
