// Fuzz targets over the grammar server's route answers, without the
// transport: "/zel" bodies (a sentence and a rule set), "/runlua" bodies,
// and any route with a body.
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "fuzz_engine.h"
#include "zel/service/http_routes.h"
#include "zel/service/sandbox_pool.h"

namespace zelfuzz {

namespace {

using namespace std::string_literals;  // literals that hold a NUL byte

void Route(const std::string& url, const uint8_t* data, size_t size) {
    Engine();
    // Made once the engine has started, which its workers share.
    static zel::SandboxPool sandbox;
    zel::g_nPostedCodeTimeLimitMs = kPostedCodeTimeLimitMs;
    std::string answer;
    int status = 0;
    zel::AnswerRoute(url, std::string(reinterpret_cast<const char*>(data), size), sandbox, answer, status);
}

// Nesting deeper than any parser's stack would take were it recursive.
constexpr size_t kDeepNesting = 100000;

std::vector<std::string> DeepBodies() {
    const std::string nested = std::string(kDeepNesting, '[') + std::string(kDeepNesting, ']');
    return {nested, "{\"Text\":\"a\",\"FSA\":\"MAIN\",\"x\":" + nested + "}"};
}

std::vector<std::string> DeepPrograms() {
    return {"local t = " + std::string(kDeepNesting, '{') + std::string(kDeepNesting, '}'),
            "WebPrint(" + std::string(kDeepNesting, '(') + "1" + std::string(kDeepNesting, ')') + ")"};
}

void ZelBodyTarget(const uint8_t* data, size_t size) { Route("/zel", data, size); }
void RunLuaBodyTarget(const uint8_t* data, size_t size) { Route("/runlua", data, size); }

// The first line is the route, the rest its body. "/runexample" is left
// out: it runs the zel program of the working folder.
void AnyRouteTarget(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string url = input.substr(0, end);
    if (url == "/runexample") return;
    const size_t body = end == std::string::npos ? size : end + 1;
    Route(url, data + body, size - body);
}

Register zelBody{{"zel_body", ZelBodyTarget,
                  {"{\"Text\":", "\"FSA\":", "\"MAIN\"", "[", "]", "{", "}", "\\u", "\\\"", "\xd9\x5c", "5", ","},
                  {"{\"Text\":\"红苹果\",\"FSA\":\"MAIN\"}", "{\"Text\":\"删除 文件\",\"FSA\":\"MAIN\"}",
                   "{\"Text\":{\"Units\":[\"红\",\"苹果\"],\"POS\":[\"a\",\"n\"]},\"FSA\":\"NP\"}",
                   // Hostile: an endless action, a text that is a number,
                   // bodies that are not objects, a GBK body whose trail
                   // byte is a backslash.
                   "{\"Text\":\"红苹果\",\"FSA\":\"LOOP\"}", "{\"Text\":5,\"FSA\":[\"MAIN\"]}",
                   "{\"Text\":5,\"FSA\":\"MAIN\"}", "[]", "5", "\"x\"",
                   "{\"Text\":\"\xd9\x5c\",\"FSA\":\"MAIN\"}",
                   // Hostile: a NUL byte in the text, raw and escaped.
                   "{\"Text\":\"a\0b\",\"FSA\":\"MAIN\"}"s,
                   "{\"Text\":\"a\\u0000b\",\"FSA\":\"MAIN\"}"},
                  DeepBodies}};
Register runLuaBody{{"runlua_body", RunLuaBodyTarget,
                     {"WebPrint(", "SetText(", "RunFSA(", "GetUnit(", "string.rep(", "pcall(", "(", ")", "\"", ",",
                      " end ", "for i=1,10 do "},
                     {"WebPrint('hello')", "SetText('红苹果') RunFSA('MAIN') WebPrint(GetText())",
                      "local t = {} for i = 1, 100 do t[i] = i end WebPrint(#t)",
                      // Hostile: endless loops inside protected calls and
                      // coroutines, a backtracking pattern, a process started,
                      // memory taken.
                      "while true do pcall(function() while true do end end) end",
                      "while true do xpcall(function() while true do end end, function(e) return e end) end",
                      "while true do coroutine.wrap(function() while true do end end)() end",
                      "WebPrint(('a'):rep(4000):find('.-.-.-.-.-.-b') or 'none')", "os.execute('sleep 40')",
                      "local s = string.rep('x', 600 * 1024 * 1024)",
                      // Found: one lazy item over 52,000 bytes, within the
                      // fixed budget but not within the request's time.
                      "WebPrint(('a'):rep(52000):find('.-b') or 'none')",
                      // Hostile: NUL bytes in the code and in a printed text.
                      "WebPrint('a')\0WebPrint('b')"s, "WebPrint('a\\0b')"},
                     DeepPrograms}};
Register anyRoute{{"route", AnyRouteTarget, {"/zel", "/runlua", "/isactive", "/version", "/", "\n", "{", "}"},
                   {"/isactive\n", "/version\n", "/\n{\"Text\":\"红苹果\",\"FSA\":\"MAIN\"}",
                    // Hostile: unknown routes.
                    "/nosuch\n", "/zel/x\n{}", "/runlua2\nWebPrint(1)", "\n", "zel\n"}}};

}  // namespace

}  // namespace zelfuzz
