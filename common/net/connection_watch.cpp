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

// Keepalive probes every second of silence, each answered by the peer's
// system with its receive window, or none.
void SetKeepalive(int fd, bool on) {
    if (fd < 0) return;
    const int enable = on ? 1 : 0;
    const int second = 1;
    setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &enable, sizeof enable);
    if (!on) return;
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &second, sizeof second);
    setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &second, sizeof second);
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

ConnectionWatch::AnswerTurn ConnectionWatch::RequestWhole(MHD_Connection* connection) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = entries_.find(connection);
    if (found == entries_.end()) return AnswerTurn::kNow;
    Entry& entry = found->second;
    entry.whole = true;
    if (entry.closing) return AnswerTurn::kClosed;
    // A client that asks again while it leaves earlier answers unread would
    // have the server answer into its socket for ever; one that pipelines
    // and reads takes them in a moment. Its request waits for that.
    const size_t unread = UnreadBytes(entry);
    if (unread < unreadBytes_) return AnswerTurn::kNow;
    Hold(entry, unread, Clock::now());
    return AnswerTurn::kHeld;
}

ConnectionWatch::AnswerTurn ConnectionWatch::HeldTurn(MHD_Connection* connection, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = entries_.find(connection);
    if (found == entries_.end()) return AnswerTurn::kClosed;
    Entry& entry = found->second;
    if (entry.closing) return AnswerTurn::kClosed;
    if (!entry.held) return AnswerTurn::kNow;
    const size_t unread = UnreadBytes(entry);
    if (unread < unreadBytes_) {
        Unhold(entry);
        return AnswerTurn::kNow;
    }
    if (unread < entry.heldUnread) {
        entry.heldUnread = unread;
        entry.heldReadAt = now;
        return AnswerTurn::kHeld;
    }
    if (now - entry.heldReadAt < unreadTime_) return AnswerTurn::kHeld;
    Unhold(entry);
    Close(entry, true);
    return AnswerTurn::kClosed;
}

size_t ConnectionWatch::UnreadBytes(Entry& entry) {
    // What the client left unread in its own socket shows as the receive
    // window it offers, shrunk by that much from the widest it offered.
    const uint32_t window = TcpInfo(entry.fd).tcpi_snd_wnd;
    entry.widestWindow = std::max(entry.widestWindow, window);
    return UnsentBytes(entry.fd) + (entry.widestWindow - window);
}

void ConnectionWatch::Hold(Entry& entry, size_t unread, Clock::time_point now) {
    entry.held = true;
    entry.heldUnread = unread;
    entry.heldReadAt = now;
    // A client reads without a word to the server; the window its system
    // offers shows what it read only when a segment carries it. With nothing
    // to send, keepalive probes fetch one every second.
    SetKeepalive(entry.fd, true);
}

void ConnectionWatch::Unhold(Entry& entry) {
    entry.held = false;
    SetKeepalive(entry.fd, false);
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
