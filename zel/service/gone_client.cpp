/*
 * Looks at a waiting request's socket without consuming anything: a zero-wait poll for errors and
 * hang-ups, then a one-byte peek. An ended stream on an HTTP/1.1 connection is probed once with an
 * interim answer, whose refusal or later reset marks the client gone.
 */
#include "zel/service/gone_client.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "common/net/mhd_api.h"

namespace zel {

bool ClientHasGone(MHD_Connection* connection, ClientLook& look, int settleMs) {
    const MHD_ConnectionInfo* info = qz::Mhd()->get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    if (!info) return false;
    const int fd = info->connect_fd;
    pollfd ready{fd, POLLIN, 0};
    // A failed poll counts as not gone.
    if (poll(&ready, 1, 0) < 0) return false;
    if (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) return true;
    char byte = 0;
    const ssize_t peeked = recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked < 0) return errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;
    // Peeked 0 means the stream ended; pending data, HTTP/1.0 or an earlier probe end the look
    // here.
    if (peeked > 0 || !look.http11 || look.asked) return false;
    look.asked = true;
    static constexpr char kInterim[] = "HTTP/1.1 100 Continue\r\n\r\n";
    // A full send buffer is not taken as gone.
    if (send(fd, kInterim, sizeof kInterim - 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0)
        return errno != EAGAIN && errno != EWOULDBLOCK;
    pollfd reset{fd, 0, 0};  // errors and hang-ups are reported whatever is asked
    return settleMs > 0 && poll(&reset, 1, settleMs) == 1 && (reset.revents & (POLLERR | POLLHUP));
}

}  // namespace zel
