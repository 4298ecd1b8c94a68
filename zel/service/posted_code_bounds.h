// The bounds of code a client posts to the server ("/runlua", the code of
// "/runexample"): no file or process access, a memory cap and a deadline,
// and the lines that tell the client which bound stopped the code.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

struct lua_State;

namespace zel {

// Posted code may hold this much memory; beyond it its allocations fail, so
// that no client can exhaust the process.
constexpr size_t kPostedCodeMemory = size_t{64} << 20;
constexpr char kTimePassed[] = "time limit of the request passed";
constexpr char kMemoryPassed[] = "memory limit of the request passed";

// Sandboxes L, caps what it may allocate from now on and starts its
// deadline; the destructor ends the deadline. The cap stays until the state
// is closed, so that nothing its close runs passes it.
class PostedCodeBounds {
public:
    PostedCodeBounds(lua_State* L, std::chrono::steady_clock::time_point deadline);
    ~PostedCodeBounds();
    PostedCodeBounds(const PostedCodeBounds&) = delete;
    PostedCodeBounds& operator=(const PostedCodeBounds&) = delete;

    // One line, ended by lineEnd, for each bound the run that ended with
    // status passed; empty when it kept within them.
    std::string PassedLines(int status, const char* lineEnd) const;

private:
    lua_State* L_;
};

}  // namespace zel
