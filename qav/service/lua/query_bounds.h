// The configured bounds of query programs ("QueryTimeLimitMs" and
// "LuaMemoryLimitMB" of the engine's "SizeInfo"), and the deadline of the
// query running on this thread.
#pragma once

#include <chrono>
#include <cstddef>

namespace qav {

// The memory cap of a new Lua state, in bytes.
size_t QavLuaMemoryLimitBytes();

// The configured time limit of a query, in ms ("QueryTimeLimitMs").
int QavConfiguredTimeLimitMs();

// The time a query may run, in ms: this thread's limit when its query set
// one (the "~N,M:" prefix), else the configured one.
int QavQueryTimeLimitMs();

// The configured share of one client address of the HTTP service
// ("RunningJobsPerAddress"; below 0 when unset).
int QavConfiguredJobsPerAddress();

// The start of this thread's query plus QavQueryTimeLimitMs.
std::chrono::steady_clock::time_point QavQueryDeadline();

}  // namespace qav
