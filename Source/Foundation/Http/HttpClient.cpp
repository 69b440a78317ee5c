#include "Foundation/Http/HttpClient.h"

#include "Foundation/BundledProgram.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Http/HttpFrames.h"
#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Foundation/RuntimeLibrary.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <curl/curl.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace harbex {

namespace {

constexpr long maximumRedirects = 5;
constexpr const char* allowedProtocols = "http,https";
constexpr const char* secureProtocols = "https";

char asciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// The address as it may appear in a message or a log: a query can carry an API
// key and the authority can carry a password, so both are left out.
std::string describeURL(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    std::string text(url);
    const auto authorityStart = text.find("://");
    if (authorityStart == std::string::npos)
        return text;
    const auto hostStart = authorityStart + 3;
    const auto authorityEnd = std::min(text.find('/', hostStart), text.size());
    const auto at = text.rfind('@', authorityEnd);
    if (at != std::string::npos && at >= hostStart)
        text.erase(hostStart, at + 1 - hostStart);
    return text;
}

bool hasAllowedScheme(std::string_view url) {
    return startsWithIgnoringCase(url, "http://") || startsWithIgnoringCase(url, "https://");
}

// libcurl, opened by the first request instead of with the program: with the
// TLS, Kerberos, LDAP and SSH libraries it brings it is a third of the
// libraries the application would load at start-up, and the dynamic linker's
// work before the first frame grows with each of them.
struct Curl {
    CURLcode (*global_init)(long flags);
    CURL* (*easy_init)();
    void (*easy_cleanup)(CURL* handle);
    void (*easy_reset)(CURL* handle);
    CURLcode (*easy_setopt)(CURL* handle, CURLoption option, ...);
    CURLcode (*easy_perform)(CURL* handle);
    CURLcode (*easy_getinfo)(CURL* handle, CURLINFO info, ...);
    const char* (*easy_strerror)(CURLcode code);
    curl_slist* (*slist_append)(curl_slist* list, const char* line);
    void (*slist_free_all)(curl_slist* list);
};

// The library's soname; its interface has kept this number since 2006.
constexpr const char* curlLibrary = "libcurl.so.4";

// Loaded and set up once, by whichever thread asks first; null when the library is missing.
const Curl* loadedCurl() {
    static const Curl* loaded = []() -> const Curl* {
        RuntimeLibrary library(curlLibrary);
        static Curl functions;
        library.bind(functions.global_init, "curl_global_init");
        library.bind(functions.easy_init, "curl_easy_init");
        library.bind(functions.easy_cleanup, "curl_easy_cleanup");
        library.bind(functions.easy_reset, "curl_easy_reset");
        library.bind(functions.easy_setopt, "curl_easy_setopt");
        library.bind(functions.easy_perform, "curl_easy_perform");
        library.bind(functions.easy_getinfo, "curl_easy_getinfo");
        library.bind(functions.easy_strerror, "curl_easy_strerror");
        library.bind(functions.slist_append, "curl_slist_append");
        library.bind(functions.slist_free_all, "curl_slist_free_all");
        if (!library.complete() || functions.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK)
            return nullptr;
        return &functions;
    }();
    return loaded;
}

HttpError makeHttpError(HttpError::Kind kind, std::string message) { return HttpError{kind, std::move(message)}; }

// "8 MB", "1.5 MB", "900 KB": the limit as the error names it.
std::string sizeText(std::size_t bytes) {
    const auto oneDecimal = [](double value) {
        const long tenths = std::lround(value * 10);
        return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : "");
    };
    if (bytes >= 1'000'000)
        return oneDecimal(static_cast<double>(bytes) / 1e6) + " MB";
    if (bytes >= 1'000)
        return oneDecimal(static_cast<double>(bytes) / 1e3) + " KB";
    return std::to_string(bytes) + " bytes";
}

HttpError tooLargeError(const HttpRequest& request) {
    return makeHttpError(HttpError::Kind::other, "The answer from " + describeURL(request.url) + " is larger than " +
                                                     sizeText(request.maximumBodyBytes) + ", so it was not read.");
}

HttpError errorFor(const Curl& library, CURLcode code, const char* detailBuffer, const HttpRequest& request) {
    const std::string address = describeURL(request.url);
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
        return makeHttpError(HttpError::Kind::timedOut, "The request to " + address + " timed out.");
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: {
        HttpError error =
            makeHttpError(HttpError::Kind::cannotConnect, "Could not connect to the server at " + address + ".");
        error.hostNotFound = true;
        return error;
    }
    case CURLE_COULDNT_CONNECT:
        return makeHttpError(HttpError::Kind::cannotConnect, "Could not connect to the server at " + address + ".");
    case CURLE_URL_MALFORMAT:
        return makeHttpError(HttpError::Kind::invalidURL, "The address " + address + " is not a valid URL.");
    case CURLE_UNSUPPORTED_PROTOCOL: // the first address was checked, so a redirect led here
        return makeHttpError(HttpError::Kind::invalidURL,
                             "The request to " + address + " was redirected to an address that does not use " +
                                 (request.redirects == HttpRedirects::httpsOnly ? "https." : "http or https."));
    case CURLE_FILESIZE_EXCEEDED: return tooLargeError(request);
    case CURLE_TOO_MANY_REDIRECTS:
        return makeHttpError(HttpError::Kind::other, "The request to " + address + " was redirected too many times.");
    case CURLE_ABORTED_BY_CALLBACK:
        return makeHttpError(HttpError::Kind::other, "The request to " + address + " was cancelled.");
    default: break;
    }
    std::string detail(trimmed(detailBuffer && *detailBuffer ? std::string_view(detailBuffer)
                                                             : std::string_view(library.easy_strerror(code))));
    if (!detail.empty() && detail.back() != '.')
        detail += '.';
    return makeHttpError(HttpError::Kind::other, "The request to " + address + " failed: " + detail);
}

