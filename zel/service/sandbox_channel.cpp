/*
 * Carries sandbox requests and answers over a stream socket as frames: a four-byte length in the
 * machine's own byte order, then that many bytes. A request's bytes are a task byte, a four-byte
 * time limit and four texts, each prefixed with its length, which DecodeRequest reads back in the
 * same order. SendFrame and ReceiveFrame move whole frames through Move, which polls before every
 * non-blocking call, so one deadline bounds the whole frame rather than each call.
 */
#include "zel/service/sandbox_channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace zel {

namespace {

using Clock = std::chrono::steady_clock;

// No request or answer comes near it (a body is at most half a megabyte,
// an answer a megabyte): a longer frame is a broken channel.
constexpr uint32_t kMaxFrameBytes = 16u << 20;

void PutNumber(std::string& out, uint32_t number) {
    char bytes[4];
    std::memcpy(bytes, &number, sizeof bytes);
    out.append(bytes, sizeof bytes);
}

bool TakeNumber(const std::string& in, size_t& at, uint32_t& number) {
    // at only moves past bytes already checked, so it never passes in.size() and this subtraction
    // cannot wrap.
    if (in.size() - at < sizeof number) return false;
    std::memcpy(&number, in.data() + at, sizeof number);
    at += sizeof number;
    return true;
}

void PutText(std::string& out, const std::string& text) {
    PutNumber(out, static_cast<uint32_t>(text.size()));
    out += text;
}

bool TakeText(const std::string& in, size_t& at, std::string& text) {
    uint32_t length = 0;
    // A length beyond the bytes left, as from a cut-short frame, fails the decode instead of
    // reading past the end.
    if (!TakeNumber(in, at, length) || in.size() - at < length) return false;
    text.assign(in, at, length);
    at += length;
    return true;
}

// Waits until the channel is ready for events; false once the deadline
// passed.
bool Ready(int channel, short events, std::optional<Clock::time_point> deadline) {
    for (;;) {
        int waitMs = -1;
        if (deadline) {
            // Rounded up, so 0.3 ms left waits 1 ms rather than spinning on a zero timeout.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now()).count();
            if (left <= 0) return false;
            // Each poll waits a second at most, and the loop then measures the time left again.
            waitMs = static_cast<int>(std::min<long long>(left, 1000));
        }
        pollfd ready{channel, events, 0};
        const int n = poll(&ready, 1, waitMs);
        if (n > 0) return true;
        if (n < 0 && errno != EINTR) return true;  // the read or write that follows says what failed
    }
}

// Moves size bytes through the channel: send when out, else receive.
FrameEnd Move(int channel, char* bytes, size_t size, bool out, std::optional<Clock::time_point> deadline) {
    for (size_t done = 0; done < size;) {
        if (!Ready(channel, out ? POLLOUT : POLLIN, deadline)) return FrameEnd::kLate;
        // MSG_DONTWAIT keeps a blocking channel from waiting past the deadline once poll has
        // returned; MSG_NOSIGNAL makes a closed peer an error instead of SIGPIPE.
        const ssize_t n = out ? send(channel, bytes + done, size - done, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : recv(channel, bytes + done, size - done, MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
            return FrameEnd::kEnded;
        }
    }
    return FrameEnd::kWhole;
}

}  // namespace

std::string EncodeRequest(const SandboxRequest& request) {
    std::string frame(1, static_cast<char>(request.task));
    PutNumber(frame, static_cast<uint32_t>(request.timeLimitMs));
    PutText(frame, request.body);
    PutText(frame, request.port);
    PutText(frame, request.program);
    PutText(frame, request.client);
    return frame;
}

bool DecodeRequest(const std::string& frame, SandboxRequest& request) {
    if (frame.empty()) return false;
    const auto task = static_cast<SandboxTask>(frame[0]);
    if (task != SandboxTask::kLua && task != SandboxTask::kExample) return false;
    request.task = task;
    size_t at = 1;
    uint32_t limit = 0;
    if (!TakeNumber(frame, at, limit)) return false;
    request.timeLimitMs = static_cast<int>(limit);
    return TakeText(frame, at, request.body) && TakeText(frame, at, request.port) &&
           TakeText(frame, at, request.program) && TakeText(frame, at, request.client) && at == frame.size();
}

FrameEnd SendFrame(int channel, const std::string& bytes, std::optional<Clock::time_point> deadline) {
    if (bytes.size() > kMaxFrameBytes) return FrameEnd::kEnded;
    std::string frame;
    PutNumber(frame, static_cast<uint32_t>(bytes.size()));
    frame += bytes;
    return Move(channel, frame.data(), frame.size(), true, deadline);
}

FrameEnd ReceiveFrame(int channel, std::string& bytes, std::optional<Clock::time_point> deadline) {
    bytes.clear();
    uint32_t length = 0;
    const FrameEnd head = Move(channel, reinterpret_cast<char*>(&length), sizeof length, false, deadline);
    if (head != FrameEnd::kWhole) return head;
    // Checked before the resize, so a garbled length allocates nothing.
    if (length > kMaxFrameBytes) return FrameEnd::kEnded;
    bytes.resize(length);
    // A zero length moves nothing and gives kWhole with empty bytes.
    return Move(channel, bytes.data(), length, false, deadline);
}

}  // namespace zel
