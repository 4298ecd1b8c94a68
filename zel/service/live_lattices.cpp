#include "zel/service/live_lattices.h"

#include <mutex>
#include <shared_mutex>
#include <unordered_map>

#include "zel/lattice/lattice.h"

namespace zel {

namespace {

struct LiveSet {
    std::shared_mutex mutex;
    std::unordered_map<const void*, std::unique_ptr<CLattice>> owned;  // by handle
};

LiveSet& Live() {
    static LiveSet* live = new LiveSet;  // used by hosts until the process ends
    return *live;
}

}  // namespace

void* AddLiveLattice(std::unique_ptr<CLattice> lattice) {
    void* handle = lattice.get();
    std::unique_lock<std::shared_mutex> hold(Live().mutex);
    Live().owned[handle] = std::move(lattice);
    return handle;
}

CLattice* LiveLattice(void* handle) {
    if (!handle) return nullptr;
    std::shared_lock<std::shared_mutex> hold(Live().mutex);
    const auto found = Live().owned.find(handle);
    return found == Live().owned.end() ? nullptr : found->second.get();
}

std::unique_ptr<CLattice> EndLattice(void* handle) {
    std::unique_lock<std::shared_mutex> hold(Live().mutex);
    const auto found = Live().owned.find(handle);
    if (found == Live().owned.end()) return nullptr;
    std::unique_ptr<CLattice> lattice = std::move(found->second);
    Live().owned.erase(found);
    return lattice;
}

}  // namespace zel
