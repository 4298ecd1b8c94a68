// The programs waiting for the grammar server's one worker ("/zel", "/",
// "/runlua", "/runexample"), with turns shared by client address: the
// worker takes next the waiting address that has had the least of its time,
// whatever the length of their programs, so that another address waits for
// the program running at most.
// An address's time is remembered while it has nothing waiting. One that
// sends its next program within a second of its last answer keeps its
// place: an address that keeps one program in flight is gone for a moment
// after every run, and comes back where it was, neither level with the
// least served (which let two such addresses starve a third) nor behind the
// others. One away longer comes back where it was or, when the turns taken
// have passed it, level with the turn taken last: it saved up no credit
// while it was away. Level addresses go by the arrival of their first
// waiting program, which no client chooses as it chooses its address.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <microhttpd.h>

namespace zel {

struct CWebInfo;

// One request whose connection is suspended while it waits.
struct WaitingProgram {
    MHD_Connection* connection = nullptr;
    CWebInfo* request = nullptr;
    std::string address;
    std::string url;
};

class ProgramQueue {
public:
    using Clock = std::chrono::steady_clock;

    // An absence that keeps an address's place whatever its time.
    static constexpr Clock::duration kBriefAbsence = std::chrono::seconds(1);
    // How long the time of an address with nothing waiting is remembered at
    // most.
    static constexpr Clock::duration kServiceMemory = std::chrono::minutes(1);

    void Add(WaitingProgram program);
    // The next program by turns; none once Close was called or when
    // nothing came within wait.
    std::optional<WaitingProgram> Next(Clock::duration wait);
    // Charges the address with a run of its program that took ran.
    void Ran(const std::string& address, Clock::duration ran);
    // Takes out every waiting program for which gone says so.
    std::vector<WaitingProgram> TakeGone(const std::function<bool(WaitingProgram&)>& gone);
    // Stops handing out programs and takes out all that wait.
    std::vector<WaitingProgram> Close();
    size_t Waiting();

private:
    struct Arrived {
        uint64_t arrival = 0;
        WaitingProgram program;
    };
    struct Address {
        std::deque<Arrived> programs;
        Clock::duration served{};
        bool running = false;
        Clock::time_point idleSince{};  // when it last had nothing waiting or running
    };
    using Addresses = std::map<std::string, Address>;
    // Forgets an address with nothing waiting or running once its time is
    // no longer worth remembering.
    void Forget(Addresses::iterator address, Clock::time_point now);

    std::mutex mutex_;
    std::condition_variable added_;
    Addresses addresses_;
    // The time of the address whose turn was taken last, where an address
    // that begins to wait starts at least.
    Clock::duration level_{};
    uint64_t arrivals_ = 0;
    size_t waiting_ = 0;
    bool closed_ = false;
};

}  // namespace zel
