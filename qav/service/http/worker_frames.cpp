/*
 * Sends and receives the pipe frames between the service and a worker, each a kind byte, a
 * four-byte length and the text. WriteFrame and ReadFrame fall back to the WriteAll and ReadAll
 * loops for the part a single system call left over. WriteSignalFrameFromHandler builds its frame
 * on the stack so that a crash handler can send one.
 */
#include "qav/service/http/worker_frames.h"

#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qav {

namespace {

constexpr size_t kHeadBytes = 5;

// The length goes in the machine's own byte order, byte for byte through memcpy.
void PutHead(char* head, FrameKind kind, uint32_t length) {
    head[0] = static_cast<char>(kind);
    std::memcpy(head + 1, &length, sizeof length);
}

// Retries after EINTR and returns false on an error or a zero-byte write; ReadAll below does the
// same, with a zero read meaning end of stream.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool ReadAll(int fd, char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = read(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool WriteFrame(int fd, FrameKind kind, const std::string& text) {
    if (text.size() > UINT32_MAX) return false;
    char head[kHeadBytes];
    PutHead(head, kind, static_cast<uint32_t>(text.size()));
    // Head and text in one call, so that the peer wakes once for a short
    // frame.
    iovec pieces[] = {{head, sizeof head}, {const_cast<char*>(text.data()), text.size()}};
    ssize_t n;
    while ((n = writev(fd, pieces, 2)) < 0 && errno == EINTR) {
    }
    if (n < 0) return false;
    const size_t sent = static_cast<size_t>(n);
    // A write that stopped inside the head sends the rest of the head and then all of the text.
    // With a 10-byte text and 7 bytes sent, the next line resumes at text offset 2 and sends the
    // other 8.
    if (sent < sizeof head) return WriteAll(fd, head + sent, sizeof head - sent) && WriteAll(fd, text.data(), text.size());
    return WriteAll(fd, text.data() + (sent - sizeof head), text.size() - (sent - sizeof head));
}

bool ReadFrame(int fd, Frame& frame, size_t maxBytes) {
    // The peers take turns, one frame at a time, so a read takes nothing
    // past this frame: a short one comes whole in one call.
    char first[16384];
    size_t got = 0;
    while (got < kHeadBytes) {
        const ssize_t n = read(fd, first + got, sizeof first - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    uint32_t length = 0;
    std::memcpy(&length, first + 1, sizeof length);
    // More bytes than the declared length means the read ran into a further frame, which the
    // turn-taking rules out, so the frame is rejected.
    if (length > maxBytes || got - kHeadBytes > length) return false;
    frame.kind = static_cast<FrameKind>(first[0]);
    frame.text.assign(first + kHeadBytes, got - kHeadBytes);
    const size_t have = frame.text.size();
    // With length 20000 and a first read of 16384 bytes, 16379 text bytes are already here and
    // ReadAll fetches the other 3621.
    frame.text.resize(length);
    return ReadAll(fd, frame.text.data() + have, length - have);
}

void WriteSignalFrameFromHandler(int fd, int sig) {
    char digits[12];
    size_t count = 0;
    // The count == 0 test makes signal 0 still give the digit "0". Signal 15 is stored as '5','1'
    // and reversed into "15" below.
    for (unsigned value = static_cast<unsigned>(sig); count == 0 || value > 0; value /= 10)
        digits[count++] = static_cast<char>('0' + value % 10);
    char frame[kHeadBytes + sizeof digits];
    PutHead(frame, FrameKind::kSignal, static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i) frame[kHeadBytes + i] = digits[count - 1 - i];
    WriteAll(fd, frame, kHeadBytes + count);
}

}  // namespace qav
