// The loop of a query worker process: it reads queries from its query
// pipe, runs each in a fresh Lua state and writes the answer to its answer
// pipe, until the service closes the query pipe. A crash signal inside a query is told to the
// service and ends the process, which returns everything the query held;
// the service puts another worker in its place.
#pragma once

#include <string>

#include "qav/service/http/worker_limits.h"

namespace qav {

// Runs a UTF-8 query into answer and returns the answer's length.
using HttpQueryRunner = long (*)(const char* query, std::string& answer);

// Serves the queries of the pipe queries into the pipe answers with runner
// under limits; never returns.
[[noreturn]] void RunQueryWorkerProcess(int queries, int answers, HttpQueryRunner runner,
                                        const WorkerLimits& limits);

}  // namespace qav