// One easy handle per thread, reset between requests: it keeps its connection
// and DNS caches, so repeated requests to one host reuse the connection.
CURL* threadHandle(const Curl& library) {
    struct EasyHandle {
        const Curl* library = nullptr;
        CURL* handle = nullptr;
        ~EasyHandle() {
            if (handle)
                library->easy_cleanup(handle);
        }
    };
    thread_local EasyHandle easy;
    if (!easy.handle) {
        easy.library = &library;
        easy.handle = library.easy_init();
    } else {
        library.easy_reset(easy.handle);
    }
    return easy.handle;
}

struct HeaderList {
    const Curl& library;
    curl_slist* list = nullptr;
    explicit HeaderList(const Curl& library) : library(library) {}
    ~HeaderList() { library.slist_free_all(list); }
    bool append(const std::string& line) {
        curl_slist* grown = library.slist_append(list, line.c_str());
        if (!grown)
            return false;
        list = grown;
        return true;
    }
};

// The body as libcurl hands it over, already decoded: a small compressed
// answer can grow without bound, so the limit counts what it becomes.
struct BodySink {
    std::string& body;
    std::size_t limit;
    bool exceeded = false;
};

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    auto& sink = *static_cast<BodySink*>(context);
    const std::size_t length = size * count;
    if (length > sink.limit - std::min(sink.limit, sink.body.size())) {
        sink.exceeded = true;
        return 0; // ends the transfer
    }
    sink.body.append(data, length);
    return length;
}

size_t receiveHeader(char* data, size_t size, size_t count, void* context) {
    auto& headers = *static_cast<HttpHeaders*>(context);
    const std::string_view line(data, size * count);
    // A status line starts the headers of the next response (after a redirect or a 100 Continue).
    if (line.starts_with("HTTP/")) {
        headers.clear();
        return size * count;
    }
    const auto colon = line.find(':');
    if (colon == std::string_view::npos)
        return size * count;
    headers.emplace_back(std::string(trimmed(line.substr(0, colon))), std::string(trimmed(line.substr(colon + 1))));
    return size * count;
}

int checkCancelled(void* context, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    const auto* cancelled = static_cast<const std::atomic<bool>*>(context);
    return cancelled && cancelled->load() ? 1 : 0;
}

bool hasHeader(const HttpHeaders& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return equalsIgnoringCase(header.first, name); });
}

