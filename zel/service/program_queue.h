// The programs waiting for the grammar server's one worker ("/zel", "/",
// "/runlua", "/runexample"), with turns shared by client address: the
// worker takes next the address that has had the least of its time among
// those waiting, whatever the length of their programs, so that another
// address waits for the program running at most. An address that begins to
// wait starts level with the least served one and takes its turn first: no
// credit is saved up while it was away.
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
    struct Address {
        std::deque<WaitingProgram> programs;
        Clock::duration served{};
        uint64_t lastTurn = 0;  // 0: not served since it began to wait
        bool running = false;
    };
    // Forgets an address with nothing waiting or running.
    void Forget(std::map<std::string, Address>::iterator address);

    std::mutex mutex_;
    std::condition_variable added_;
    std::map<std::string, Address> addresses_;
    uint64_t turns_ = 0;
    size_t waiting_ = 0;
    bool closed_ = false;
};

}  // namespace zel
