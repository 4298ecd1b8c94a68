// Turns of the grammar server's one worker among the clients that post
// programs ("/runlua", "/runexample"): the time a program ran past a free
// allowance is charged to its client's address, whose next program waits
// that long before it starts. Meanwhile its connection is suspended and the
// worker serves the other clients, so a client that keeps long programs
// coming holds the worker little more than half the time, however many it
// sends at once.
#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <microhttpd.h>

namespace zel {

class ProgramTurns {
public:
    using Clock = std::chrono::steady_clock;

    // What a run is not charged for: a client's programs of a second or two
    // one after the other never wait.
    static constexpr Clock::duration kFreeRun = std::chrono::seconds(2);

    // True when the address's program may run at now; otherwise the
    // connection is suspended until its turn (ResumeDue resumes it, and the
    // server library calls the request's handler again).
    bool TakeTurn(MHD_Connection* connection, const std::string& address, Clock::time_point now);
    // Charges a run of the address from start to end.
    void Ran(const std::string& address, Clock::time_point start, Clock::time_point end);
    // A suspended request's handler was called again.
    void Resumed();

    // Resumes the connections whose turn has come (all of them with
    // everyone), from any thread.
    void ResumeDue(Clock::time_point now, bool everyone = false);
    // Connections suspended and not yet back in their handler.
    int Suspended();

private:
    struct Waiting {
        MHD_Connection* connection;
        Clock::time_point turn;
    };

    std::mutex mutex_;
    std::unordered_map<std::string, Clock::time_point> nextRun_;  // by address
    std::vector<Waiting> waiting_;
    int suspended_ = 0;
};

}  // namespace zel
