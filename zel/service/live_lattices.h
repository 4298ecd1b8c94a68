// The lattices a host holds through the exported functions: a handle (a
// number of live_handles.h) is used only while its lattice lives, so that a
// call on a handle already ended (or never made) answers as a missing
// lattice does, whatever lattice has taken the ended one's memory since.
#pragma once

#include <memory>

namespace zel {

class CLattice;

// Hands out a new lattice's handle; the lattice lives until EndLattice.
void* AddLiveLattice(std::unique_ptr<CLattice> lattice);
// The live lattice of handle; null for null, ended and unknown handles.
CLattice* LiveLattice(void* handle);
// Takes the lattice out of the live set; null when it was not live.
std::unique_ptr<CLattice> EndLattice(void* handle);

}  // namespace zel
