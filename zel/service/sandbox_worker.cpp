#include "zel/service/sandbox_worker.h"

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cmath>

#include "common/lua/lua_print_budget.h"
#include "zel/service/child_process.h"
#include "zel/service/posted_code_bounds.h"
#include "zel/service/posted_runs.h"

namespace zel {

namespace {

// What posted code may map beyond the worker's size when it starts: its
// memory bound and room for the lattice and the engine's own work.
constexpr long long kPostedCodeAddressSpace = static_cast<long long>(kPostedCodeMemory) + (256LL << 20);
// Processor seconds a request may use beyond its time limit before the
// system stops the worker: a backstop should the server not be there to
// kill it.
constexpr int kProcessorSlackSeconds = 2;

// Lowers or raises the soft limit of resource, never past its hard one,
// which stays: the next request, and the programs an example run starts,
// set their own.
void SetSoftLimit(int resource, long long value) {
    rlimit limit{};
    if (getrlimit(resource, &limit) != 0) return;
    const auto wanted = static_cast<rlim_t>(value);
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
    setrlimit(resource, &limit);
}

// Processor seconds the worker has used so far, whole ones rounded up.
long long UsedProcessorSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return static_cast<long long>(std::ceil(seconds));
}

void LimitRequest(const SandboxRequest& request) {
    const bool example = request.task == SandboxTask::kExample;
    const int slack = kProcessorSlackSeconds + (example ? kExampleStartGraceMs / 1000 : 0);
    SetSoftLimit(RLIMIT_CPU, UsedProcessorSeconds() + request.timeLimitMs / 1000 + slack);
    SetSoftLimit(RLIMIT_FSIZE, example ? kExampleFileBytes : PostedCodeFileBytes());
}

std::string AnswerRequest(const SandboxRequest& request) {
    if (request.task == SandboxTask::kExample)
        return AnswerPostedExample(request.body, request.port, request.program, request.timeLimitMs);
    return AnswerPostedLua(request.body, request.timeLimitMs);
}

}  // namespace

void ServeSandboxRequests(int channel, const std::function<std::string(const SandboxRequest&)>& answer) {
    // A write past the file bound fails instead of ending the worker; a
    // server that has gone is seen as an ended channel.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGPIPE, SIG_IGN);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    if (AddressSpaceBoundsApply()) SetSoftLimit(RLIMIT_AS, MappedBytes() + kPostedCodeAddressSpace);
    try {
        for (;;) {
            std::string frame;
            SandboxRequest request;
            if (ReceiveFrame(channel, frame) != FrameEnd::kWhole || !DecodeRequest(frame, request)) return;
            LimitRequest(request);
            qz::SetLuaPrintClient(request.client);
            const std::string answered = answer(request);
            qz::SetLuaPrintClient({});
            if (SendFrame(channel, answered) != FrameEnd::kWhole) return;
        }
    } catch (...) {
        // The server hears of it as a worker that ended before it answered.
    }
}

void ServeSandboxRequests(int channel) { ServeSandboxRequests(channel, AnswerRequest); }

}  // namespace zel
