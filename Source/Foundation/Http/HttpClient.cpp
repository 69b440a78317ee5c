#include "Foundation/Http/HttpClient.h"

#include "Foundation/MainQueue.h"
#include "Foundation/RuntimeLibrary.h"

#include <algorithm>
#include <cmath>
#include <curl/curl.h>
#include <memory>

namespace harbex {

namespace {

constexpr long maximumRedirects = 5;
constexpr const char* allowedProtocols = "http,https";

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

HttpError errorFor(const Curl& library, CURLcode code, const char* detailBuffer, const std::string& url) {
    const std::string address = describeURL(url);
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
                             "The request to " + address +
                                 " was redirected to an address that does not use http or https.");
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

size_t receiveBody(char* data, size_t size, size_t count, void* context) {
    static_cast<std::string*>(context)->append(data, size * count);
    return size * count;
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

HttpClient::Result perform(const HttpRequest& request, const std::atomic<bool>* cancelled) {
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
    for (const auto& [name, value] : request.headers) {
        // "Name;" is how curl sends a header whose value is empty.
        if (!headerList.append(value.empty() ? name + ";" : name + ": " + value))
            return makeHttpError(HttpError::Kind::other,
                                 "The request to " + describeURL(request.url) + " could not be prepared.");
    }
    // Waiting for "100 Continue" before a large body only adds a round trip.
    if (!hasHeader(request.headers, "Expect"))
        headerList.append("Expect:");

    HttpResponse response;
    char detail[CURL_ERROR_SIZE] = {};

    functions.easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    functions.easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    functions.easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowedProtocols);
    functions.easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols);
    functions.easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    functions.easy_setopt(curl, CURLOPT_MAXREDIRS, maximumRedirects);
    functions.easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding this libcurl can decode
    functions.easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    functions.easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.list);
    if (!hasHeader(request.headers, "User-Agent"))
        functions.easy_setopt(curl, CURLOPT_USERAGENT, "Harbex");
    if (request.timeoutSeconds > 0)
        functions.easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, std::lround(request.timeoutSeconds * 1000)));

    functions.easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    functions.easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    functions.easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    functions.easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    if (cancelled) {
        functions.easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        functions.easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
        functions.easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
    }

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

    const CURLcode code = functions.easy_perform(curl);
    // The handle outlives this call; it must not keep pointers into this frame.
    functions.easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    functions.easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK)
        return errorFor(functions, code, detail, request.url);

    long status = 0;
    functions.easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    response.status = static_cast<int>(status);
    return response;
}

} // namespace

std::optional<std::string> HttpResponse::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (equalsIgnoringCase(key, name))
            return value;
    }
    return std::nullopt;
}

HttpClient& HttpClient::shared() {
    static HttpClient* client = new HttpClient(); // never destroyed: requests may finish during exit
    return *client;
}

HttpClient::HttpClient(std::size_t workerCount) : workerCount_(std::max<std::size_t>(1, workerCount)) {}

HttpClient::~HttpClient() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
        pending.clear();
    }
    wake.notify_all();
    for (auto& worker : workers)
        worker.join();
}

void HttpClient::send(HttpRequest request, Completion completion) {
    {
        std::lock_guard lock(mutex);
        pending.push_back(PendingRequest{std::move(request), std::move(completion)});
        while (workers.size() < workerCount_)
            workers.emplace_back([this] { workerLoop(); });
    }
    wake.notify_one();
}

HttpClient::Result HttpClient::sendSynchronously(const HttpRequest& request) { return perform(request, nullptr); }

void HttpClient::workerLoop() {
    for (;;) {
        PendingRequest next;
        {
            std::unique_lock lock(mutex);
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            if (stopping)
                return;
            next = std::move(pending.front());
            pending.pop_front();
        }
        auto result = std::make_shared<Result>(perform(next.request, &stopping));
        if (stopping)
            return;
        MainQueue::shared().post([completion = std::move(next.completion), result] { completion(std::move(*result)); });
    }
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