// Both ends of a pipe, closed on both sides of exec in the child we start.
struct Pipe {
    int read = -1;
    int write = -1;
    Pipe() = default;
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    bool open() {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        read = ends[0];
        write = ends[1];
        return true;
    }
    void closeRead() { closeEnd(read); }
    void closeWrite() { closeEnd(write); }

private:
    static void closeEnd(int& fd) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

void signalHelper(int eventDescriptor) {
    if (eventDescriptor < 0)
        return;
    const std::uint64_t one = 1;
    [[maybe_unused]] auto ignored = ::write(eventDescriptor, &one, sizeof one);
}

// SIGPIPE blocked on this thread while it lives: a write to a pipe whose reader
// ended fails with EPIPE instead of ending the process. A raised one is taken back.
class BlockedBrokenPipe {
public:
    BlockedBrokenPipe() {
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    }
    ~BlockedBrokenPipe() {
        const timespec noWait{};
        while (sigtimedwait(&pipeOnly, nullptr, &noWait) > 0) {
        }
        pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    }
    BlockedBrokenPipe(const BlockedBrokenPipe&) = delete;
    BlockedBrokenPipe& operator=(const BlockedBrokenPipe&) = delete;

private:
    sigset_t pipeOnly;
    sigset_t previous;
};

// The request's headers and an empty "Expect:"; false when one could not be added.
bool appendRequestHeaders(HeaderList& headerList, const HttpHeaders& headers) {
    for (const auto& [name, value] : headers) {
        // "Name;" is how curl sends a header whose value is empty.
        if (!headerList.append(value.empty() ? name + ";" : name + ": " + value))
            return false;
    }
    // Waiting for "100 Continue" before a large body only adds a round trip.
    if (!hasHeader(headers, "Expect"))
        headerList.append("Expect:");
    return true;
}

// Where the request goes, where it may be redirected, what it sends along and how long it may take.
void setAddressOptions(const Curl& functions, CURL* curl, const HttpRequest& request, curl_slist* headers,
                       char* detail) {
    functions.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    functions.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    functions.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowedProtocols);
    functions.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR,
                          request.redirects == HttpRedirects::httpsOnly ? secureProtocols : allowedProtocols);
    functions.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, request.redirects == HttpRedirects::none ? 0L : 1L);
    functions.easy_setopt(curl, CURLOPT_MAXREDIRS, maximumRedirects);
    functions.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding this libcurl can decode
    functions.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    functions.easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    if (!hasHeader(request.headers, "User-Agent"))
        functions.easy_setopt(curl, CURLOPT_USERAGENT, "Harbex");
    if (request.timeoutSeconds > 0)
        functions.easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, std::lround(request.timeoutSeconds * 1000)));
}

// Where the answer's body and headers go, and the check that aborts a cancelled transfer.
void setReceivingOptions(const Curl& functions, CURL* curl, const HttpRequest& request, BodySink& sink,
                         HttpHeaders& headers, const std::atomic<bool>* cancelled) {
    functions.easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    functions.easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    // A declared length over the limit is refused before any of the body is read.
    if (request.method != "HEAD")
        functions.easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE,
                              static_cast<curl_off_t>(std::min<std::size_t>(request.maximumBodyBytes, INT64_MAX)));
    functions.easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    functions.easy_setopt(curl, CURLOPT_HEADERDATA, &headers);
    if (cancelled) {
        functions.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        functions.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
        functions.easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
    }
}

// The method, and the body of the methods that carry one.
void setMethodOptions(const Curl& functions, CURL* curl, const HttpRequest& request) {
    const std::string& method = request.method;
    if (method == "HEAD") {
        functions.easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !request.body.empty()) {
        // Methods that carry a body send "Content-Length: 0" when it is empty.
        if (method == "POST" || method == "PUT" || method == "PATCH" || !request.body.empty()) {
            functions.easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            functions.easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        if (method != "POST")
            functions.easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }
}

} // namespace

