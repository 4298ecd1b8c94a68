#include "zel/service/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>

#include "common/net/http_limits.h"
#include "common/net/mhd_api.h"
#include "zel/service/http_routes.h"
#include "zel/service/server_start.h"
#include "zel/service/start_state.h"

namespace zel {

namespace {

constexpr char kJsonType[] = "application/json";

MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& body,
                 const char* type = kJsonType) {
    const qz::MhdApi& mhd = *qz::Mhd();  // loaded when the server started
    MHD_Response* response =
        mhd.create_response_from_buffer(body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    mhd.add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, type);
    const MHD_Result queued = mhd.queue_response(connection, status, response);
    mhd.destroy_response(response);
    return queued;
}

MHD_Result HandleRequest(void*, MHD_Connection* connection, const char* url, const char*, const char*,
                         const char* data, size_t* size, void** state) {
    auto* body = static_cast<CWebInfo*>(*state);
    if (!body) {
        *state = new CWebInfo;
        return MHD_YES;
    }
    if (body->WebInfoInit(url, data, *size)) {
        *size = 0;
        return MHD_YES;
    }
    if (body->tooLarge) return Reply(connection, MHD_HTTP_CONTENT_TOO_LARGE, "");
    std::string answer;
    int status = MHD_HTTP_OK;
    // No exception may cross into the server library's C code.
    try {
        if (!AnswerRoute(url, body->body, answer, status)) {
            status = MHD_HTTP_NOT_FOUND;
            answer = "{\"error\":\"no such route\"}\n";
        }
    } catch (const std::exception& error) {
        std::printf("request %s failed: %s\n", url, error.what());
        status = MHD_HTTP_INTERNAL_SERVER_ERROR;
        answer = "{\"error\":\"internal error\"}\n";
    }
    // Example output is converted to UTF-8 and says so.
    const bool example = std::strcmp(url, "/runexample") == 0;
    return Reply(connection, static_cast<unsigned>(status), answer,
                 example ? "application/json; charset=UTF-8" : kJsonType);
}

void RequestDone(void*, MHD_Connection*, void** state, MHD_RequestTerminationCode) {
    delete static_cast<CWebInfo*>(*state);
    *state = nullptr;
}

}  // namespace

bool CWebInfo::WebInfoInit(const std::string& url, const char* data, size_t size) {
    if (size == 0) return false;
    if (body.size() + size > MaxRequestBody(url))
        tooLarge = true;
    else if (!tooLarge)
        body.append(data, size);
    return true;
}

ZelHttpServer::~ZelHttpServer() { Stop(); }

bool ZelHttpServer::Start(uint16_t port, const std::string& address) {
    Stop();
    sockaddr_in bind{};
    bind.sin_family = AF_INET;
    bind.sin_port = htons(port);
    bind.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!address.empty() && inet_pton(AF_INET, address.c_str(), &bind.sin_addr) != 1) return false;
    // One polling thread answers every request in turn: one request at a
    // time. Idle clients are closed and limited as in the retrieval service.
    const qz::MhdApi* mhd = qz::Mhd();
    if (!mhd) return false;
    daemon_ = mhd->start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL, port, nullptr, nullptr,
                               HandleRequest, nullptr, MHD_OPTION_SOCK_ADDR, &bind, MHD_OPTION_NOTIFY_COMPLETED,
                               RequestDone, nullptr, MHD_OPTION_CONNECTION_LIMIT, qz::kHttpMaxConnections,
                               MHD_OPTION_PER_IP_CONNECTION_LIMIT, qz::kHttpMaxConnectionsPerAddress,
                               MHD_OPTION_CONNECTION_TIMEOUT, qz::kHttpIdleTimeoutSeconds, MHD_OPTION_END);
    return daemon_ != nullptr;
}

void ZelHttpServer::Stop() {
    if (daemon_) qz::Mhd()->stop_daemon(daemon_);
    daemon_ = nullptr;
}

uint16_t ZelHttpServer::Port() const {
    if (!daemon_) return 0;
    const MHD_DaemonInfo* info = qz::Mhd()->get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    return info ? info->port : 0;
}

void JParser_Http(const char* port, const char* folder, const char* config) {
    if (folder && chdir(folder) != 0) std::printf("can not enter %s\n", folder);
    g_szPort = port ? port : "";
    std::printf("ZEL Engine");
    ResetQueryClientSlots();
    // A server whose engine does not start still answers the routes that
    // need none.
    if (config && !InitServer(config)) std::printf("start Failed!");
    ZelHttpServer server;
    const int number = port ? std::atoi(port) : 0;
    if (!server.Start(static_cast<uint16_t>(number), "")) return;
    std::printf("listening port:%d ...\n", number);
    std::fflush(stdout);
    for (;;) pause();
}

}  // namespace zel
