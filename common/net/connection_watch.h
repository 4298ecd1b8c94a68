// The whole-request deadline and the shedding of partial connections that
// both HTTP servers keep over libmicrohttpd, whose own timeout counts only
// silence: a client that trickles a byte now and then would hold its
// connection for ever, and enough of them would fill the connection table.
//
// A connection is partial from its opening (or from its previous answer)
// until its request is whole. One partial for longer than the deadline is
// closed; when a new connection finds the table full, the one partial
// longest is closed for it (the new one itself when every other is busy).
// A connection is closed by shutting its socket down: the server library
// then reads the end of the stream and closes it in its own time.
//
// Every method may be called from any thread; the server library's calls
// (Opened, Closed) come before it closes a socket, so that no socket is shut
// down after its descriptor went to another connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <unordered_map>

#include <microhttpd.h>

namespace qz {

class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionWatch(size_t maxConnections, Clock::duration requestDeadline);

    // The server library's connection notice (MHD_OPTION_NOTIFY_CONNECTION,
    // with the watch as its argument).
    static void Notice(void* watch, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code);

    // The connection's request is whole: it waits for, or gets, its answer.
    void RequestWhole(MHD_Connection* connection);
    // The connection's answer went out (or its request ended otherwise): its
    // next request is partial from now on.
    void RequestEnded(MHD_Connection* connection);
    // Closes the partial connections past the deadline.
    void CloseOverdue(Clock::time_point now = Clock::now());

private:
    struct Entry {
        int fd = -1;
        Clock::time_point partialSince;
        bool whole = false;
        bool closing = false;
    };

    void Opened(MHD_Connection* connection, Clock::time_point now);
    void Closed(MHD_Connection* connection);
    void Close(Entry& entry);

    const size_t maxConnections_;
    const Clock::duration requestDeadline_;
    std::mutex mutex_;
    std::unordered_map<MHD_Connection*, Entry> entries_;
    size_t closing_ = 0;
};

}  // namespace qz
