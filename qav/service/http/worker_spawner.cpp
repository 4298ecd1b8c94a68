#include "qav/service/http/worker_spawner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "qav/index/base/qav_log.h"

namespace qav {

namespace {

// How long the service waits for the template to hand over a worker.
constexpr int kSpawnWaitMs = 10000;
constexpr int kHandedFds = 4;  // pidfd, queries, answers, output

// Through the system calls themselves: the C library's header of these
// declares them without C linkage.
int OpenPidfd(pid_t pid) { return static_cast<int>(syscall(SYS_pidfd_open, pid, 0)); }
void SignalPidfd(int pidfd, int sig) { syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0); }

void CloseIfOpen(int fd) {
    if (fd >= 0) close(fd);
}

// Dispositions a forked process starts from: the service's own handlers are
// not its business, and an interrupt from the terminal is for the service,
// which ends its workers itself.
void ResetInheritedSignals() {
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGINT, SIG_IGN);
    signal(SIGTERM, SIG_DFL);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXCPU, SIG_DFL);
}

// In a new worker: its output goes to the service, it ends with the template,
// and then it runs work until the service closes its query pipe.
[[noreturn]] void BecomeWorker(pid_t templatePid, int queries, int answers, int output,
                               const std::function<void(int, int)>& work) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != templatePid) _exit(0);
    signal(SIGCHLD, SIG_DFL);
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    if (output > STDERR_FILENO) close(output);
    // The log file is the service's to write: what a worker logs reaches it
    // through the worker's output.
    g_log_file = nullptr;
    work(queries, answers);
    _exit(0);
}

void SendWorker(int control, pid_t pid, const int (&fds)[kHandedFds]) {
    msghdr message{};
    iovec data{&pid, sizeof pid};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof fds)] = {};
    if (pid > 0) {
        message.msg_control = space;
        message.msg_controllen = sizeof space;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof fds);
        std::memcpy(CMSG_DATA(header), fds, sizeof fds);
    }
    while (sendmsg(control, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// Forks one worker and hands the service its descriptors (none, with pid 0,
// when that failed).
void ForkWorker(int control, const std::function<void(int, int)>& work) {
    int queries[2] = {-1, -1};
    int answers[2] = {-1, -1};
    int output[2] = {-1, -1};
    pid_t pid = 0;
    int pidfd = -1;
    if (pipe2(queries, O_CLOEXEC) == 0 && pipe2(answers, O_CLOEXEC) == 0 && pipe2(output, O_CLOEXEC) == 0) {
        const pid_t templatePid = getpid();
        std::fflush(nullptr);
        pid = fork();
        if (pid == 0) {
            close(control);
            close(queries[1]);
            close(answers[0]);
            close(output[0]);
            BecomeWorker(templatePid, queries[0], answers[1], output[1], work);
        }
        if (pid > 0) pidfd = OpenPidfd(pid);
        if (pidfd < 0 && pid > 0) {
            kill(pid, SIGKILL);
            pid = 0;
        }
    }
    const int handed[kHandedFds] = {pidfd, queries[1], answers[0], output[0]};
    SendWorker(control, pid < 0 ? 0 : pid, handed);
    for (const int fd : {pidfd, queries[0], queries[1], answers[0], answers[1], output[0], output[1]}) CloseIfOpen(fd);
}

[[noreturn]] void RunTemplate(int control, const std::function<void(int, int)>& work) {
    ResetInheritedSignals();
    // Workers that end are reaped by the system; the service follows them
    // through their pidfds.
    signal(SIGCHLD, SIG_IGN);
    g_log_file = nullptr;
    char request = 0;
    for (;;) {
        const ssize_t got = read(control, &request, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) _exit(0);
        ForkWorker(control, work);
    }
}

}  // namespace

WorkerProcess::WorkerProcess(pid_t pid, int pidfd, int queries, int answers, int output)
    : pid_(pid), pidfd_(pidfd), queries_(queries), answers_(answers), output_(output) {
    // What the worker wrote is taken as far as it goes, never waited for.
    fcntl(output_, F_SETFL, fcntl(output_, F_GETFL) | O_NONBLOCK);
}

WorkerProcess::~WorkerProcess() {
    Kill();
    CloseIfOpen(queries_);
    CloseIfOpen(answers_);
    CloseIfOpen(output_);
    CloseIfOpen(pidfd_);
}

void WorkerProcess::Kill() const {
    if (pidfd_ >= 0) SignalPidfd(pidfd_, SIGKILL);
}

WorkerSpawner::WorkerSpawner(std::function<void(int queries, int answers)> work) {
    int control[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) return;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(control[0]);
        // The template goes with the service's thread that made it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        RunTemplate(control[1], work);
    }
    close(control[1]);
    if (pid < 0) {
        close(control[0]);
        return;
    }
    control_ = control[0];
    template_ = pid;
}

WorkerSpawner::~WorkerSpawner() {
    if (control_ < 0) return;
    close(control_);
    while (waitpid(template_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

bool WorkerSpawner::Request() {
    if (control_ < 0 || gone_) return false;
    const char request = 1;
    return send(control_, &request, 1, MSG_NOSIGNAL) == 1;
}

std::unique_ptr<WorkerProcess> WorkerSpawner::Spawn() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Request()) return nullptr;
    pollfd ready{control_, POLLIN, 0};
    if (poll(&ready, 1, kSpawnWaitMs) <= 0) return nullptr;
    return Receive();
}

bool WorkerSpawner::Ask() {
    std::lock_guard<std::mutex> lock(mutex_);
    return Request();
}

bool WorkerSpawner::TakeAnswer(std::unique_ptr<WorkerProcess>& worker) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (control_ < 0 || gone_) return false;
    pollfd ready{control_, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0) return false;
    worker = Receive();
    return true;
}

std::unique_ptr<WorkerProcess> WorkerSpawner::Receive() {
    pid_t pid = 0;
    iovec data{&pid, sizeof pid};
    alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int) * kHandedFds)] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    ssize_t got;
    while ((got = recvmsg(control_, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
    }
    // Its end closed, the template answers nothing more.
    if (got == 0) gone_ = true;
    const cmsghdr* header = got == static_cast<ssize_t>(sizeof pid) ? CMSG_FIRSTHDR(&message) : nullptr;
    if (!header || header->cmsg_type != SCM_RIGHTS || header->cmsg_len != CMSG_LEN(sizeof(int) * kHandedFds)) {
        QavLog("[WorkerSpawner] no worker process could be started\n");
        return nullptr;
    }
    int fds[kHandedFds];
    std::memcpy(fds, CMSG_DATA(header), sizeof fds);
    return std::make_unique<WorkerProcess>(pid, fds[0], fds[1], fds[2], fds[3]);
}

}  // namespace qav
