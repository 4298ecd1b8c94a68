// The messages between the service and a query worker process over their
// pipes: a kind byte, a four-byte length and that many bytes.
#pragma once

#include <cstdint>
#include <string>

namespace qav {

enum class FrameKind : char {
    kClient = 'C',     // service to worker: the address of the next query's client
    kQuery = 'Q',      // service to worker: a UTF-8 query
    kAnswer = 'A',     // worker to service: the query's answer
    kException = 'X',  // worker to service: the query threw; the text says what
    kSignal = 'S',     // worker to service: a crash signal ended the query (text: the signal's number)
};

struct Frame {
    FrameKind kind = FrameKind::kAnswer;
    std::string text;
};

// Writes the whole frame; false when the peer has gone.
bool WriteFrame(int fd, FrameKind kind, const std::string& text);

// Reads one whole frame, waiting as long as it takes; false at the end of
// the stream or on a frame longer than maxBytes. The peers take turns: a
// peer never writes a frame while the one it answers is still unread.
bool ReadFrame(int fd, Frame& frame, size_t maxBytes);

// The crash frame of signal sig, written from a signal handler: only
// async-signal-safe calls.
void WriteSignalFrameFromHandler(int fd, int sig);

}  // namespace qav
