// The answers of the grammar server's routes, apart from the transport.
#pragma once

#include <string>

namespace zel {

// The port text the server was started with; it names the work folder of
// example runs, "./work_<port>".
extern std::string g_szPort;

// The program that runs posted examples ("-run"): the running one; a test
// that serves from another program names the grammar program here.
extern std::string g_szExampleProgram;

// The body answered for url with the posted body, and its HTTP status (200
// unless the route refuses the body); false for an unknown route.
bool AnswerRoute(const std::string& url, const std::string& body, std::string& answer, int& status);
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
// Runs posted Lua code in a lattice of its own, bounded in time and memory;
// the answer is what the code wrote with WebPrint, cut at a whole line below
// one megabyte. Errors are dropped, except that passing a bound adds a line
// that says which. A body that is valid UTF-8 is run as GBK and answered in
// UTF-8; any other body is taken for GBK and answered in GBK.
std::string RunPostedLua(const std::string& body);
// Runs the posted example with "-run" of g_szExampleProgram in the work
// folder (one run at a time) in the bounds of posted code: the builds and the
// code together get g_nPostedCodeTimeLimitMs, and a run still going two
// seconds later is killed with its builds. The answer is its print output in
// UTF-8, ending with a line that says which bound the run passed, if any.
std::string RunPostedExample(const std::string& example, const std::string& port);

}  // namespace zel
