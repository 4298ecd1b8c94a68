/*
 * Reads parts of a request's head through the table from Mhd(); each function dereferences it, so
 * they serve only once a server has started with the library loaded.
 */
#include "common/net/request_head.h"

#include <netinet/in.h>
#include <strings.h>
#include <sys/socket.h>

#include <cstdlib>

#include "common/net/mhd_api.h"

namespace qz {

namespace {

// Visitor for the header walk: it counts each name equal to Content-Length in any letter case, and
// it returns MHD_YES so the walk goes on through every header.
MHD_Result CountContentLength(void* counts, MHD_ValueKind, const char* key, const char*) {
    if (key && strcasecmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0) ++*static_cast<int*>(counts);
    return MHD_YES;
}

}  // namespace

ContentLengthHeaders ReadContentLength(MHD_Connection* connection) {
    const MhdApi& mhd = *Mhd();
    ContentLengthHeaders headers;
    mhd.get_connection_values(connection, MHD_HEADER_KIND, &CountContentLength, &headers.count);
    // strtoull takes the leading decimal digits: "42" gives 42, "12x" gives 12, and a value with
    // no digits gives 0.
    if (const char* value = mhd.lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH))
        headers.value = std::strtoull(value, nullptr, 10);
    return headers;
}

bool RefusesLongBodyAtHead(MHD_Connection* connection, unsigned long long contentLength,
                           unsigned long long discardLimit) {
    // With contentLength 5000000 and discardLimit 1000000 this is true at once; at or under the
    // limit, only a 100-continue expectation refuses.
    if (contentLength > discardLimit) return true;
    const char* expect = Mhd()->lookup_connection_value(connection, MHD_HEADER_KIND, MHD_HTTP_HEADER_EXPECT);
    return expect && strcasecmp(expect, "100-continue") == 0;
}

std::string ClientAddress(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = Mhd()->get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!info || !info->client_addr) return "";
    const sockaddr* address = info->client_addr;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        // The key is '4' followed by 4 raw bytes, or '6' followed by 16; the family byte keeps the
        // two kinds apart, and the port is left out, so every connection from one host shares a
        // key.
        return std::string(1, '4') + std::string(reinterpret_cast<const char*>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        return std::string(1, '6') + std::string(reinterpret_cast<const char*>(&v6->sin6_addr), sizeof v6->sin6_addr);
    }
    // Any other family gets the empty key, like an unknown address.
    return "";
}

}  // namespace qz
