/*
 * Test helpers over POSIX calls: a child process with its output discarded, a self-removing
 * temporary folder, a scoped working folder, GBK and UTF-8 conversion, whole-file reads and
 * writes, and loopback TCP sockets. The socket helpers build on each other. ListenOnLoopback gives
 * a server a port, and ConnectFromLoopback opens a non-blocking client from a chosen 127.0.0.N
 * address. PipelinedTwice sends over such a connection and splits the replies with WholeAnswer,
 * and ClosedByServer watches a connection for the peer's close. Descriptors returned by
 * ListenOnLoopback and ConnectFromLoopback are the caller's to close.
 */
#include "support/test_support.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "common/text/encoding.h"

namespace fs = std::filesystem;

namespace qztest {

int StatusOfChild(const std::function<void()>& work) {
    // Flushed before fork so that text still buffered is not written a second time by the child.
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        // The child's output goes to /dev/null, leaving the parent's captured output untouched.
        std::freopen("/dev/null", "w", stdout);
        work();
        // _exit skips atexit handlers and static destructors, so the child does not run
        // test-framework teardown meant for the parent.
        _exit(0);
    }
    int status = 0;
    // The raw wait status is returned, so callers use WIFEXITED and WEXITSTATUS on it; a failed
    // waitpid gives -1, like a failed fork.
    return waitpid(child, &status, 0) == child ? status : -1;
}

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so it needs a writable, NUL-terminated copy
    // of the pattern.
    std::string pattern = (fs::temp_directory_path() / "qztest-XXXXXX").string();
    std::vector<char> buf(pattern.begin(), pattern.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path_ = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps removal failures from throwing out of a destructor.
    fs::remove_all(path_, ec);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

WorkingFolder::WorkingFolder(const std::string& folder) : previous_(fs::current_path().string()) {
    // The previous folder is read before chdir. The destructor goes back only when the change
    // succeeded, so a failed chdir leaves the working folder alone.
    entered_ = chdir(folder.c_str()) == 0;
    EXPECT_TRUE(entered_) << folder;
}

WorkingFolder::~WorkingFolder() {
    if (entered_) {
        EXPECT_EQ(0, chdir(previous_.c_str())) << previous_;
    }
}

std::string Gbk(const std::string& utf8) {
    // The first call with no buffer only measures the length n. The buffer gets one extra byte for
    // the terminator the second call writes, then is cut back to n.
    int n = utf8_to_gbk(utf8.c_str(), nullptr, 0);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    utf8_to_gbk(utf8.c_str(), out.data(), n + 1);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Utf8(const std::string& gbk) {
    int n = gbk_to_utf8(gbk.c_str(), nullptr, 0);
    std::string out(static_cast<size_t>(n) + 1, '\0');
    gbk_to_utf8(gbk.c_str(), out.data(), n + 1);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string DataDir() {
    const char* env = std::getenv("QZ_TEST_DATA");
    // The QZ_TEST_DATA environment variable overrides the folder built in at compile time.
    return env ? env : QZ_TEST_DATA_DIR;
}

// The path is relative to the data folder, so it moves with QZ_TEST_DATA.
std::string ShippedParser() { return DataDir() + "/../../utils/Parser.lua"; }

int ListenOnLoopback(int backlog, int& port) {
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    if (listener < 0) return -1;
    // The port is left zero so that bind takes any free port; getsockname then reads back the one
    // chosen.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0 || listen(listener, backlog) != 0) {
        close(listener);
        return -1;
    }
    port = ntohs(addr.sin_port);
    return listener;
}

int ConnectFromSecondAddress(int port) { return ConnectFromLoopback(port, 2); }

int ConnectFromLoopback(int port, int n) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(0x7F000000u | static_cast<uint32_t>(n));
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    remote.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Where the body of the first answer in bytes[0, size) lies, and where the
// answer ends; false while it is not whole. Nothing is allocated: a server
// of the test process may fork meanwhile, and a child forked while this
// thread held the allocator's lock would never get it.
bool WholeAnswer(const char* bytes, size_t size, size_t& bodyAt, size_t& bodyLength) {
    static constexpr char kHeadEnd[] = "\r\n\r\n";
    static constexpr char kLengthField[] = "\r\ncontent-length:";
    // The head must be complete, ending in a blank line, before any length is read.
    const char* headEnd = std::search(bytes, bytes + size, kHeadEnd, kHeadEnd + 4);
    if (headEnd == bytes + size) return false;
    // Only bytes from the data are lowercased and the pattern is lowercase, so the field name
    // matches in any case. The leading CRLF keeps it from matching inside another field's value.
    const char* field = std::search(bytes, headEnd, kLengthField, kLengthField + sizeof kLengthField - 1,
                                    [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    // An answer without Content-Length is never reported whole.
    if (field == headEnd) return false;
    size_t length = 0;
    // Digits accumulate and blanks are skipped; the first other character ends the number. For
    // example, "Content-Length: 12\r\n" gives 12.
    for (const char* digit = field + sizeof kLengthField - 1; digit < headEnd; ++digit)
        if (*digit >= '0' && *digit <= '9') length = length * 10 + static_cast<size_t>(*digit - '0');
        else if (*digit != ' ') break;
    bodyAt = static_cast<size_t>(headEnd + 4 - bytes);
    bodyLength = length;
    // The body starts four bytes past the blank line's start, and the answer is whole once that
    // many body bytes have arrived.
    return size >= bodyAt + length;
}

}  // namespace

std::vector<std::string> PipelinedTwice(int port, const std::string& request) {
    constexpr size_t kRoom = size_t{16} << 20;
    // The whole 16 MiB receive buffer is allocated before any reading, keeping allocation out of
    // the loop.
    std::vector<char> received(kRoom);
    const std::string twice = request + request;
    std::vector<std::string> bodies;
    const int fd = ConnectFromSecondAddress(port);
    if (fd < 0) return bodies;
    pollfd writable{fd, POLLOUT, 0};
    // Both copies go out in one send, so the server sees them pipelined. MSG_NOSIGNAL turns a
    // closed peer into an error instead of SIGPIPE.
    if (poll(&writable, 1, 10000) != 1 ||
        send(fd, twice.data(), twice.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(twice.size())) {
        close(fd);
        return bodies;
    }
    size_t length = 0;
    size_t answerAt = 0;
    size_t spans[2][2] = {};
    int whole = 0;
    for (const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
         whole < 2 && length < kRoom && std::chrono::steady_clock::now() < deadline;) {
        pollfd readable{fd, POLLIN, 0};
        if (poll(&readable, 1, 100) != 1) continue;
        const ssize_t got = recv(fd, received.data() + length, kRoom - length, 0);
        if (got <= 0) break;
        length += static_cast<size_t>(got);
        size_t bodyAt = 0;
        size_t bodyLength = 0;
        // One recv may finish both answers, so each pass takes every whole answer from answerAt
        // on. Offsets are kept rather than strings, and the bodies are copied out after the loop.
        while (whole < 2 && WholeAnswer(received.data() + answerAt, length - answerAt, bodyAt, bodyLength)) {
            spans[whole][0] = answerAt + bodyAt;
            spans[whole][1] = bodyLength;
            answerAt += bodyAt + bodyLength;
            ++whole;
        }
    }
    close(fd);
    for (int i = 0; i < whole; ++i) bodies.emplace_back(received.data() + spans[i][0], spans[i][1]);
    return bodies;
}

bool AcceptsConnection(const std::string& address, int port) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    const bool accepted = inet_pton(AF_INET, address.c_str(), &remote.sin_addr) == 1 &&
                          connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0;
    close(fd);
    return accepted;
}

bool ClosedByServer(int fd, std::chrono::milliseconds timeout) {
    for (const auto deadline = std::chrono::steady_clock::now() + timeout;
         std::chrono::steady_clock::now() < deadline;) {
        pollfd ready{fd, POLLIN, 0};
        // Polls in 100 ms slices until the deadline; data that arrives is read one byte at a time
        // and dropped.
        if (poll(&ready, 1, 100) > 0) {
            char byte = 0;
            const ssize_t got = recv(fd, &byte, 1, MSG_DONTWAIT);
            // Zero bytes means an orderly close, and any error other than EAGAIN, such as a reset,
            // counts as closed too.
            if (got == 0 || (got < 0 && errno != EAGAIN)) return true;
        }
    }
    return false;
}

bool AllowOpenFiles(size_t count) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    // Only the soft limit is raised, and only when the hard limit already allows count; the answer
    // is whether the soft limit now reaches it.
    if (files.rlim_cur < count && files.rlim_max >= count) {
        files.rlim_cur = count;
        if (setrlimit(RLIMIT_NOFILE, &files) != 0) return false;
    }
    return files.rlim_cur >= count;
}

}  // namespace qztest
