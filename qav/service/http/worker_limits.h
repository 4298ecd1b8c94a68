// The system's limits on a query worker process, the backstop of the bounds
// its queries keep in process (the deadline hook, the Lua allocator's cap,
// the save quota): processor time per query, address space, file size.
#pragma once

#include <cstddef>

namespace qav {

struct WorkerLimits {
    int queryTimeMs = 0;              // a query's configured time limit
    int processors = 1;               // the threads one query may keep busy at once
    size_t addressSpaceHeadroom = 0;  // room above what the worker has mapped when it starts
    size_t fileBytes = 0;             // the largest file it may write; 0 for no limit
};

// Sets the address space and file size limits of this process. The address
// space is not limited in a sanitizer build, whose shadow memory reserves far
// more than any limit would allow.
void SetWorkerProcessLimits(const WorkerLimits& limits);

// Gives this process's next query its processor time: at least its time
// limit and a grace on each of the processors it may use, at most twice
// that, after which the system ends the process. The service ends a query by the clock well before; this ends
// one whose service has gone.
void ArmQueryProcessorLimit(const WorkerLimits& limits);

}  // namespace qav
