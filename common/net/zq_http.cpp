/*
 * Makes one plain HTTP/1.0 exchange through libcurl, which is loaded by soname at the first call,
 * and hands back the response body. zq_http_get and zq_http_post pass a five-second connect limit
 * to http_cli_connect, which adds QAV_HTTP_EXCHANGE_MS for the whole exchange. HttpExchange then
 * sets the options, gathers the body through CollectBody, echoes it to standard output and copies
 * it out when it fits. zq_gethostbyname writes the first resolved address as text.
 */
#include "common/net/zq_http.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <sys/socket.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/platform/shared_library.h"

namespace {

constexpr int kDefaultConnectMs = 5000;
// The soname of the libcurl ABI the header describes (7.x and 8.x alike).
constexpr const char* kCurlSoname = "libcurl.so.4";

// The functions of libcurl the client calls, reached through a table filled
// at the first exchange (see shared_library.h): a run that never calls out
// does not load libcurl and its many dependencies.
struct CurlApi {
    decltype(&curl_global_init) global_init;
    decltype(&curl_easy_init) easy_init;
    decltype(&curl_easy_setopt) easy_setopt;  // variadic: one option and its value
    decltype(&curl_easy_perform) easy_perform;
    decltype(&curl_easy_cleanup) easy_cleanup;
    decltype(&curl_slist_append) slist_append;
    decltype(&curl_slist_free_all) slist_free_all;
};

const CurlApi* LoadCurl() {
    static qz::SharedLibrary library(kCurlSoname);
    static CurlApi api{};
    library.Bind(api.global_init, "curl_global_init");
    library.Bind(api.easy_init, "curl_easy_init");
    library.Bind(api.easy_setopt, "curl_easy_setopt");
    library.Bind(api.easy_perform, "curl_easy_perform");
    library.Bind(api.easy_cleanup, "curl_easy_cleanup");
    library.Bind(api.slist_append, "curl_slist_append");
    library.Bind(api.slist_free_all, "curl_slist_free_all");
    if (!library.ok()) {
        std::fprintf(stderr, "Error: the HTTP client library %s cannot be used: %s\n", kCurlSoname,
                     library.error().c_str());
        return nullptr;
    }
    // Called only once every symbol is bound; CURL_GLOBAL_NOTHING asks for none of libcurl's
    // optional global setup.
    api.global_init(CURL_GLOBAL_NOTHING);
    return &api;
}

// The table, loaded and initialised once; null when libcurl cannot be had.
const CurlApi* Curl() {
    static const CurlApi* api = LoadCurl();
    return api;
}

// Write callback: a return below n makes libcurl stop the transfer with an error, so easy_perform
// fails and HttpExchange returns 0.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    auto* body = static_cast<std::string*>(user);
    size_t n = size * count;
    if (n > static_cast<size_t>(INT_MAX) - body->size()) return 0;  // length must fit the int result
    body->append(data, n);
    return n;
}

struct CurlDeleter {
    void operator()(CURL* c) const { Curl()->easy_cleanup(c); }
};
struct SlistDeleter {
    void operator()(curl_slist* l) const { Curl()->slist_free_all(l); }
};

}  // namespace

namespace qz {

int HttpExchange(const char* url, const char* body, char* out, int out_size, long connect_ms, long total_ms) {
    if (!url) return 0;
    const CurlApi* api = Curl();
    if (!api) return 0;
    std::unique_ptr<CURL, CurlDeleter> curl(api->easy_init());
    if (!curl) return 0;

    curl_slist* list = nullptr;
    // A header name with nothing after its colon removes a header libcurl would add; without
    // Expect, a POST sends its body without waiting for a go-ahead.
    for (const char* h : {"Content-Type: application/json", "Accept:", "Expect:"}) list = api->slist_append(list, h);
    // Without a body the request stays a GET, and it sends an explicit zero length.
    if (!body) list = api->slist_append(list, "Content-Length: 0");
    std::unique_ptr<curl_slist, SlistDeleter> headers(list);

    std::string response;
    CURL* c = curl.get();
    api->easy_setopt(c, CURLOPT_URL, url);
    api->easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    api->easy_setopt(c, CURLOPT_DEFAULT_PROTOCOL, "http");
    // "*" bypasses any proxy named in the environment for every host.
    api->easy_setopt(c, CURLOPT_NOPROXY, "*");
    api->easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
    // Without this, libcurl may use signals for its timeouts, which a threaded program cannot
    // have.
    api->easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // Zero or below becomes 1 ms, because 0 means libcurl's default connect limit, or no limit on
    // the whole transfer.
    api->easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, connect_ms > 0 ? connect_ms : 1L);
    api->easy_setopt(c, CURLOPT_TIMEOUT_MS, total_ms > 0 ? total_ms : 1L);
    api->easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    api->easy_setopt(c, CURLOPT_WRITEFUNCTION, CollectBody);
    api->easy_setopt(c, CURLOPT_WRITEDATA, &response);
    if (body) {
        api->easy_setopt(c, CURLOPT_POSTFIELDS, body);
        api->easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(std::strlen(body)));
    }
    // A timeout, a refused connection or a stop from CollectBody all give 0. An HTTP error status
    // is not an error here, so a 404 page comes back as a body.
    if (api->easy_perform(c) != CURLE_OK) return 0;

    // The length fits an int because of CollectBody's check. An empty body also gives 0, the same
    // as a failure.
    int length = static_cast<int>(response.size());
    printf("%.*s", length, response.data());
    fflush(stdout);
    // Exactly length bytes are copied, with no NUL added. With out_size 100 and a 150-byte body,
    // out is left untouched and 150 is still returned.
    if (out && length <= out_size) std::memcpy(out, response.data(), response.size());
    return length;
}

}  // namespace qz

int http_cli_connect(const char* url, const char* body, char* out, int out_size, int connect_ms) {
    // The total limit is the connect limit plus QAV_HTTP_EXCHANGE_MS; a connect_ms of 0 or less
    // counts as 1.
    long connect = connect_ms > 0 ? connect_ms : 1;
    return qz::HttpExchange(url, body, out, out_size, connect, connect + QAV_HTTP_EXCHANGE_MS);
}

int zq_http_get(const char* url, char* out, int out_size) {
    return http_cli_connect(url, nullptr, out, out_size, kDefaultConnectMs);
}

int zq_http_post(const char* url, const char* body, char* out, int out_size) {
    return http_cli_connect(url, body, out, out_size, kDefaultConnectMs);
}

char* zq_gethostbyname(const char* host, char* buffer, int size) {
    if (!buffer || size <= 0) return nullptr;
    // Cleared first, so every later failure leaves an empty text.
    buffer[0] = '\0';
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    addrinfo* found = nullptr;
    // AF_UNSPEC accepts either family; only the first result is used.
    if (!host || getaddrinfo(host, nullptr, &hints, &found) != 0 || !found) {
        printf("gethostbyname error for host:%s\n", host ? host : "");
        return nullptr;
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> guard(found, freeaddrinfo);
    const void* address = nullptr;
    if (found->ai_family == AF_INET)
        address = &reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    else if (found->ai_family == AF_INET6)
        address = &reinterpret_cast<const sockaddr_in6*>(found->ai_addr)->sin6_addr;
    if (address && !inet_ntop(found->ai_family, address, buffer, static_cast<socklen_t>(size))) buffer[0] = '\0';
    return buffer;
}
