// What posted code costs on the grammar server, and what it leaves for the
// requests after it, against one or more servers side by side:
//   sandbox_cost ROUNDS NAME=PORT...
// In ROUNDS rounds, each server in turn: 100 trivial "/runlua" programs on
// one keep-alive connection (their latency), then 20 pairs of a "/zel" that
// follows a "/runlua" and a "/zel" that follows a "/zel" (the cost a program
// leaves in the server: copy-on-write faults after a fork). Prints per
// server the median and p95 of "/runlua", answers a second, the median of
// each kind of "/zel" and their ratio, then the ratios of each server to the
// first.
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "loopback_client.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Server {
    std::string name;
    int port = 0;
    std::vector<double> runlua, zelAfterRunlua, zelAfterZel;
    double runluaSeconds = 0;
    long runluaCount = 0;
};

std::string Post(const std::string& route, const std::string& body) {
    return "POST " + route + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

// Sends the request on the keep-alive connection and reads its answer;
// milliseconds it took, -1 when none came.
double Exchange(int fd, const std::string& request) {
    const auto start = Clock::now();
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return -1;
    std::string data;
    char buffer[65536];
    for (;;) {
        const size_t head = data.find("\r\n\r\n");
        if (head != std::string::npos) {
            const size_t length = data.find("Content-Length: ");
            const size_t want = length == std::string::npos ? 0 : std::strtoul(data.c_str() + length + 16, nullptr, 10);
            if (data.size() >= head + 4 + want) break;
        }
        const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return -1;
        data.append(buffer, static_cast<size_t>(got));
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double P95(std::vector<double> values) {
    if (values.empty()) return -1;
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(0.95 * static_cast<double>(values.size() - 1))];
}

const std::string kRunLua = Post("/runlua", "WebPrint('x')");
const std::string kZel = Post("/zel", "{\"Text\":\"好雨知时节，当春乃发生。\",\"FSA\":\"MAIN\"}");

void Round(Server& server) {
    const int fd = ConnectFrom(server.port, 0x7F000001u, true);
    if (fd < 0) return;
    const auto start = Clock::now();
    for (int i = 0; i < 100; ++i) {
        const double ms = Exchange(fd, kRunLua);
        if (ms >= 0) server.runlua.push_back(ms);
    }
    server.runluaSeconds += std::chrono::duration<double>(Clock::now() - start).count();
    server.runluaCount += 100;
    for (int i = 0; i < 20; ++i) {
        Exchange(fd, kRunLua);
        const double afterRunlua = Exchange(fd, kZel);
        Exchange(fd, kZel);
        const double afterZel = Exchange(fd, kZel);
        if (afterRunlua >= 0) server.zelAfterRunlua.push_back(afterRunlua);
        if (afterZel >= 0) server.zelAfterZel.push_back(afterZel);
    }
    close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sandbox_cost ROUNDS NAME=PORT...\n");
        return 2;
    }
    const int rounds = std::atoi(argv[1]);
    std::vector<Server> servers;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t equals = arg.find('=');
        if (equals == std::string::npos) return 2;
        servers.push_back({arg.substr(0, equals), std::atoi(arg.c_str() + equals + 1), {}, {}, {}, 0, 0});
    }
    for (Server& server : servers) Round(server);  // warm-up, not counted
    for (Server& server : servers) server = {server.name, server.port, {}, {}, {}, 0, 0};
    for (int round = 0; round < rounds; ++round)
        for (Server& server : servers) Round(server);
    for (const Server& server : servers) {
        std::printf("%-8s /runlua median %.3f ms p95 %.3f ms, %.0f answers/s; /zel after /runlua %.3f ms, after /zel "
                    "%.3f ms (x%.2f)\n",
                    server.name.c_str(), Median(server.runlua), P95(server.runlua),
                    static_cast<double>(server.runluaCount) / server.runluaSeconds, Median(server.zelAfterRunlua),
                    Median(server.zelAfterZel), Median(server.zelAfterRunlua) / Median(server.zelAfterZel));
    }
    for (size_t i = 1; i < servers.size(); ++i)
        std::printf("%s/%s: /runlua median x%.3f, /zel after /runlua x%.3f\n", servers[i].name.c_str(),
                    servers[0].name.c_str(), Median(servers[i].runlua) / Median(servers[0].runlua),
                    Median(servers[i].zelAfterRunlua) / Median(servers[0].zelAfterRunlua));
    return 0;
}
