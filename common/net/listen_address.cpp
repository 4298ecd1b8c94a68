#include "common/net/listen_address.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/net/mhd_api.h"

namespace qz {

namespace {

constexpr char kScheme[] = "http://";

bool ParsePort(const std::string& text, uint16_t& port) {
    // At most five digits keep value below 100000, so the sum cannot overflow before the range
    // check; "65536" fails there.
    if (text.empty() || text.size() > 5) return false;
    unsigned value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value > 65535) return false;
    port = static_cast<uint16_t>(value);
    return true;
}

// A numeric IPv4 address or a name that resolves to one.
bool ResolveHost(const std::string& host, in_addr& address) {
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return true;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    // The first IPv4 result is taken; any lookup failure answers false.
    if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return false;
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    freeaddrinfo(found);
    return true;
}

}  // namespace

bool ParseListenAddress(const std::string& text, sockaddr_in& address, std::string& error) {
    std::string rest = text;
    if (rest.compare(0, sizeof kScheme - 1, kScheme) == 0) rest.erase(0, sizeof kScheme - 1);
    // A trailing "/" is how a URL of the server root is often written.
    if (!rest.empty() && rest.back() == '/') rest.pop_back();
    const size_t colon = rest.rfind(':');
    const std::string host = colon == std::string::npos ? "" : rest.substr(0, colon);
    const std::string port = colon == std::string::npos ? rest : rest.substr(colon + 1);
    address = sockaddr_in{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    uint16_t number = 0;
    if (!ParsePort(port, number)) {
        error = "\"" + port + "\" is not a port (0 to 65535)";
        return false;
    }
    address.sin_port = htons(number);
    if (!host.empty() && !ResolveHost(host, address.sin_addr)) {
        error = "\"" + host + "\" is not an IPv4 address or host name";
        return false;
    }
    return true;
}

std::string AddressText(const sockaddr_in& address) {
    char host[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &address.sin_addr, host, sizeof host);
    return std::string(host) + ":" + std::to_string(ntohs(address.sin_port));
}

std::string ListenFailure(const sockaddr_in& address) {
    // An empty answer means the probe bound and listened; otherwise it is the errno text of the
    // first step that failed.
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return std::strerror(errno);
    // As the servers bind: a port whose old connections linger is free.
    const int on = 1;
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    std::string reason;
    if (bind(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || listen(probe, 1) != 0)
        reason = std::strerror(errno);
    close(probe);
    return reason;
}

bool DaemonAddress(MHD_Daemon* daemon, sockaddr_in& address) {
    // False for a null daemon, no listening descriptor, or a socket that is not IPv4.
    const MHD_DaemonInfo* info = daemon ? Mhd()->get_daemon_info(daemon, MHD_DAEMON_INFO_LISTEN_FD) : nullptr;
    if (!info) return false;
    socklen_t length = sizeof address;
    return getsockname(info->listen_fd, reinterpret_cast<sockaddr*>(&address), &length) == 0 &&
           address.sin_family == AF_INET;
}

}  // namespace qz
