#pragma once

#include "Foundation/Expected.h"
#include "Foundation/Http/HttpRequestLanes.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace harbex {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// Which redirects a request follows (at most 5 in any case).
enum class HttpRedirects {
    httpOrHttps,
    httpsOnly, // for a request that carries a token: it must never go out in the clear
    none,
};

struct HttpRequest {
    static constexpr std::size_t defaultMaximumBodyBytes = 8'000'000;

    std::string method = "GET";
    std::string url;
    HttpHeaders headers;
    std::string body;
    double timeoutSeconds = 30; // for the whole exchange; 0 or less waits without limit
    // The most the answer's body may hold once decoded. A longer one fails the
    // request as soon as it is known: from its declared length, or while it arrives.
    std::size_t maximumBodyBytes = defaultMaximumBodyBytes;
    HttpRedirects redirects = HttpRedirects::httpOrHttps;
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers; // those of the final response when redirects were followed
    std::string body;

    // The first header with this name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;
};

// Why a request produced no response. A status of 400 or more is a response, not an error.
struct HttpError {
    enum class Kind { timedOut, cannotConnect, invalidURL, other };
    Kind kind = Kind::other;
    std::string message; // a sentence; it names the address without its query or credentials
    // cannotConnect because the host's name did not resolve (no network, or no such host),
    // as opposed to a server that refused or could not be reached.
    bool hostNotFound = false;
};

// An HTTP(S) client on libcurl. Requests run on a pool of worker threads, at
// most a few at a time to any one service (scheme, host and port), so a host
// that hangs holds back only its own requests; only http and https are allowed,
// redirects are followed as the request allows and the usual proxy environment
// applies. Request headers are never logged: they may carry tokens.
//
// A client given a helper program runs send()'s requests in that program
// (harbex-http) instead: libcurl and the TLS, Kerberos, LDAP and SSH libraries
// it loads then never enter this process, and the helper ends once it has been
// idle for a while, so between a widget's refreshes none of it is in memory.
// When the helper can't be started, the requests run here after all.
class HttpClient {
public:
    using Result = Expected<HttpResponse, HttpError>;
    using Completion = std::function<void(Result)>;

    // As many as a web client opens to one host.
    static constexpr std::size_t defaultRequestsPerHost = 6;
    // The most worker threads one client (or its helper) keeps, all hosts together.
    static constexpr std::size_t maximumWorkers = 32;

    struct Helper {
        std::string program;
        double idleSeconds = 20; // how long it lives with no request in flight
    };

    // Runs send()'s requests in the bundle's harbex-http when there is one.
    static HttpClient& shared();

    explicit HttpClient(std::size_t requestsPerHost = defaultRequestsPerHost,
                        std::optional<Helper> helper = std::nullopt);
    // Abandons requests that have not started, aborts those in flight and drops
    // their completions.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Runs the request off the main thread and calls `completion` on the main queue.
    void send(HttpRequest request, Completion completion);
    // Runs the request on the calling thread: for background work and tools.
    Result sendSynchronously(const HttpRequest& request);

    // The helper's process while one runs, else 0.
    int helperProcessId() const { return helperProcess.load(); }

private:
    struct PendingRequest {
        HttpRequest request;
        Completion completion;
    };

    void queueLocked(PendingRequest request);
    void startWorkersLocked();
    void workerLoop();
    struct HelperSession; // one helper process and the requests sent to it
    void helperLoop();

    std::size_t requestsPerHost_;
    std::optional<Helper> helper_;
    std::mutex mutex;
    std::condition_variable wake;
    HttpRequestLanes<PendingRequest> pending;
    std::vector<std::thread> workers; // started as requests that may run find none idle
    std::size_t idleWorkers = 0;
    std::atomic<bool> stopping{false};

    std::deque<PendingRequest> helperPending; // not yet written to the helper
    std::thread helperThread;                 // runs while a helper does, and while it ends
    bool helperRunning = false;
    int helperWake = -1; // an eventfd that send() and the destructor signal
    std::atomic<int> helperProcess{0};
};

// The first HTTP exchange of `request` on the calling thread, as the client runs
// it; `cancelled`, when given, aborts it once it turns true.
HttpClient::Result performHttpRequest(const HttpRequest& request, const std::atomic<bool>* cancelled);

// The helper's side: reads requests from `input` and writes their results to
// `output`, running up to `requestsPerHost` at a time to any one service, until
// `input` ends. Returns the helper's exit status: 0, or 1 when the requests came garbled.
int serveHttpRequests(int input, int output, std::size_t requestsPerHost);

// Percent-encodes everything but the unreserved characters (A-Z a-z 0-9 - . _ ~),
// for one name or value of a query.
std::string urlEncode(std::string_view text);

// `url` with the encoded items added to its query: "https://x/y?a=1&b=two%20words".
std::string appendingQueryItems(std::string_view url, const std::vector<std::pair<std::string, std::string>>& items);

} // namespace harbex
