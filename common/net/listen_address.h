// Where an HTTP server listens, as a user writes it: "PORT" or ":PORT" (every
// interface), "ADDR:PORT" or "http://ADDR:PORT" (that IPv4 interface only).
#pragma once

#include <netinet/in.h>

#include <string>

struct MHD_Daemon;

namespace qz {

// Reads text into address; false with the reason in error (naming text)
// when it is no such form. Port 0 asks for any free port.
bool ParseListenAddress(const std::string& text, sockaddr_in& address, std::string& error);

// "ADDR:PORT" of an address, "0.0.0.0" standing for every interface.
std::string AddressText(const sockaddr_in& address);

// Why a listening socket cannot be had on address ("Address already in
// use"), found by trying it; empty when it can be had now.
std::string ListenFailure(const sockaddr_in& address);

// The address a started daemon really listens on; false when it has no
// listening socket.
bool DaemonAddress(MHD_Daemon* daemon, sockaddr_in& address);

}  // namespace qz
