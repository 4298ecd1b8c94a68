// The whole-request deadline and the shedding of partial connections that
// both HTTP servers keep over libmicrohttpd, whose own timeout counts only
// silence: a client that trickles a byte now and then would hold its
// connection for ever, and enough of them would fill the connection table.
//
// A connection is partial from its opening (or from its previous answer)
// until its request is whole. One partial for longer than the deadline is
// closed; when a new connection finds the table full, the one partial
// longest is closed for it (the new one itself when every other is busy).
// A connection whose client does not read its answers is closed as well. A
// request that is whole while unreadBytes of the client's earlier answers
// wait unread (pipelined requests) is held: its server makes no answer for
// it until the client has read them down below that, and closes the
// connection when the client takes nothing of them for unreadTime meanwhile.
// A client that pipelines and reads gets every answer; one that never reads
// gets no more work done for it. One whose client takes none of the answer
// bytes waiting for it for unreadTime is closed too. The answers it left are
// dropped with the connection, so that they do not hold the system's memory.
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

    // Whether the answer of a request may be made now.
    enum class AnswerTurn {
        kNow,
        kHeld,    // its client leaves earlier answers unread: ask again later
        kClosed,  // its client left them unread too long: the connection is closing
    };

    // The connection's request is whole: it waits for, or gets, its answer
    // (kNow), or is held (kHeld). A held request's server suspends it and
    // asks HeldTurn a few times a second until that says kNow or kClosed.
    AnswerTurn RequestWhole(MHD_Connection* connection);
    AnswerTurn HeldTurn(MHD_Connection* connection, Clock::time_point now = Clock::now());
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
        // Held: the answer bytes its client left unread when last looked at,
        // and since when it has not read any of them.
        bool held = false;
        size_t heldUnread = 0;
        Clock::time_point heldReadAt;
    };

    void Opened(MHD_Connection* connection, Clock::time_point now);
    void Closed(MHD_Connection* connection);
    // dropAnswers: what the client left unread is discarded with a reset.
    void Close(Entry& entry, bool dropAnswers = false);
    // Answer bytes the client has left unread: what waits in the server's
    // socket and what fills its own.
    size_t UnreadBytes(Entry& entry);
    void Hold(Entry& entry, size_t unread, Clock::time_point now);
    void Unhold(Entry& entry);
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
