#include "zel/service/child_process.h"

#include <fcntl.h>
#include <poll.h>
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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

// The address space the process has mapped, read before a fork so that the
// child's bound counts from what it inherits.
long long MappedBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// Async-signal-safe: called between fork and exec or work.
void ApplyLimits(const ChildOptions& options, long long mappedBytes) {
    if (options.processorSeconds > 0) {
        const auto seconds = static_cast<rlim_t>(options.processorSeconds);
        const rlimit bound{seconds, seconds + 1};  // SIGXCPU, then SIGKILL a second later
        setrlimit(RLIMIT_CPU, &bound);
    }
    if (options.addressSpaceBytes > 0 && !kAddressSanitized) {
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
                            long long mappedBytes) {
    if (options.ownGroup) setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (options.quiet) {
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) {
            dup2(devNull, STDOUT_FILENO);
            dup2(devNull, STDERR_FILENO);
        }
    }
    if (!options.errorFile.empty()) {
        const int errors = open(options.errorFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors >= 0) dup2(errors, STDERR_FILENO);
    }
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

// Reads what is waiting on the child's answer pipe, for up to pause; false
// once the pipe has ended (the child closed it or ended).
bool ReadAnswer(int fd, std::chrono::microseconds pause, std::string& answer) {
    pollfd ready{fd, POLLIN, 0};
    const int waitMs = static_cast<int>(std::max<long long>(1, pause.count() / 1000));
    if (poll(&ready, 1, waitMs) <= 0) return true;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n > 0) answer.append(buffer, static_cast<size_t>(n));
    return n > 0 || (n < 0 && (errno == EINTR || errno == EAGAIN));
}

// Waits for the child as options say, reading its answer pipe (answerFd >=
// 0) meanwhile, so that a long answer never blocks its writer.
ChildEnd Await(pid_t pid, const ChildOptions& options, int answerFd, std::string* answer) {
    // Also here, so that the group exists before the parent may kill it.
    if (options.ownGroup) setpgid(pid, pid);
    // Short waits first: most builds and runs end within milliseconds.
    auto pause = std::chrono::microseconds(200);
    bool failed = false;
    bool reading = answerFd >= 0;
    while (reading || !Ended(pid, failed)) {
        if (options.deadline && Clock::now() >= *options.deadline) {
            Kill(pid, options.ownGroup);
            return ChildEnd::kKilled;
        }
        if (reading)
            reading = ReadAnswer(answerFd, pause, *answer);
        else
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

ChildEnd RunChild(const std::vector<std::string>& args, const ChildOptions& options) {
    if (args.empty()) return ChildEnd::kNotStarted;
    std::vector<std::string> argTexts = args;
    std::vector<std::string> envTexts;
    for (char** entry = environ; entry && *entry; ++entry) envTexts.emplace_back(*entry);
    envTexts.insert(envTexts.end(), options.environment.begin(), options.environment.end());
    const std::vector<char*> argv = Pointers(argTexts), envp = Pointers(envTexts);

    const long long mappedBytes = options.addressSpaceBytes > 0 ? MappedBytes() : 0;
    const pid_t pid = fork();
    if (pid < 0) return ChildEnd::kNotStarted;
    if (pid == 0) ExecChild(argv.data(), envp.data(), options, mappedBytes);
    return Await(pid, options, -1, nullptr);
}

ChildEnd RunForked(const std::function<std::string()>& work, const ChildOptions& options, std::string& answer) {
    answer.clear();
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) return ChildEnd::kNotStarted;
    const long long mappedBytes = options.addressSpaceBytes > 0 ? MappedBytes() : 0;
    pid_t pid = -1;
    {
        const std::lock_guard<std::mutex> hold(ForkGate());
        pid = fork();
    }
    if (pid < 0) {
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return ChildEnd::kNotStarted;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        if (options.ownGroup) setpgid(0, 0);
        // A child whose server has gone ends with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        ApplyLimits(options, mappedBytes);
        const std::string text = work();
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = write(pipeEnds[1], text.data() + sent, text.size() - sent);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) _exit(1);
            sent += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipeEnds[1]);
    const ChildEnd end = Await(pid, options, pipeEnds[0], &answer);
    close(pipeEnds[0]);
    return end;
}

}  // namespace zel
