// The life of a grammar server's sandbox worker: a process, reused from
// request to request, that runs the code clients post where the server can
// end it. Each request gets a fresh lattice and Lua state and the process
// limits of its task; what one request leaves in the process's memory is
// none of the next one's (the engine aside, which no posted code changes).
#pragma once

#include <functional>
#include <string>

#include "zel/service/sandbox_channel.h"

namespace zel {

// Takes requests from the channel one after another and answers each with
// answer, under the limits of its task: processor time (its time limit and
// a few seconds; past them the system stops the worker), file size (what
// posted code prints to a log file, what an example run writes) and, once
// for the worker, address space (the memory bound of posted code and room
// for the engine's work). Returns when the channel ends or is broken, or
// when answer throws (no exception leaves the worker's own code); the
// server then replaces the worker.
void ServeSandboxRequests(int channel, const std::function<std::string(const SandboxRequest&)>& answer);
// The same with the answers of posted code and examples (posted_runs.h).
void ServeSandboxRequests(int channel);

}  // namespace zel
