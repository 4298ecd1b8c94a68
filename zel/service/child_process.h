// Child processes the grammar program starts for itself (the builds of an
// example, the example runs of the server's sandbox workers): started from
// an argument vector with no shell between, holding no descriptor beside the
// standard ones, held to limits of processor time, address space and file
// size, and waited for up to a deadline, past which they are killed.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zel {

// The program that is running, to start it again in another mode: found
// wherever it lies, with no link to it needed in the working folder.
constexpr char kRunningProgram[] = "/proc/self/exe";

struct ChildOptions {
    // Past it the child is killed; none: waited for however long it runs.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    // The child leads a process group of its own, and the whole group is
    // killed at the deadline, its own children included.
    bool ownGroup = false;
    // Standard output and error go to /dev/null.
    bool quiet = false;
    // Standard error goes to this file instead (made or emptied), when named.
    std::string errorFile;
    // The largest file the child and its children may write (0: no bound);
    // a write past it fails.
    long long fileBytes = 0;
    // "NAME=value" entries added to the child's environment.
    std::vector<std::string> environment;
    // Processor seconds past which the child is stopped by its system (0: no
    // bound), a backstop should nobody be left to kill it at the deadline.
    int processorSeconds = 0;
    // Address space the child may map beyond what it has when it starts (0:
    // no bound). Not applied in a sanitized build, whose shadow memory maps
    // far more than any bound.
    long long addressSpaceBytes = 0;
};

enum class ChildEnd {
    kEnded,      // the child ended by itself with status 0 (or was reaped elsewhere)
    kFailed,     // the child ended by itself with another status or by a signal
    kKilled,     // the deadline passed and the child was killed
    kNotStarted  // no process could be made
};

// Runs args[0] with args and waits for it as options say.
ChildEnd RunChild(const std::vector<std::string>& args, const ChildOptions& options);

// A fork copies the locks other threads hold at that moment, the
// allocator's among them, into a child that would wait on them for ever. The
// threads of a server that may be at such work while a process that runs on
// without exec is forked hold this gate around it, and the fork holds it too.
std::mutex& ForkGate();

// Reaps every finished child without waiting for the running ones, as the
// program's SIGCHLD handler does, and keeps the last statuses it took, so
// that RunChild still learns how a child it waits for ended. Safe in a
// signal handler.
void ReapFinishedChildren();

// Closes every descriptor from first on. Async-signal-safe: for a child
// between fork and exec or its own work.
void CloseDescriptorsFrom(int first);

// The address space the process has mapped now, from which a child's bound
// on what it may map counts.
long long MappedBytes();
// Whether bounds of address space are applied: not in a sanitized build,
// whose shadow memory maps far more than any bound.
bool AddressSpaceBoundsApply();

}  // namespace zel
