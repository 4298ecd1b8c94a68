// The connection limits both HTTP servers keep, so that idle or slow clients
// cannot hold a server's descriptors: at most this many connections in all
// and from one address, and a connection idle (or stuck in a partial
// request) this long is closed.
#pragma once

namespace qz {

constexpr unsigned kHttpMaxConnections = 1024;
constexpr unsigned kHttpMaxConnectionsPerAddress = 128;
constexpr unsigned kHttpIdleTimeoutSeconds = 5;

}  // namespace qz
