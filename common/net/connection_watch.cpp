#include "common/net/connection_watch.h"

#include <linux/sockios.h>
#include <netinet/in.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

#include "common/net/mhd_api.h"

namespace qz {

namespace {

// How often CloseOverdue looks at what clients have taken of their answers.
constexpr auto kUnreadLookPeriod = std::chrono::milliseconds(250);

// Bytes written to the socket that its peer has not yet taken.
size_t UnsentBytes(int fd) {
    int bytes = 0;
    return fd >= 0 && ioctl(fd, SIOCOUTQ, &bytes) == 0 && bytes > 0 ? static_cast<size_t>(bytes) : 0;
}

struct tcp_info TcpInfo(int fd) {
    struct tcp_info info {};
    socklen_t size = sizeof info;
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return {};
    return info;
}

// Bytes of the socket's stream its peer has taken since it opened.
uint64_t TakenBytes(int fd) { return TcpInfo(fd).tcpi_bytes_acked; }

}  // namespace

ConnectionWatch::ConnectionWatch(size_t maxConnections, Clock::duration requestDeadline, size_t unreadBytes,
                                 Clock::duration unreadTime)
    : maxConnections_(maxConnections),
      requestDeadline_(requestDeadline),
      unreadBytes_(unreadBytes),
      unreadTime_(unreadTime) {}

void ConnectionWatch::Notice(void* watch, MHD_Connection* connection, void**, MHD_ConnectionNotificationCode code) {
    auto& self = *static_cast<ConnectionWatch*>(watch);
    if (code == MHD_CONNECTION_NOTIFY_STARTED)
        self.Opened(connection, Clock::now());
    else if (code == MHD_CONNECTION_NOTIFY_CLOSED)
        self.Closed(connection);
}

void ConnectionWatch::Opened(MHD_Connection* connection, Clock::time_point now) {
    const MHD_ConnectionInfo* info = Mhd()->get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
    std::lock_guard<std::mutex> hold(mutex_);
    Entry& added = entries_[connection];
    added.fd = info ? info->connect_fd : -1;
    added.partialSince = now;
    if (entries_.size() - closing_ <= maxConnections_) return;
    // The table is full: the connection partial longest goes, which is the
    // new one only when no other is partial.
    Entry* oldest = nullptr;
    for (auto& [other, entry] : entries_)
        if (!entry.whole && !entry.closing && (!oldest || entry.partialSince < oldest->partialSince)) oldest = &entry;
    Close(oldest ? *oldest : added);
}

void ConnectionWatch::Closed(MHD_Connection* connection) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = entries_.find(connection);
    if (found == entries_.end()) return;
    if (found->second.closing) --closing_;
    entries_.erase(found);
}

void ConnectionWatch::RequestWhole(MHD_Connection* connection) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = entries_.find(connection);
    if (found == entries_.end()) return;
    Entry& entry = found->second;
    entry.whole = true;
    // A client that asks again while it leaves earlier answers unread would
    // have the server answer into its socket for ever. What it left unread
    // is what waits in the server's socket and what fills its own: its
    // receive window has shrunk by that much from the widest it offered.
    const uint32_t window = TcpInfo(entry.fd).tcpi_snd_wnd;
    entry.widestWindow = std::max(entry.widestWindow, window);
    const size_t unread = UnsentBytes(entry.fd) + (entry.widestWindow - window);
    if (!entry.closing && unread >= unreadBytes_) Close(entry, true);
}

void ConnectionWatch::RequestEnded(MHD_Connection* connection) {
    std::lock_guard<std::mutex> hold(mutex_);
    if (const auto found = entries_.find(connection); found != entries_.end()) {
        found->second.whole = false;
        found->second.partialSince = Clock::now();
    }
}

void ConnectionWatch::CloseOverdue(Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const bool lookAtUnread = now - lastUnreadLook_ >= kUnreadLookPeriod;
    if (lookAtUnread) lastUnreadLook_ = now;
    for (auto& [connection, entry] : entries_) {
        if (entry.closing) continue;
        if (!entry.whole && now - entry.partialSince >= requestDeadline_) {
            Close(entry);
        } else if (lookAtUnread && LeavesAnswersUnread(entry, now)) {
            Close(entry, true);
        }
    }
}

bool ConnectionWatch::LeavesAnswersUnread(Entry& entry, Clock::time_point now) const {
    const uint64_t taken = TakenBytes(entry.fd);
    const bool unsent = UnsentBytes(entry.fd) > 0;
    if (!unsent || !entry.waiting || taken != entry.taken) {
        entry.waiting = unsent;
        entry.waitingSince = now;
        entry.taken = taken;
        return false;
    }
    return now - entry.waitingSince >= unreadTime_;
}

void ConnectionWatch::Close(Entry& entry, bool dropAnswers) {
    entry.closing = true;
    ++closing_;
    if (entry.fd < 0) return;
    if (dropAnswers) {
        // The close that follows resets the connection instead of keeping
        // the unread answers until the client takes them.
        const linger reset{1, 0};
        setsockopt(entry.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    shutdown(entry.fd, SHUT_RDWR);
}

}  // namespace qz
