/*
 * Checks and answers the HTTP requests the service routes. RefuseRequestHead is meant to run on
 * the request head, before the body is read: it refuses unknown URIs, wrong methods, more than one
 * Content-Length and bodies over kMaxBodyBytes. RouteRequest then handles the request with its
 * body. /isactive, /version and /showsource are answered at once, while /struct and /qav check
 * their query text and queue a QueryJob. A queued job's answer is later wrapped by WrappedReply.
 * kRoutes and Route name the same five URIs, so a new route belongs in both.
 */
#include "qav/service/http/http_routes.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <exception>
#include <memory>

#include "include/qavlib.h"
#include "qav/index/base/qav_log.h"
#include "qav/service/http/http_jobs.h"
#include "qav/service/query/json_string.h"
#include "qav/service/http/show_source.h"
#include "common/text/utf8_check.h"

namespace qav {

namespace {

constexpr const char* kVersion = QAV_VERSION;

// json defaults to true; only /isactive and /version pass false.
HttpReply Reply(unsigned status, const std::string& body, bool json = true) { return {status, json, body, {}}; }

// The methods each route takes; a null list takes any.
struct RouteMethods {
    const char* uri;
    std::initializer_list<const char*> methods;
};
// A URI missing here gets a 404 before its body is read. An empty method list lets every method
// pass RefuseRequestHead.
const RouteMethods kRoutes[] = {
    {"/isactive", {}},
    {"/version", {}},
    {"/showsource", {"GET", "HEAD"}},
    {"/struct", {"POST"}},
    {"/qav", {"POST"}},
};

std::string Joined(std::initializer_list<const char*> methods) {
    std::string list;
    // For example, {"GET", "HEAD"} gives "GET, HEAD", which becomes the allow list of the 405
    // reply.
    for (const char* method : methods) list += (list.empty() ? "" : ", ") + std::string(method);
    return list;
}

// A query text the query road can take whole: strict UTF-8 without a NUL.
bool IsQueryText(const std::string& text) {
    return text.find('\0') == std::string::npos && qz::IsValidUtf8(text);
}

// A JSON body that escapes a NUL into one of its strings ("\u0000"), which
// the parser would cut the string at.
bool HasEscapedNul(const std::string& body) {
    // The bound makes sure each backslash has a character after it. Skipping that character means
    // an escaped backslash followed by the text u0000 is not counted as a NUL.
    for (size_t i = 0; i + 1 < body.size(); ++i) {
        if (body[i] != '\\') continue;
        if (body.compare(i + 1, 5, "u0000") == 0) return true;
        ++i;  // the escaped character
    }
    return false;
}

RouteOutcome InvalidQueryText() { return {RouteOutcome::kReply, Reply(400, "{\"error\":\"invalid query text\"}\n")}; }

RouteOutcome Answer(HttpReply reply) { return {RouteOutcome::kReply, std::move(reply)}; }

// Queues the query unless too many jobs wait, in all or from its client.
RouteOutcome QueueQuery(std::string query, const JobOrigin& origin) {
    auto job = std::make_unique<QueryJob>();
    job->connectionId = origin.jobId;
    job->clientAddress = origin.clientAddress;
    job->query = std::move(query);
    // QueueJob refuses the job when kMaxWaitingJobs are waiting or, with a share, when its address
    // has reached its own limit. Nothing is queued then, and the client gets 503.
    if (!QueueJob(std::move(job))) return Answer(Reply(503, "{\"error\":\"BUSY\"}\n"));
    // No reply is sent now. The answer comes when a worker finishes the job carrying origin.jobId
    // as its connectionId.
    return {RouteOutcome::kQueued, {}};
}

RouteOutcome Route(const std::string& uri, const std::string& body, const QueryVariable& variable,
                   const JobOrigin& origin) {
    if (uri == "/isactive") return Answer(Reply(200, "{\"status\":1}\n", false));
    if (uri == "/version") return Answer(Reply(200, std::string("{\"ver\":\"") + kVersion + "\"}\n", false));
    if (uri == "/showsource") {
        const SourceReply source = ShowSource(variable("id"), variable("w"));
        return Answer(Reply(source.ok ? 200 : 400, source.body));
    }
    if (uri == "/struct") {
        if (!IsQueryText(body)) return InvalidQueryText();
        return QueueQuery(body, origin);
    }
    if (uri == "/qav") {
        std::string query;
        if (!QavRequestText(body, query)) return Answer(Reply(400, "{\"error\":\"invalid json\"}\n"));
        // The raw body is checked, not the parsed query, because a NUL written as an escape only
        // shows up in the body.
        if (!IsQueryText(body) || HasEscapedNul(body)) return InvalidQueryText();
        return QueueQuery(std::move(query), origin);
    }
    return Answer(Reply(404, "{\"error\":\"not found\"}\n"));
}

}  // namespace

bool RefuseRequestHead(const std::string& uri, const std::string& method, int contentLengths,
                       unsigned long long contentLength, HttpReply& refusal) {
    const RouteMethods* route = nullptr;
    for (const RouteMethods& known : kRoutes)
        if (uri == known.uri) route = &known;
    if (!route) {
        refusal = Reply(404, "{\"error\":\"not found\"}\n");
        return true;
    }
    if (route->methods.size() > 0 &&
        std::none_of(route->methods.begin(), route->methods.end(), [&](const char* m) { return method == m; })) {
        refusal = Reply(405, "{\"error\":\"method not allowed\"}\n");
        refusal.allow = Joined(route->methods);
        return true;
    }
    // This check runs before the size check, so a request whose several lengths disagree is
    // refused whichever one was parsed.
    if (contentLengths > 1) {
        refusal = Reply(400, "{\"error\":\"more than one Content-Length\"}\n");
        return true;
    }
    if (contentLength > kMaxBodyBytes) {
        refusal = BodyTooLargeReply();
        return true;
    }
    return false;
}

HttpReply BodyTooLargeReply() {
    return Reply(413, "{\"error\":\"request body longer than " + std::to_string(kMaxBodyBytes) + " bytes\"}\n");
}

RouteOutcome RouteRequest(const std::string& uri, const std::string& body, const QueryVariable& variable,
                          const JobOrigin& origin) {
    // Any exception from routing, parsing or queuing becomes a 500 reply, with the message escaped
    // as a JSON string, so the request still gets an answer.
    try {
        return Route(uri, body, variable, origin);
    } catch (const std::exception& e) {
        QavLog("[mg_http_cb] C++ exception: %s\n", e.what());
        std::fflush(stdout);
        std::string error = "{\"error\":";
        AppendJsonString(error, std::string("internal: ") + e.what());
        error += "}\n";
        return Answer(Reply(500, error));
    } catch (...) {
        QavLog("[mg_http_cb] unknown exception\n");
        std::fflush(stdout);
        return Answer(Reply(500, "{\"error\":\"internal error\"}\n"));
    }
}

HttpReply WrappedReply(const std::string& answer) {
    HttpReply reply;
    reply.body.reserve(answer.size() + 16);
    reply.body = "{\"result\":";
    // The query road answers in UTF-8; a stray byte must still not make the
    // reply invalid JSON.
    if (qz::IsValidUtf8(answer)) {
        AppendJsonString(reply.body, answer);
    } else {
        AppendJsonString(reply.body, qz::ValidUtf8(answer));
    }
    reply.body += "}\n";
    return reply;
}

}  // namespace qav
