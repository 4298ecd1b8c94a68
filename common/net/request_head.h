// What both HTTP servers read from a request's head before its body: the
// Content-Length headers (a request with two is refused, as a proxy may have
// read either) and the client's address.
#pragma once

#include <string>

#include <microhttpd.h>

namespace qz {

struct ContentLengthHeaders {
    int count = 0;                    // how many the head holds
    unsigned long long value = 0;     // the first one's value
};

ContentLengthHeaders ReadContentLength(MHD_Connection* connection);

// The client's network address as bytes (its family first), a key per
// client; empty when the library does not know it.
std::string ClientAddress(MHD_Connection* connection);

}  // namespace qz
