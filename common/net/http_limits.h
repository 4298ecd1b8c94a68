// The connection limits both HTTP servers keep, so that idle or slow clients
// cannot hold a server's descriptors: at most this many connections in all
// and from one address; a connection idle this long is closed, and so is one
// whose request (line, headers and body) is not whole this long after the
// connection opened or its previous answer went out.
#pragma once

namespace qz {

constexpr unsigned kHttpMaxConnections = 1024;
constexpr unsigned kHttpMaxConnectionsPerAddress = 128;
constexpr unsigned kHttpIdleTimeoutSeconds = 5;
constexpr unsigned kHttpRequestDeadlineSeconds = 10;
// A client must read its answers: a connection whose client asks for more
// while this many bytes of its earlier answers wait unread is closed, and so
// is one whose client takes none of the answer bytes waiting for it for the
// idle timeout. What it left unread is dropped at once.
constexpr unsigned kHttpUnreadAnswerBytes = 32 * 1024;
// Connections the server library may hold beyond the limit for a moment:
// a connection that finds the table full is let in while the one partial
// longest is being closed for it.
constexpr unsigned kHttpShedHeadroom = 64;
// A body longer than its server takes is read on without being kept, up to
// this many times that length, so that its sender can still read the 413
// (request_head.h); past that the refusal is sent at once or the connection
// dropped.
constexpr unsigned kHttpDiscardedBodyFactor = 16;

}  // namespace qz
