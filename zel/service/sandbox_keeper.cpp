#include "zel/service/sandbox_keeper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "zel/service/child_process.h"

namespace zel {

namespace {

// The descriptor of a worker's channel on its side.
constexpr int kWorkerChannel = 3;
// Workers alive at once: the server holds one, and ends it before it asks
// for the next; the rest is room for those that end by themselves.
constexpr int kMaxWorkers = 8;
// How long the server waits for the keeper's reply: a fork of a large engine
// takes milliseconds.
constexpr int kReplyWaitMs = 30000;

struct Command {
    char kind = 0;  // 'N': a new worker; 'E': end the worker pid
    pid_t pid = 0;
};

// The keeper's reply: the worker's pid (-1: none), its channel passed
// beside it.
struct Answer {
    pid_t pid = -1;
};

void Reap(pid_t pid) {
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

// Sends the reply, passing the descriptor when there is one.
void SendReply(int control, pid_t pid, int passed) {
    Answer answer{pid};
    iovec part{&answer, sizeof answer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    if (passed >= 0) {
        message.msg_control = room;
        message.msg_controllen = sizeof room;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = SOL_SOCKET;
        header->cmsg_type = SCM_RIGHTS;
        header->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(header), &passed, sizeof passed);
    }
    while (sendmsg(control, &message, MSG_NOSIGNAL) < 0 && errno == EINTR) {
    }
}

// The keeper's workers: pids alive and not yet reaped, 0 for a free slot.
struct Workers {
    pid_t pids[kMaxWorkers] = {};

    bool Add(pid_t pid) {
        pid_t* slot = std::find(pids, pids + kMaxWorkers, 0);
        if (slot == pids + kMaxWorkers) return false;
        *slot = pid;
        return true;
    }
    bool Holds(pid_t pid) const { return pid > 0 && std::find(pids, pids + kMaxWorkers, pid) != pids + kMaxWorkers; }
    void Remove(pid_t pid) { std::replace(pids, pids + kMaxWorkers, pid, 0); }
    // Reaps every worker that has ended.
    void ReapEnded() {
        pid_t pid;
        while ((pid = waitpid(-1, nullptr, WNOHANG)) > 0) Remove(pid);
    }
    void EndAll() {
        for (const pid_t pid : pids)
            if (pid > 0) kill(pid, SIGKILL);
        for (pid_t& pid : pids) {
            if (pid > 0) Reap(pid);
            pid = 0;
        }
    }
};

// In the worker, just forked: its channel at kWorkerChannel and nothing else
// beside the standard descriptors.
[[noreturn]] void BecomeWorker(int channel, pid_t keeper, SandboxKeeper::WorkerMain workerMain) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != keeper) _exit(0);
    if (channel != kWorkerChannel && dup2(channel, kWorkerChannel) < 0) _exit(1);
    CloseDescriptorsFrom(kWorkerChannel + 1);
    try {
        workerMain(kWorkerChannel);
    } catch (...) {
        _exit(1);
    }
    _exit(0);
}

// Forks a worker and replies with it.
void MakeWorker(int control, Workers& workers, SandboxKeeper::WorkerMain workerMain) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        SendReply(control, -1, -1);
        return;
    }
    const pid_t keeper = getpid();
    const pid_t pid = fork();
    if (pid == 0) BecomeWorker(ends[1], keeper, workerMain);
    close(ends[1]);
    if (pid > 0 && !workers.Add(pid)) {
        kill(pid, SIGKILL);
        Reap(pid);
        SendReply(control, -1, -1);
    } else {
        SendReply(control, pid > 0 ? pid : -1, pid > 0 ? ends[0] : -1);
    }
    close(ends[0]);
}

