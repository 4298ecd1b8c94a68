#include "zel/lattice/index_key_ids.h"

#include <mutex>
#include <string>
#include <unordered_map>

namespace zel {

int IndexKeyId(std::string_view indexKey) {
    // Numbers are given when networks load and fixed keys are first used,
    // not per test: a plain lock is enough.
    static std::mutex mutex;
    static std::unordered_map<std::string, int> ids;
    std::lock_guard<std::mutex> lock(mutex);
    const auto [at, added] = ids.try_emplace(std::string(indexKey), static_cast<int>(ids.size()));
    return at->second;
}

}  // namespace zel
