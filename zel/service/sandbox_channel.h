// What the grammar server and a sandbox worker say over the worker's
// channel (a stream socket): frames of a length and as many bytes. The
// server sends a request, which names the task and its time limit, and the
// worker answers with the text for the client.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace zel {

enum class SandboxTask : char { kLua = 'L', kExample = 'E' };

struct SandboxRequest {
    SandboxTask task = SandboxTask::kLua;
    int timeLimitMs = 0;
    std::string body;     // the posted code, or the posted example
    std::string port;     // an example's: names its work folder, "./work_<port>"
    std::string program;  // an example's: the program that runs it ("-run")
    std::string client;   // the client's address, whose print budgets the code draws on
};

std::string EncodeRequest(const SandboxRequest& request);
// False when the frame holds no request.
bool DecodeRequest(const std::string& frame, SandboxRequest& request);

enum class FrameEnd {
    kWhole,  // the frame went or came whole
    kEnded,  // the channel ended or failed first
    kLate    // the deadline passed first
};

// Sends or takes one frame, waiting until the deadline at most (none: for
// as long as it takes); the channel may be blocking or not.
FrameEnd SendFrame(int channel, const std::string& bytes,
                   std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);
FrameEnd ReceiveFrame(int channel, std::string& bytes,
                      std::optional<std::chrono::steady_clock::time_point> deadline = std::nullopt);

}  // namespace zel
