#include "common/net/connection_watch.h"

#include <sys/socket.h>

#include "common/net/mhd_api.h"

namespace qz {

ConnectionWatch::ConnectionWatch(size_t maxConnections, Clock::duration requestDeadline)
    : maxConnections_(maxConnections), requestDeadline_(requestDeadline) {}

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
    if (const auto found = entries_.find(connection); found != entries_.end()) found->second.whole = true;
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
    for (auto& [connection, entry] : entries_)
        if (!entry.whole && !entry.closing && now - entry.partialSince >= requestDeadline_) Close(entry);
}

void ConnectionWatch::Close(Entry& entry) {
    entry.closing = true;
    ++closing_;
    if (entry.fd >= 0) shutdown(entry.fd, SHUT_RDWR);
}

}  // namespace qz