HttpClient::Result performHttpRequest(const HttpRequest& request, const std::atomic<bool>* cancelled) {
    if (!hasAllowedScheme(request.url))
        return makeHttpError(HttpError::Kind::invalidURL,
                             "The address \"" + describeURL(request.url) + "\" is not an http or https URL.");

    const Curl* library = loadedCurl();
    if (!library)
        return makeHttpError(HttpError::Kind::other, "The request to " + describeURL(request.url) +
                                                         " could not be made: the HTTP library " + curlLibrary +
                                                         " could not be loaded.");
    const Curl& functions = *library;
    CURL* curl = threadHandle(functions);
    if (!curl)
        return makeHttpError(HttpError::Kind::other,
                             "The request to " + describeURL(request.url) + " could not be prepared.");

    HeaderList headerList(functions);
    if (!appendRequestHeaders(headerList, request.headers))
        return makeHttpError(HttpError::Kind::other,
                             "The request to " + describeURL(request.url) + " could not be prepared.");

    HttpResponse response;
    BodySink sink{response.body, request.maximumBodyBytes};
    char detail[CURL_ERROR_SIZE] = {};
    setAddressOptions(functions, curl, request, headerList.list, detail);
    setReceivingOptions(functions, curl, request, sink, response.headers, cancelled);
    setMethodOptions(functions, curl, request);

    const CURLcode code = functions.easy_perform(curl);
    // The handle outlives this call; it must not keep pointers into this frame.
    functions.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    functions.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (sink.exceeded)
        return tooLargeError(request);
    if (code != CURLE_OK)
        return errorFor(functions, code, detail, request);

    long status = 0;
    functions.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

HttpClient& HttpClient::shared() {
    // Never destroyed: requests may finish during exit.
    static HttpClient* client = [] {
        std::optional<Helper> helper;
        if (auto program = bundledProgram("harbex-http"))
            helper = Helper{.program = std::move(*program)};
        return new HttpClient(defaultRequestsPerHost, std::move(helper));
    }();
    return *client;
}

HttpClient::HttpClient(std::size_t requestsPerHost, std::optional<Helper> helper)
    : requestsPerHost_(std::max<std::size_t>(1, requestsPerHost)), helper_(std::move(helper)),
      pending(requestsPerHost_) {
    if (helper_)
        helperWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        pending.clear();
        helperPending.clear();
    }
    wake.notify_all();
    signalHelper(helperWake);
    for (auto& worker : workers)
        worker.join();
    if (helperThread.joinable())
        helperThread.join();
    if (helperWake >= 0)
        ::close(helperWake);
}

void HttpClient::queueLocked(PendingRequest request) {
    auto lane = HttpRequestLanes<PendingRequest>::laneOf(request.request.url);
    pending.push(std::move(lane), std::move(request));
}

// A worker for each request that may start and finds none idle: threads come
// as requests to more services run at once, and stay for the next ones.
void HttpClient::startWorkersLocked() {
    const std::size_t wanted = pending.runnable();
    std::size_t idle = idleWorkers;
    while (idle < wanted && workers.size() < maximumWorkers) {
        workers.emplace_back([this] { workerLoop(); });
        ++idle;
        ++idleWorkers; // counted as idle until it takes its first request
    }
}

void HttpClient::send(HttpRequest request, Completion completion) {
    {
        std::lock_guard lock(mutex);
        if (helper_ && helperWake >= 0) {
            helperPending.push_back(PendingRequest{std::move(request), std::move(completion)});
            if (!helperRunning) {
                // A thread that let its helper go has nothing left to do but return.
                if (helperThread.joinable())
                    helperThread.join();
                helperRunning = true;
                helperThread = std::thread([this] { helperLoop(); });
            }
        } else {
            queueLocked(PendingRequest{std::move(request), std::move(completion)});
            startWorkersLocked();
        }
    }
    wake.notify_all();
    signalHelper(helperWake);
}

HttpClient::Result HttpClient::sendSynchronously(const HttpRequest& request) {
    return performHttpRequest(request, nullptr);
}

void HttpClient::workerLoop() {
    std::unique_lock lock(mutex);
    for (;;) {
        std::optional<std::pair<std::string, PendingRequest>> next;
        wake.wait(lock, [&] { return stopping || (next = pending.take()); });
        if (stopping)
            return;
        --idleWorkers;
        lock.unlock();
        auto result = std::make_shared<Result>(performHttpRequest(next->second.request, &stopping));
        if (!stopping) {
            MainQueue::shared().post(
                [completion = std::move(next->second.completion), result] { completion(std::move(*result)); });
        }
        lock.lock();
        ++idleWorkers;
        pending.finished(next->first);
        if (stopping)
            return;
        // Its service has room again: a request waiting for it may start.
        wake.notify_all();
    }
}

// One helper process and the requests sent to it, on the helper thread.
struct HttpClient::HelperSession {
    struct InFlight {
        std::string url;
        Completion completion;
    };

    explicit HelperSession(HttpClient& client) : client(client) {}

    Expected<RunningProcess> start();
    void exchange();
    void sendWaitingRequests();
    void readAnswers();
    void letGo(RunningProcess& child);
    void failRequestsInFlight(const Log& log);

    HttpClient& client;
    Pipe toHelper, fromHelper;
    std::map<std::uint64_t, InFlight> inFlight;
    std::uint64_t lastId = 0;
    httpframes::FrameReader answers;
    bool helperEnded = false;
    std::chrono::steady_clock::time_point idleSince;
    std::chrono::steady_clock::duration idleTime{};
};

