#include "zel/service/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>

extern char** environ;

namespace zel {

namespace {

using Clock = std::chrono::steady_clock;

// The statuses of the children the SIGCHLD handler reaped, latest last in a
// ring: a slot is overwritten only after as many more children ended, and
// RunChild looks for its child within milliseconds of its end.
struct ReapedChild {
    std::atomic<pid_t> pid{0};
    std::atomic<int> status{0};
};
constexpr unsigned kReapedSlots = 64;
ReapedChild g_reaped[kReapedSlots];
std::atomic<unsigned> g_nextReaped{0};

// The status the handler kept for pid, taken once.
bool TakeReapedStatus(pid_t pid, int& status) {
    for (ReapedChild& slot : g_reaped) {
        if (slot.pid.load() != pid) continue;
        status = slot.status.load();
        pid_t expected = pid;
        return slot.pid.compare_exchange_strong(expected, 0);
    }
    return false;
}

// Async-signal-safe: called between fork and exec.
void ApplyLimits(const ChildOptions& options, long long mappedBytes) {
    if (options.processorSeconds > 0) {
        const auto seconds = static_cast<rlim_t>(options.processorSeconds);
        const rlimit bound{seconds, seconds + 1};  // SIGXCPU, then SIGKILL a second later
        setrlimit(RLIMIT_CPU, &bound);
    }
    if (options.addressSpaceBytes > 0 && AddressSpaceBoundsApply()) {
        const auto bytes = static_cast<rlim_t>(mappedBytes + options.addressSpaceBytes);
        const rlimit bound{bytes, bytes};
        setrlimit(RLIMIT_AS, &bound);
    }
    if (options.fileBytes > 0) {
        const rlimit bound{static_cast<rlim_t>(options.fileBytes), static_cast<rlim_t>(options.fileBytes)};
        setrlimit(RLIMIT_FSIZE, &bound);
        // A write past the bound fails instead of killing the writer.
        signal(SIGXFSZ, SIG_IGN);
    }
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Between fork and exec only async-signal-safe calls: the parent may have
// other threads, whose locks the child holds in whatever state they were.
[[noreturn]] void ExecChild(char* const* argv, char* const* envp, const ChildOptions& options,
                            long long mappedBytes, pid_t parent) {
    if (options.ownGroup) {
        setpgid(0, 0);
        // Out of its parent's group, a kill of the parent (a sandbox worker
        // past its limit) would not reach it: it ends with the parent, which
        // waits for it while it runs.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent) _exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.quiet) {
        const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
    }
    if (!options.errorFile.empty()) {
        const int errors = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (errors >= 0) dup2(errors, STDERR_FILENO);
    }
    // The program gets nothing of its parent's but the standard descriptors
    // (the files opened above close at the exec, their copies stay).
    CloseDescriptorsFrom(STDERR_FILENO + 1);
    ApplyLimits(options, mappedBytes);
    execve(argv[0], argv, envp);
    _exit(127);
}

// Whether the child has ended, and then whether it failed. A child the
// program's SIGCHLD handler reaped first has its status in the handler's
// ring, where the handler, perhaps on another thread, is given a moment to
// put it; a child reaped elsewhere has ended with its status unknown.
bool Ended(pid_t pid, bool& failed) {
    int status = 0;
    pid_t reaped = waitpid(pid, &status, WNOHANG);
    if (reaped < 0 && errno == ECHILD) {
        for (int look = 0; look < 100 && reaped != pid; ++look) {
            if (TakeReapedStatus(pid, status))
                reaped = pid;
            else
                std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
        if (reaped != pid) {
            failed = false;
            return true;
        }
    }
    failed = reaped == pid && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    if (reaped == pid) return true;
    return reaped < 0 && errno != EINTR;
}

void Kill(pid_t pid, bool group) {
    if (group) kill(-pid, SIGKILL);
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

// Waits for the child as options say.
ChildEnd Await(pid_t pid, const ChildOptions& options) {
    // Also here, so that the group exists before the parent may kill it.
    if (options.ownGroup) setpgid(pid, pid);
    // Short waits first: most builds and runs end within milliseconds.
    auto pause = std::chrono::microseconds(200);
    bool failed = false;
    while (!Ended(pid, failed)) {
        if (options.deadline && Clock::now() >= *options.deadline) {
            Kill(pid, options.ownGroup);
            return ChildEnd::kKilled;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(10));
    }
    return failed ? ChildEnd::kFailed : ChildEnd::kEnded;
}

}  // namespace

std::mutex& ForkGate() {
    static std::mutex gate;
    return gate;
}

void ReapFinishedChildren() {
    const int savedErrno = errno;
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        ReapedChild& slot = g_reaped[g_nextReaped.fetch_add(1) % kReapedSlots];
        slot.pid.store(0);
        slot.status.store(status);
        slot.pid.store(pid);
    }
    errno = savedErrno;
}

void CloseDescriptorsFrom(int first) {
    if (close_range(static_cast<unsigned>(first), ~0U, 0) == 0) return;
    // A kernel without close_range: every descriptor the process may hold.
    rlimit open{};
    const long last = getrlimit(RLIMIT_NOFILE, &open) == 0 && open.rlim_cur != RLIM_INFINITY
                          ? static_cast<long>(open.rlim_cur)
                          : 65536;
    for (long fd = first; fd < last; ++fd) close(static_cast<int>(fd));
}

long long MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

bool AddressSpaceBoundsApply() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

ChildEnd RunChild(const std::vector<std::string>& args, const ChildOptions& options) {
    if (args.empty()) return ChildEnd::kNotStarted;
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts;
    for (char** entry = environ; entry && *entry; ++entry) envTexts.emplace_back(*entry);
    envTexts.insert(envTexts.end(), options.environment.begin(), options.environment.end());
    const std::vector<char*> argv = Pointers(argTexts), envp = Pointers(envTexts);

    const long long mappedBytes = options.addressSpaceBytes > 0 ? MappedBytes() : 0;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) return ChildEnd::kNotStarted;
    if (pid == 0) ExecChild(argv.data(), envp.data(), options, mappedBytes, parent);
    return Await(pid, options);
}

}  // namespace zel
