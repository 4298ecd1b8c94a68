// Fuzz targets of the retrieval library: query texts translated by the parser
// script (the query language, and full-text requests and queries), and the
// request handling of "qav serve" from the request head to the route's
// answer, without a network connection. No engine is loaded: a translated
// program answers that no index is loaded instead of running.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "fuzz_driver.h"
#include "qav/index/base/config.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/http/http_routes.h"
#include "qav/service/http/url_coding.h"
#include "qav/service/query/query_runner.h"
#include "support/test_support.h"

namespace zelfuzz {

namespace {

// The time a translation may take, well below the 10 s an input may take.
constexpr int kTranslationLimitMs = 2000;

const std::string& ParserScript() {
    static const std::string path = qztest::ShippedParser();
    return path;
}

void Translate(int engineKind, const uint8_t* data, size_t size) {
    qav::g_nEngineType = engineKind;
    qav::StartQueryClock(kTranslationLimitMs);
    std::string answer;
    qav::RunQueryText(std::string(reinterpret_cast<const char*>(data), size), ParserScript(), answer);
}

void QueryTarget(const uint8_t* data, size_t size) { Translate(qav::kEngineStructured, data, size); }
void FullTextRequestTarget(const uint8_t* data, size_t size) { Translate(qav::kEngineFullText, data, size); }

// "METHOD URI[?a=b&...] [CONTENT-LENGTH [CONTENT-LENGTH]]", a line feed, then
// the body. The request is refused from its head as the connection would
// refuse it, or routed; a queued query is dropped again.
void ServeRequestTarget(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const size_t end = input.find('\n');
    const std::string head = input.substr(0, end);
    const std::string body = end == std::string::npos ? std::string() : input.substr(end + 1);

    const size_t methodEnd = head.find(' ');
    const std::string method = head.substr(0, methodEnd);
    const size_t targetStart = methodEnd == std::string::npos ? head.size() : methodEnd + 1;
    const size_t targetEnd = head.find(' ', targetStart);
    const std::string target = head.substr(targetStart, targetEnd - targetStart);
    int lengths = 0;
    unsigned long long length = body.size();
    for (size_t at = targetEnd; at != std::string::npos && at < head.size(); at = head.find(' ', at + 1)) {
        length = std::strtoull(head.c_str() + at + 1, nullptr, 10);
        ++lengths;
    }

    const size_t question = target.find('?');
    const std::string uri = target.substr(0, question);
    std::map<std::string, std::string> variables;
    if (question != std::string::npos) {
        const std::string query = target.substr(question + 1);
        for (size_t at = 0; at <= query.size();) {
            const size_t next = std::min(query.find('&', at), query.size());
            const std::string pair = query.substr(at, next - at);
            const size_t equals = pair.find('=');
            variables[pair.substr(0, equals)] =
                equals == std::string::npos ? std::string() : qav::strCoding::UrlUTF8Decode(pair.substr(equals + 1));
            at = next + 1;
        }
    }

    qav::HttpReply refusal;
    if (qav::RefuseRequestHead(uri, method, lengths, length, refusal)) return;
    const qav::QueryVariable variable = [&variables](const char* name) -> const char* {
        const auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
    const qav::RouteOutcome outcome = qav::RouteRequest(uri, body, variable, {1, "127.0.0.1"});
    if (outcome.kind == qav::RouteOutcome::kQueued) qav::WrappedReply(body);
    qav::ResetJobQueues(qav::AddressShare(-1));
}

Register query{{"query", QueryTarget,
                {"<", ">", "/", "$", "=", "(", ")", "[", "]", "{", "}", "#", "~", "!", "\"", "\\", "..", " ",
                 "|", "*", "len($Q)>1", "mid($1)=[", "Cat=[", "$WordsNum=", "#ShareTag#", "=>", "\xc9\xcf\xba\xa3"},
                {// Plain texts, tags, constituents, groups, conditions and limits
                 // (GBK: 上海, 北京, 的).
                 "\xc9\xcf\xba\xa3", "\xc9\xcf\xba\xa3/ns \xb1\xb1\xbe\xa9", "<ns>", "$NP", "$NP=\xc9\xcf\xba\xa3",
                 "(\xc9\xcf\xba\xa3) \xb5\xc4 (*)", "\xc9\xcf\xba\xa3{len($1)>1}",
                 "\xc9\xcf\xba\xa3{mid($1)=[\xb5\xc4]}[(512,9000)]", "\xc9\xcf\xba\xa3 #ShareTag# <n>",
                 "\"\xc9\xcf\xba\xa3\"", "..\xc9\xcf", "\xc9\xcf~\xba\xa3",
                 // Hostile: unclosed and nested brackets, a trail byte that is
                 // a bracket, a program instead of a query, an over-long one.
                 "((((", "{len($Q)>", "[(5,3)]", "\xc9[", "\xd9\x5c", "return os.exit()\n", "--Lua",
                 std::string(11000, 'a')}}};

// JSON nested deeper than any parser's stack would take were it recursive.
std::string DeepJson() {
    constexpr size_t kDepth = 100000;
    return std::string(kDepth, '[') + std::string(kDepth, ']');
}

std::vector<std::string> DeepRequests() {
    return {DeepJson(), "{\"Func\":\"ID\",\"Query\":\"id\",\"ID\":" + DeepJson() + "}"};
}

std::vector<std::string> DeepServeRequests() {
    return {"POST /qav\n" + DeepJson(), "POST /qav\n{\"query\":\"a\",\"limit\":" + DeepJson() + "}"};
}

Register fullTextRequest{
    {"fulltext_request", FullTextRequestTarget,
     {"{", "}", "\"Func\":", "\"Query\"", "\"ID\"", "\"Query\":", "\"Type\":", "\"PageNum\":", "\"PageNo\":",
      "\"ID\":[", "]", ",", "::", "/title", "year=[2010-2015]", "-1", "1e309"},
     {"{\"Func\":\"Query\",\"Query\":\"alpha beta/title :: year=[2010-2015]\",\"Type\":0,\"PageNum\":10,"
      "\"PageNo\":1}",
      "{\"Func\":\"ID\",\"Query\":\"id title\",\"ID\":[\"D1\",\"E4\"],\"PageNum\":10,\"PageNo\":0}",
      "alpha beta", "alpha/title beta :: year=2012",
      // Hostile: wrong member types, huge and negative numbers, a name
      // list that is no list, nesting, escapes, not an object.
      "{\"Func\":\"Query\",\"Query\":5,\"Type\":\"x\",\"PageNum\":-1,\"PageNo\":1e309}",
      "{\"Func\":\"ID\",\"Query\":\"\",\"ID\":\"D1\",\"PageNum\":10,\"PageNo\":0}",
      "{\"Func\":\"Query\",\"Query\":\"\\u0000\\\"]]\",\"Type\":101,\"PageNum\":2147483647,\"PageNo\":2147483647}",
      "{\"Func\":{\"Func\":[]}}", "{", "[]"},
     DeepRequests}};

Register serveRequest{{"serve_request", ServeRequestTarget,
                       {"POST ", "GET ", "/struct", "/qav", "/showsource?id=", "&w=", "/isactive", "/version", " 0",
                        " 3145729", "\n", "{\"query\":", "\"condition\":[", "\"limit\":[[", "%", "%00", "+"},
                       {"GET /isactive\n", "GET /version\n", "POST /struct 6\n\xe4\xb8\x8a\xe6\xb5\xb7",
                        "POST /qav\n{\"query\":\"\xe4\xb8\x8a\xe6\xb5\xb7\",\"condition\":[\"len($Q)>1\"],"
                        "\"limit\":[[512,9000]]}",
                        "GET /showsource?id=1&w=20\n",
                        // Hostile: two lengths, a body past the limit, the wrong
                        // method, a NUL and broken UTF-8 in a query, an escaped
                        // NUL in JSON, bad percent escapes, unknown routes.
                        "POST /struct 5 5\nabcde", "POST /struct 3145729\n", "GET /struct\n",
                        std::string("POST /struct\na\0b", 16), "POST /struct\n\xff\xfe",
                        "POST /qav\n{\"query\":\"a\\u0000b\"}", "GET /showsource?id=%zz&w=%\n",
                        "GET /showsource?id=99999999999999999999&w=-5\n", "GET /nosuch\n", "POST /qav/x\n{}"},
                       DeepServeRequests}};

}  // namespace

}  // namespace zelfuzz