Expected<RunningProcess> HttpClient::HelperSession::start() {
    if (!toHelper.open() || !fromHelper.open())
        return makeError("Could not make a pipe: " + std::string(std::strerror(errno)) + ".");
    return Process::spawnDetached(client.helper_->program, {std::to_string(client.requestsPerHost_)}, std::nullopt, {},
                                  DetachedOutput{.standardOutput = fromHelper.write,
                                                 .standardError = STDERR_FILENO,
                                                 .standardInput = toHelper.read},
                                  DetachedLifetime::endsWithUs);
}

// Sends the helper what waits and hands its answers on, until the client stops,
// the helper ends or nothing has been in flight for the helper's idle time.
void HttpClient::HelperSession::exchange() {
    while (!client.stopping && !helperEnded) {
        sendWaitingRequests();
        if (helperEnded)
            break;

        int timeout = -1;
        if (inFlight.empty()) {
            const auto left = idleSince + idleTime - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero()) {
                std::lock_guard lock(client.mutex);
                if (client.helperPending.empty())
                    break; // idle long enough
                continue;
            }
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        pollfd watched[2] = {{client.helperWake, POLLIN, 0}, {fromHelper.read, POLLIN, 0}};
        if (::poll(watched, 2, timeout) < 0 && errno != EINTR) {
            helperEnded = true;
            break;
        }
        if (watched[0].revents & POLLIN) {
            std::uint64_t count = 0;
            [[maybe_unused]] auto ignored = ::read(client.helperWake, &count, sizeof count);
        }
        if (watched[1].revents & (POLLIN | POLLHUP | POLLERR))
            readAnswers();
    }
}

void HttpClient::HelperSession::sendWaitingRequests() {
    std::deque<PendingRequest> batch;
    {
        std::lock_guard lock(client.mutex);
        batch.swap(client.helperPending);
    }
    for (auto& next : batch) {
        const std::uint64_t id = ++lastId;
        // Once the helper is gone the rest fail with what it had: a helper
        // that keeps ending must not be started again and again for them.
        helperEnded =
            helperEnded || FileSystem::writeAll(toHelper.write, httpframes::encodeRequest(id, next.request)) != 0;
        inFlight.emplace(id, InFlight{next.request.url, std::move(next.completion)});
    }
}

// Reads what the helper wrote and posts the completion of each request it answered.
void HttpClient::HelperSession::readAnswers() {
    char buffer[64 * 1024];
    const ssize_t got = ::read(fromHelper.read, buffer, sizeof buffer);
    if (got <= 0 && !(got < 0 && errno == EINTR)) {
        helperEnded = true;
        return;
    }
    if (got > 0)
        answers.append(buffer, static_cast<std::size_t>(got));
    while (auto frame = answers.next()) {
        auto answer = httpframes::decodeResult(*frame);
        const auto found = answer ? inFlight.find(answer->first) : inFlight.end();
        if (found == inFlight.end()) {
            helperEnded = true; // garbled, or an answer to nothing we asked
            break;
        }
        auto result = std::make_shared<Result>(std::move(answer->second));
        MainQueue::shared().post(
            [completion = std::move(found->second.completion), result] { completion(std::move(*result)); });
        inFlight.erase(found);
    }
    if (answers.broken())
        helperEnded = true;
    if (inFlight.empty())
        idleSince = std::chrono::steady_clock::now();
}

void HttpClient::HelperSession::letGo(RunningProcess& child) {
    toHelper.closeWrite(); // the helper ends at the end of its input
    fromHelper.closeRead();
    if (client.stopping || helperEnded)
        child.kill();
    if (!child.waitFor(2)) {
        child.kill();
        child.wait();
    }
    client.helperProcess = 0;
}

void HttpClient::HelperSession::failRequestsInFlight(const Log& log) {
    for (auto& [id, request] : inFlight) {
        auto result = std::make_shared<Result>(
            HttpError{HttpError::Kind::other, "The request to " + describeURL(request.url) +
                                                  " failed: the HTTP helper ended before it answered."});
        MainQueue::shared().post(
            [completion = std::move(request.completion), result] { completion(std::move(*result)); });
    }
    if (helperEnded)
        log.error("The HTTP helper ended unexpectedly.");
}

