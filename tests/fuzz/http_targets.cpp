// Fuzz targets over the grammar server's route answers, without the
// transport: "/zel" bodies (a sentence and a rule set) and "/runlua" bodies.
#include <string>

#include "fuzz_driver.h"
#include "fuzz_engine.h"
#include "zel/service/http_routes.h"

namespace zelfuzz {

namespace {

void Route(const char* url, const uint8_t* data, size_t size) {
    Engine();
    std::string answer;
    int status = 0;
    zel::AnswerRoute(url, std::string(reinterpret_cast<const char*>(data), size), answer, status);
}

void ZelBodyTarget(const uint8_t* data, size_t size) { Route("/zel", data, size); }
void RunLuaBodyTarget(const uint8_t* data, size_t size) { Route("/runlua", data, size); }

Register zelBody{{"zel_body", ZelBodyTarget,
                  {"{\"Text\":", "\"FSA\":", "\"MAIN\"", "[", "]", "{", "}", "\\u", "\\\"", "\xd9\x5c", "5", ","},
                  {"{\"Text\":\"红苹果\",\"FSA\":\"MAIN\"}", "{\"Text\":\"删除 文件\",\"FSA\":[\"MAIN\"]}",
                   "{\"Text\":{\"Units\":[\"红\",\"苹果\"],\"POS\":[\"a\",\"n\"]},\"FSA\":\"NP\"}"}}};
Register runLuaBody{{"runlua_body", RunLuaBodyTarget,
                     {"WebPrint(", "SetText(", "RunFSA(", "GetUnit(", "string.rep(", "pcall(", "(", ")", "\"", ",",
                      " end ", "for i=1,10 do "},
                     {"WebPrint('hello')", "SetText('红苹果') RunFSA('MAIN') WebPrint(GetText())",
                      "local t = {} for i = 1, 100 do t[i] = i end WebPrint(#t)"}}};

}  // namespace

}  // namespace zelfuzz