// The keeper's life: it answers the server's commands until the server's
// end of the line closes. Between its fork and here it is a copy of one
// thread of the server: it takes no lock another thread may have held.
[[noreturn]] void Keep(int control, SandboxKeeper::WorkerMain workerMain) {
    signal(SIGCHLD, SIG_DFL);  // the program's handler would reap the workers first
    signal(SIGPIPE, SIG_IGN);
    Workers workers;
    for (;;) {
        workers.ReapEnded();
        pollfd ready{control, POLLIN, 0};
        if (poll(&ready, 1, 1000) <= 0) continue;
        Command command;
        const ssize_t n = recv(control, &command, sizeof command, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        if (n != sizeof command) continue;
        if (command.kind == 'N') {
            MakeWorker(control, workers, workerMain);
        } else if (command.kind == 'E') {
            if (workers.Holds(command.pid)) {
                kill(command.pid, SIGKILL);
                Reap(command.pid);
                workers.Remove(command.pid);
            }
            SendReply(control, command.pid, -1);
        }
    }
    workers.EndAll();
    _exit(0);
}

// In the keeper, just forked: standard input from /dev/null (a worker reads
// nothing of the server's), standard output and error kept (what posted code
// prints goes to the server's log), everything else closed but the line.
[[noreturn]] void BecomeKeeper(int line, pid_t server, SandboxKeeper::WorkerMain workerMain) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != server) _exit(0);
    // The line goes above the standard descriptors, should the server have
    // had one of them closed when it was made.
    const int control = line > STDERR_FILENO ? line : fcntl(line, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int nothing = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (control < 0 || nothing < 0) _exit(1);
    dup2(nothing, STDIN_FILENO);
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO})
        if (fd == line || fcntl(fd, F_GETFD) < 0) dup2(nothing, fd);
    if (control != STDERR_FILENO + 1) dup2(control, STDERR_FILENO + 1);
    CloseDescriptorsFrom(STDERR_FILENO + 2);
    Keep(STDERR_FILENO + 1, workerMain);
}

}  // namespace

SandboxKeeper::SandboxKeeper(WorkerMain workerMain) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
    const pid_t server = getpid();
    pid_t pid = -1;
    {
        const std::lock_guard<std::mutex> hold(ForkGate());
        // What the server wrote and has not flushed would be written again
        // by every worker that prints.
        std::fflush(stdout);
        std::fflush(stderr);
        pid = fork();
    }
    if (pid == 0) BecomeKeeper(ends[1], server, workerMain);
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        return;
    }
    keeper_ = pid;
    control_ = ends[0];
}

SandboxKeeper::~SandboxKeeper() { Lost(); }

void SandboxKeeper::Lost() {
    if (control_ >= 0) close(control_);
    control_ = -1;
    // The keeper ends its workers and itself once its line has closed. The
    // program's SIGCHLD handler may have reaped it already.
    if (keeper_ > 0) Reap(keeper_);
    keeper_ = -1;
}

bool SandboxKeeper::Reply(pid_t& pid, int* passed) {
    Answer answer;
    iovec part{&answer, sizeof answer};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    alignas(cmsghdr) char room[CMSG_SPACE(sizeof(int))] = {};
    message.msg_control = room;
    message.msg_controllen = sizeof room;
    pollfd ready{control_, POLLIN, 0};
    ssize_t n = -1;
    while ((n = poll(&ready, 1, kReplyWaitMs)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        while ((n = recvmsg(control_, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
        }
    }
    if (n != static_cast<ssize_t>(sizeof answer)) {
        Lost();
        return false;
    }
    pid = answer.pid;
    for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
        int fd = -1;
        std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
        if (passed)
            *passed = fd;
        else
            close(fd);
    }
    return true;
}

std::optional<SandboxKeeper::Worker> SandboxKeeper::NewWorker() {
    if (!Running()) return std::nullopt;
    const Command command{'N', 0};
    if (send(control_, &command, sizeof command, MSG_NOSIGNAL) != sizeof command) {
        Lost();
        return std::nullopt;
    }
    Worker worker;
    if (!Reply(worker.pid, &worker.channel)) return std::nullopt;
    if (worker.pid <= 0 || worker.channel < 0) {
        if (worker.channel >= 0) close(worker.channel);
        return std::nullopt;
    }
    fcntl(worker.channel, F_SETFL, fcntl(worker.channel, F_GETFL) | O_NONBLOCK);
    return worker;
}

void SandboxKeeper::EndWorker(pid_t pid) {
    if (!Running()) return;
    const Command command{'E', pid};
    if (send(control_, &command, sizeof command, MSG_NOSIGNAL) != sizeof command) {
        Lost();
        return;
    }
    pid_t ended = 0;
    Reply(ended, nullptr);
}

}  // namespace zel
