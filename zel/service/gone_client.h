// Whether the client of a waiting request has gone. A client that closed its
// connection with the request unanswered looks, on the server's side, like
// one that only shut down its writing side and still reads for the answer:
// both ended their stream. Such a connection is asked once with an interim
// "100 Continue", which an HTTP/1.1 client skips and a closed socket refuses
// (its system resets the connection); the reset shows at the next look.
#pragma once

#include <microhttpd.h>

namespace zel {

struct ClientLook {
    bool http11 = false;  // the request's version allows an interim answer
    bool asked = false;   // the interim answer was sent
};

// True when the connection was reset or refused what was sent on it; a
// client that ended its stream is asked as above, the first time, and its
// reset is waited for up to settleMs (0: it shows at the next look).
bool ClientHasGone(MHD_Connection* connection, ClientLook& look, int settleMs = 0);

}  // namespace zel