// One helper process at a time: started when requests wait, sent them as they
// come, and let go (its input closed, so it ends) once nothing has been in
// flight for the helper's idle time. The helper is started from this thread and
// tied to it, so it ends when the thread does, however this process ends.
void HttpClient::helperLoop() {
    const Log log = Log::make("HTTP");
    BlockedBrokenPipe brokenPipes; // a helper that ended must not end us
    for (;;) {
        HelperSession session(*this);
        Expected<RunningProcess> child = session.start();
        if (!child) {
            log.error("The HTTP helper could not be started, so requests run in the application: " +
                      child.error().message);
            std::lock_guard lock(mutex);
            helper_.reset(); // from now on send() keeps them here
            for (auto& request : helperPending)
                queueLocked(std::move(request));
            helperPending.clear();
            if (!pending.empty() && !stopping)
                startWorkersLocked();
            wake.notify_all();
            helperRunning = false;
            return;
        }
        session.toHelper.closeRead();
        session.fromHelper.closeWrite();
        helperProcess = child->pid();
        session.idleSince = std::chrono::steady_clock::now();
        session.idleTime = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(std::max(0.0, helper_->idleSeconds)));

        session.exchange();
        session.letGo(*child);
        if (stopping)
            return;
        session.failRequestsInFlight(log);

        std::lock_guard lock(mutex);
        if (helperPending.empty() || stopping) {
            helperRunning = false;
            return;
        }
        // More came while it ended: a new helper takes them.
    }
}

int serveHttpRequests(int input, int output, std::size_t requestsPerHost) {
    // Our reader may go away while we answer; its pipe then fails, quietly.
    ::signal(SIGPIPE, SIG_IGN);
    using Queued = std::pair<std::uint64_t, HttpRequest>;
    std::mutex lock;
    std::condition_variable arrived;
    HttpRequestLanes<Queued> queued(requestsPerHost);
    bool inputEnded = false;
    std::size_t idle = 0; // workers waiting for a request, or started and not yet at one
    std::mutex writing;
    std::vector<std::thread> workers;
    const auto work = [&] {
        std::unique_lock guard(lock);
        for (;;) {
            std::optional<std::pair<std::string, Queued>> next;
            arrived.wait(guard, [&] { return (next = queued.take()) || (inputEnded && queued.empty()); });
            if (!next)
                return;
            --idle;
            guard.unlock();
            const auto& [id, request] = next->second;
            const std::string answer = httpframes::encodeResult(id, performHttpRequest(request, nullptr));
            {
                std::lock_guard writeGuard(writing);
                FileSystem::writeAll(output, answer);
            }
            guard.lock();
            ++idle;
            queued.finished(next->first);
            // Its service has room again: a request waiting for it may start.
            arrived.notify_all();
        }
    };

    httpframes::FrameReader requests;
    bool garbled = false;
    char buffer[64 * 1024];
    while (!garbled) {
        const ssize_t got = ::read(input, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        requests.append(buffer, static_cast<std::size_t>(got));
        while (auto frame = requests.next()) {
            auto request = httpframes::decodeRequest(*frame);
            if (!request) {
                garbled = true;
                break;
            }
            std::lock_guard guard(lock);
            auto lane = HttpRequestLanes<Queued>::laneOf(request->second.url);
            queued.push(std::move(lane), std::move(*request));
            for (const std::size_t wanted = queued.runnable();
                 idle < wanted && workers.size() < HttpClient::maximumWorkers; ++idle)
                workers.emplace_back(work);
            arrived.notify_all();
        }
        garbled = garbled || requests.broken();
    }
    {
        std::lock_guard guard(lock);
        inputEnded = true;
        if (garbled)
            queued.clear();
    }
    arrived.notify_all();
    for (auto& worker : workers)
        worker.join();
    return garbled ? 1 : 0;
}

std::string urlEncode(std::string_view text) {
    static constexpr char hexDigits[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                                (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                                byte == '~';
        if (unreserved) {
            encoded += c;
            continue;
        }
        encoded += '%';
        encoded += hexDigits[byte >> 4];
        encoded += hexDigits[byte & 0x0F];
    }
    return encoded;
}

std::string appendingQueryItems(std::string_view url, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string result(url);
    if (items.empty())
        return result;
    const bool hasQuery = result.find('?') != std::string::npos;
    if (!hasQuery)
        result += '?';
    else if (result.back() != '?' && result.back() != '&')
        result += '&';
    for (std::size_t index = 0; index < items.size(); ++index) {
        if (index > 0)
            result += '&';
        result += urlEncode(items[index].first);
        result += '=';
        result += urlEncode(items[index].second);
    }
    return result;
}

} // namespace harbex
