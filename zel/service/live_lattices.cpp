/*
 * Keeps lattices in one process-wide handle table, built on first use and never destroyed, which
 * the three functions add to, look up in and take from.
 */
#include "zel/service/live_lattices.h"

#include "zel/lattice/lattice.h"
#include "zel/service/live_handles.h"

namespace zel {

namespace {

LiveHandles<CLattice>& Live() {
    static auto* live = new LiveHandles<CLattice>;  // used by hosts until the process ends
    return *live;
}

}  // namespace

void* AddLiveLattice(std::unique_ptr<CLattice> lattice) { return Live().Add(std::move(lattice)); }

CLattice* LiveLattice(void* handle) { return Live().Find(handle); }

std::unique_ptr<CLattice> EndLattice(void* handle) { return Live().Take(handle); }

}  // namespace zel
