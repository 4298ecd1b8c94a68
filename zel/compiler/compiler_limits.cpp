/*
 * Keeps the network limits once per process. The first call of either function reads the defaults
 * with their environment overrides, and SetNetworkLimits later replaces all four bounds at once.
 */
#include "zel/compiler/compiler_limits.h"

#include <cerrno>
#include <cstdlib>

namespace zel {

namespace {

void FromEnvironment(const char* name, size_t& value) {
    const char* text = std::getenv(name);
    if (!text || !*text) return;
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(text, &end, 10);
    // Only a whole decimal number above zero that strtoull reads without overflow counts; "0",
    // "12k" or an empty variable keep the default.
    if (errno == 0 && *end == '\0' && number > 0) value = static_cast<size_t>(number);
}

NetworkLimits EnvironmentLimits() {
    NetworkLimits limits;
    FromEnvironment("ZEL_MAX_NET_STATES", limits.states);
    FromEnvironment("ZEL_MAX_NET_EDGES", limits.edges);
    FromEnvironment("ZEL_MAX_NET_BYTES", limits.bytes);
    FromEnvironment("ZEL_MAX_NESTING", limits.nesting);
    return limits;
}

NetworkLimits& Limits() {
    // A function-local static is initialised on first use, so the environment is read once; later
    // changes to it have no effect.
    static NetworkLimits limits = EnvironmentLimits();
    return limits;
}

}  // namespace

const NetworkLimits& CurrentNetworkLimits() { return Limits(); }
void SetNetworkLimits(const NetworkLimits& limits) { Limits() = limits; }

}  // namespace zel
