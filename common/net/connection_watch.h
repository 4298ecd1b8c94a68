// The whole-request deadline and the shedding of partial connections that
// both HTTP servers keep over libmicrohttpd, whose own timeout counts only
// silence: a client that trickles a byte now and then would hold its
// connection for ever, and enough of them would fill the connection table.
//
// A connection is partial from its opening (or from its previous answer)
// until its request is whole. One partial for longer than the deadline is
// closed; when a new connection finds the table full, the one partial
// longest is closed for it (the new one itself when every other is busy).
// A connection whose client does not read its answers is closed as well:
// one that asks for more while unreadBytes of its earlier answers wait in
// the socket (pipelined requests whose answers it never reads), and one
// whose client takes none of the answer bytes waiting for it for
// unreadTime. The answers it left are dropped with the connection, so that
// they do not hold the system's memory.
// A connection is closed by shutting its socket down: the server library
// then reads the end of the stream and closes it in its own time.
//
// Every method may be called from any thread; the server library's calls
// (Opened, Closed) come before it closes a socket, so that no socket is shut
// down after its descriptor went to another connection.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include <microhttpd.h>

#include "common/net/http_limits.h"

namespace qz {

class ConnectionWatch {
public:
    using Clock = std::chrono::steady_clock;

    ConnectionWatch(size_t maxConnections, Clock::duration requestDeadline,
                    size_t unreadBytes = kHttpUnreadAnswerBytes,
                    Clock::duration unreadTime = std::chrono::seconds(kHttpIdleTimeoutSeconds));

    // The server library's connection notice (MHD_OPTION_NOTIFY_CONNECTION,
    // with the watch as its argument).
    static void Notice(void* watch, MHD_Connection* connection, void** socketContext,
                       MHD_ConnectionNotificationCode code);

    // The connection's request is whole: it waits for, or gets, its answer.
    void RequestWhole(MHD_Connection* connection);
    // The connection's answer went out (or its request ended otherwise): its
    // next request is partial from now on.
    void RequestEnded(MHD_Connection* connection);
    // Closes the partial connections past the deadline, and those whose
    // client has taken nothing of its waiting answer for unreadTime (looked
    // at a few times a second).
    void CloseOverdue(Clock::time_point now = Clock::now());

private:
    struct Entry {
        int fd = -1;
        Clock::time_point partialSince;
        bool whole = false;
        bool closing = false;
        // The answer bytes its client had taken when last looked at, and
        // since when answer bytes have waited without one being taken.
        uint64_t taken = 0;
        bool waiting = false;
        Clock::time_point waitingSince;
        // The widest receive window its client has offered.
        uint32_t widestWindow = 0;
    };

    void Opened(MHD_Connection* connection, Clock::time_point now);
    void Closed(MHD_Connection* connection);
    // dropAnswers: what the client left unread is discarded with a reset.
    void Close(Entry& entry, bool dropAnswers = false);
    // Whether the client has left answer bytes untaken for unreadTime.
    bool LeavesAnswersUnread(Entry& entry, Clock::time_point now) const;

    const size_t maxConnections_;
    const Clock::duration requestDeadline_;
    const size_t unreadBytes_;
    const Clock::duration unreadTime_;
    Clock::time_point lastUnreadLook_;
    std::mutex mutex_;
    std::unordered_map<MHD_Connection*, Entry> entries_;
    size_t closing_ = 0;
};

}  // namespace qz
