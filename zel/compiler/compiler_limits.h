// The bounds a network must keep to compile. A rule text can describe a
// network far larger than its own size (a sub-rule is copied at each use, so
// sub-rules that use the next one twice double at each level; brackets nested
// deeply grow every intermediate file): past a bound the network is refused
// with a message naming it, before the build takes the machine's memory.
#pragma once

#include <cstddef>

namespace zel {

struct NetworkLimits {
    size_t states = 200000;        // nodes of the word network
    size_t edges = 2000000;        // edges of the word network
    size_t bytes = 64u << 20;      // bytes of the word-network file
    size_t nesting = 200;          // brackets open at once in a rule line
};

// The bounds in force: the defaults above, each replaced by the environment
// variable ZEL_MAX_NET_STATES, ZEL_MAX_NET_EDGES, ZEL_MAX_NET_BYTES or
// ZEL_MAX_NESTING when it holds a positive number, unless SetNetworkLimits
// set them.
const NetworkLimits& CurrentNetworkLimits();
void SetNetworkLimits(const NetworkLimits& limits);

}  // namespace zel
