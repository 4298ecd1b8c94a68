// Turn sharing of the grammar server under hostile program loads, on
// loopback, the attackers posting from 127.0.0.2 on:
//   turn_sharing PORT queue PROGRAM_S SECONDS
//     8 connections from one address post programs of PROGRAM_S seconds one
//     after another; another address posts "/zel" every 200 ms and a third
//     asks "/isactive" every 100 ms;
//   turn_sharing PORT keepalive PROGRAM_S SECONDS
//     128 keep-alive connections from one address post such programs; another
//     address asks "/isactive" during the attack and for 10 s after it;
//   turn_sharing PORT alternate PROGRAM_S SECONDS
//     two addresses each keep one program of PROGRAM_S seconds in flight,
//     sending the next as soon as the last is answered, for SECONDS; a third
//     address posts two short programs one after the other meanwhile;
//   turn_sharing PORT flood PROGRAM_S SECONDS
//     1,024 connections from 8 addresses post one program each and hold on
//     unread for SECONDS, then close; another address asks "/isactive" during
//     the attack, and after it posts a short program until one is answered.
// Each prints the waits of the other addresses (median, p95, worst) and the
// requests that got no answer (an empty reply).
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kAttacker = 0x7F000002u;  // 127.0.0.2
constexpr int kPerAddress = 128;

struct Reply {
    int status = 0;  // 0: no answer came (an empty reply)
    std::string body;
};

// Reads one answer from a blocking connection, interim "1xx" answers
// skipped.
Reply ReadReply(int fd) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const size_t headEnd = data.find("\r\n\r\n");
        if (headEnd != std::string::npos) {
            Reply reply;
            reply.status = std::atoi(data.c_str() + 9);
            if (reply.status >= 100 && reply.status < 200) {
                data.erase(0, headEnd + 4);
                continue;
            }
            std::string head = data.substr(0, headEnd);
            std::transform(head.begin(), head.end(), head.begin(), ::tolower);
            const size_t length = head.find("content-length:");
            const size_t want = length == std::string::npos ? 0 : std::strtoul(head.c_str() + length + 15, nullptr, 10);
            while (data.size() < headEnd + 4 + want) {
                const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) return {};
                data.append(buffer, static_cast<size_t>(got));
            }
            reply.body = data.substr(headEnd + 4, want);
            return reply;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        data.append(buffer, static_cast<size_t>(got));
    }
}

std::string Request(const char* method, const std::string& route, const std::string& body, bool keepAlive) {
    return std::string(method) + " " + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
           (keepAlive ? "" : "Connection: close\r\n") + "Content-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Sends the request on fd (a new connection from from when fd is -1) and
// reads its answer; -1 ms when none came.
double Exchange(int port, uint32_t from, int fd, const std::string& request, Reply* out = nullptr) {
    const auto start = Clock::now();
    const bool own = fd < 0;
    if (own) fd = ConnectFrom(port, from, true);
    if (fd < 0) return -1;
    timeval wait{60, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    Reply reply;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size()))
        reply = ReadReply(fd);
    if (own) close(fd);
    if (out) *out = reply;
    if (reply.status == 0) return -1;
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string BusyProgram(double seconds) {
    return "local t = os.clock() while os.clock() - t < " + std::to_string(seconds) + " do end WebPrint('done')";
}

// Latencies of one kind of request and the ones that got no answer.
struct Waits {
    std::mutex mutex;
    std::vector<double> ms;
    long empty = 0;
    void Add(double latency) {
        std::lock_guard<std::mutex> hold(mutex);
        if (latency < 0)
            ++empty;
        else
            ms.push_back(latency);
    }
    void Print(const char* what) {
        std::lock_guard<std::mutex> hold(mutex);
        std::sort(ms.begin(), ms.end());
        const auto at = [&](double q) { return ms.empty() ? -1 : ms[static_cast<size_t>(q * (ms.size() - 1))]; };
        std::printf("  %-34s %5zu answered, %4ld empty; ms median %.0f p95 %.0f max %.0f\n", what, ms.size(), empty,
                    at(0.5), at(0.95), at(1.0));
    }
};

// Asks the route from the address every period until stop.
void Poll(int port, uint32_t from, const std::string& request, std::chrono::milliseconds period,
          const std::atomic<bool>& stop, Waits& waits) {
    while (!stop) {
        waits.Add(Exchange(port, from, -1, request));
        std::this_thread::sleep_for(period);
    }
}

void Queue(int port, double program, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<bool> stop{false};
    Waits attack, other, active;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (Clock::now() < end)
                attack.Add(Exchange(port, kAttacker, -1, Request("POST", "/runlua", BusyProgram(program), false)));
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::string sentence = "{\"Text\":\"好雨知时节，当春乃发生。\",\"FSA\":\"MAIN\"}";
    threads.emplace_back(
        [&] { Poll(port, kAttacker + 1, Request("POST", "/zel", sentence, false), std::chrono::milliseconds(200), stop, other); });
    threads.emplace_back(
        [&] { Poll(port, kAttacker + 2, Request("GET", "/isactive", "", false), std::chrono::milliseconds(100), stop, active); });
    std::this_thread::sleep_until(end);
    stop = true;
    for (std::thread& thread : threads) thread.join();
    std::printf("queue: 8 connections from one address posting %.1f s programs for %d s\n", program, seconds);
    attack.Print("the attacker's programs");
    other.Print("another address's /zel");
    active.Print("a third address's /isactive");
}

void KeepAlive(int port, double program, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    std::atomic<bool> stop{false};
    Waits attack, during, after;
    std::vector<std::thread> threads;
    for (int i = 0; i < kPerAddress; ++i)
        threads.emplace_back([&] {
            const int fd = ConnectFrom(port, kAttacker, true);
            // The connection stays open until the end, whatever is unanswered.
            timeval wait{1, 0};
            setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
            const std::string request = Request("POST", "/runlua", BusyProgram(program), true);
            while (fd >= 0 && Clock::now() < end) {
                if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) <= 0) break;
                Reply reply;
                while (Clock::now() < end && (reply = ReadReply(fd)).status == 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                }
                attack.Add(reply.status ? 1 : -1);
            }
            if (fd >= 0) close(fd);
        });
    std::thread poller([&] {
        Poll(port, kAttacker + 1, Request("GET", "/isactive", "", false), std::chrono::milliseconds(100), stop, during);
    });
    std::this_thread::sleep_until(end);
    stop = true;
    poller.join();
    for (std::thread& thread : threads) thread.join();
    std::atomic<bool> afterStop{false};
    std::thread afterPoller([&] {
        Poll(port, kAttacker + 1, Request("GET", "/isactive", "", false), std::chrono::milliseconds(100), afterStop, after);
    });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    afterStop = true;
    afterPoller.join();
    std::printf("keepalive: 128 keep-alive connections from one address posting %.1f s programs for %d s\n", program,
                seconds);
    during.Print("/isactive during the attack");
    after.Print("/isactive 10 s after it");
}

