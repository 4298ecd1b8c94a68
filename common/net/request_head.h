// What both HTTP servers read from a request's head before its body: the
// Content-Length headers (a request with two is refused, as a proxy may have
// read either), whether a body past the limit is refused at once, and the
// client's address.
#pragma once

#include <string>

#include <microhttpd.h>

namespace qz {

struct ContentLengthHeaders {
    int count = 0;                    // how many the head holds
    unsigned long long value = 0;     // the first one's value
};

ContentLengthHeaders ReadContentLength(MHD_Connection* connection);

// Whether a request announcing a body longer than its server takes is
// refused from its head, before any of the body is read: when its sender
// waits for a go-ahead ("Expect: 100-continue") or announces more than
// discardLimit bytes. Otherwise the server reads the body on without keeping
// it and refuses it once it is whole: a sender that does not wait is still
// sending when an early refusal closes the connection, and the reset that the
// bytes left unread bring loses the refusal to most clients, which report a
// broken pipe instead.
bool RefusesLongBodyAtHead(MHD_Connection* connection, unsigned long long contentLength,
                           unsigned long long discardLimit);

// The client's network address as bytes (its family first), a key per
// client; empty when the library does not know it.
std::string ClientAddress(MHD_Connection* connection);

}  // namespace qz
