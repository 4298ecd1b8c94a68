#include "qav/service/http/worker_limits.h"

#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace qav {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizedAddresses = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizedAddresses = true;
#else
constexpr bool kSanitizedAddresses = false;
#endif
#else
constexpr bool kSanitizedAddresses = false;
#endif

// Seconds of processor time a query gets past its limit before the system
// ends its process: the service ends it sooner, by the clock.
constexpr rlim_t kProcessorGraceSeconds = 2;

size_t MappedBytes() {
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    unsigned long pages = 0;
    const bool read = std::fscanf(statm, "%lu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void Limit(int resource, rlim_t value) {
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

}  // namespace

void SetWorkerProcessLimits(const WorkerLimits& limits) {
    if (!kSanitizedAddresses && limits.addressSpaceHeadroom > 0) {
        const size_t mapped = MappedBytes();
        if (mapped > 0) Limit(RLIMIT_AS, mapped + limits.addressSpaceHeadroom);
    }
    if (limits.fileBytes > 0) {
        // A write past the limit fails with its error instead of ending the
        // process.
        signal(SIGXFSZ, SIG_IGN);
        Limit(RLIMIT_FSIZE, limits.fileBytes);
    }
}

void ArmQueryProcessorLimit(const WorkerLimits& limits) {
    // The limit is moved on for several queries at once, so that most
    // queries cost one system call here.
    static rlim_t s_armedUntil = 0;
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return;
    const rlim_t used = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + 1;
    const rlim_t perProcessor = static_cast<rlim_t>(limits.queryTimeMs + 999) / 1000 + kProcessorGraceSeconds;
    const rlim_t query = perProcessor * static_cast<rlim_t>(std::max(1, limits.processors));
    if (s_armedUntil >= used + query && s_armedUntil <= used + 2 * query) return;
    rlimit limit{};
    if (getrlimit(RLIMIT_CPU, &limit) != 0) return;
    // Past the soft limit the system sends SIGXCPU, whose default ends the
    // process. Only the soft limit moves: a process may not raise its hard
    // limit again.
    const rlim_t soft = used + 2 * query;
    if (limit.rlim_max != RLIM_INFINITY && soft > limit.rlim_max) return;
    limit.rlim_cur = soft;
    if (setrlimit(RLIMIT_CPU, &limit) == 0) s_armedUntil = soft;
}

}  // namespace qav