void Alternate(int port, double program, int seconds) {
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    Waits attack, victim;
    std::vector<std::thread> attackers;
    for (uint32_t address : {kAttacker, kAttacker + 1})
        attackers.emplace_back([&, address] {
            while (Clock::now() < end)
                attack.Add(Exchange(port, address, -1, Request("POST", "/runlua", BusyProgram(program), false)));
        });
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const auto start = Clock::now();
    for (int i = 0; i < 2; ++i)
        victim.Add(Exchange(port, kAttacker + 2, -1, Request("POST", "/runlua", "WebPrint('mine')", false)));
    const double both = std::chrono::duration<double>(Clock::now() - start).count();
    for (std::thread& thread : attackers) thread.join();
    std::printf("alternate: two addresses keeping one %.1f s program each in flight for %d s\n", program, seconds);
    attack.Print("the attackers' programs");
    victim.Print("a third address's two programs");
    std::printf("  both of the third address's programs answered %.1f s after the first was sent\n", both);
}

void Flood(int port, double program, int seconds) {
    constexpr int kConnections = 1024;
    std::vector<int> fds;
    const std::string request = Request("POST", "/runlua", BusyProgram(program), false);
    for (int i = 0; i < kConnections; ++i) {
        const int fd = ConnectFrom(port, kAttacker + static_cast<uint32_t>(i / kPerAddress), true);
        if (fd >= 0 && send(fd, request.data(), request.size(), MSG_NOSIGNAL) > 0) fds.push_back(fd);
        else if (fd >= 0) close(fd);
    }
    std::atomic<bool> stop{false};
    Waits during;
    std::thread poller([&] {
        Poll(port, 0x7F00000Au, Request("GET", "/isactive", "", false), std::chrono::milliseconds(100), stop, during);
    });
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    stop = true;
    poller.join();
    for (const int fd : fds) close(fd);
    const auto ended = Clock::now();
    Reply reply;
    while (Exchange(port, 0x7F00000Au, -1, Request("POST", "/runlua", "WebPrint('back')", false), &reply) < 0 ||
           reply.body != "back\r\n") {
        if (Clock::now() - ended > std::chrono::seconds(120)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::printf("flood: %zu connections from 8 addresses, one %.1f s program each, abandoned after %d s\n", fds.size(),
                program, seconds);
    during.Print("/isactive during the attack");
    std::printf("  a short program of another address answered %.1f s after the attack ended (%s)\n",
                std::chrono::duration<double>(Clock::now() - ended).count(),
                reply.body == "back\r\n" ? "answered" : "not answered within 120 s");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: turn_sharing PORT queue|keepalive|alternate|flood PROGRAM_S SECONDS\n");
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string scenario = argv[2];
    const double program = std::atof(argv[3]);
    const int seconds = std::atoi(argv[4]);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
    setrlimit(RLIMIT_NOFILE, &files);
    if (scenario == "queue")
        Queue(port, program, seconds);
    else if (scenario == "keepalive")
        KeepAlive(port, program, seconds);
    else if (scenario == "alternate")
        Alternate(port, program, seconds);
    else if (scenario == "flood")
        Flood(port, program, seconds);
    else
        return 2;
    return 0;
}
