// The answers of the grammar server's routes, apart from the transport.
#pragma once

#include <string>

namespace zel {

class SandboxPool;

// The port text the server was started with; it names the work folder of
// example runs, "./work_<port>".
extern std::string g_szPort;

// The program that runs posted examples ("-run"): the running one; a test
// that serves from another program names the grammar program here.
extern std::string g_szExampleProgram;

// The body answered for url with the posted body, and its HTTP status (200
// unless the route refuses the body); false for an unknown route. Posted
// code and examples run in the sandbox's worker.
bool AnswerRoute(const std::string& url, const std::string& body, SandboxPool& sandbox, std::string& answer,
                 int& status);
// Whether the route runs a program ("/zel", "/", "/runlua", "/runexample"),
// which waits for the server's one worker, rather than answering at once.
bool RouteRunsProgram(const std::string& url);
// Whether the route takes the method: POST for the analysis, any for posted
// code and examples, the light routes and an unknown route (it is not found).
// When not, allow is the Allow header of the 405 answer.
bool RouteTakesMethod(const std::string& url, const std::string& method, std::string& allow);
// The largest body the route takes: the analysis route's body holds a whole
// sentence in JSON, the others a Lua code or an example.
size_t MaxRequestBody(const std::string& url);
// How long posted Lua code (and a posted example) may run before it is
// stopped: 10 s, so that no client holds the one-request-at-a-time server;
// tests may lower it.
constexpr int kDefaultPostedCodeTimeLimitMs = 10000;
extern int g_nPostedCodeTimeLimitMs;
// Runs posted Lua code in the sandbox's worker, in a lattice of its own,
// bounded in time and memory (posted_runs.h says what it answers); a worker
// still going a second past the limit is killed, and the answer is the line
// of the time limit.
std::string RunPostedLua(const std::string& body, SandboxPool& sandbox);
// Runs the posted example in the sandbox's worker with "-run" of
// g_szExampleProgram in the work folder named by port, in the bounds of
// posted code (posted_runs.h).
std::string RunPostedExample(const std::string& example, const std::string& port, SandboxPool& sandbox);

}  // namespace zel
