#include "Foundation/Http/HttpClient.h"

#include "Foundation/MainQueue.h"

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

HttpError makeHttpError(HttpError::Kind kind, std::string message) { return HttpError{kind, std::move(message)}; }

HttpError errorFor(CURLcode code, const char* detailBuffer, const std::string& url) {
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
                                                             : std::string_view(curl_easy_strerror(code))));
    if (!detail.empty() && detail.back() != '.')
        detail += '.';
    return makeHttpError(HttpError::Kind::other, "The request to " + address + " failed: " + detail);
}

void initializeCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// One easy handle per thread, reset between requests: it keeps its connection
// and DNS caches, so repeated requests to one host reuse the connection.
CURL* threadHandle() {
    struct EasyHandle {
        CURL* handle = nullptr;
        ~EasyHandle() {
            if (handle)
                curl_easy_cleanup(handle);
        }
    };
    thread_local EasyHandle easy;
    if (!easy.handle) {
        initializeCurlOnce();
        easy.handle = curl_easy_init();
    } else {
        curl_easy_reset(easy.handle);
    }
    return easy.handle;
}

struct HeaderList {
    curl_slist* list = nullptr;
    ~HeaderList() { curl_slist_free_all(list); }
    bool append(const std::string& line) {
        curl_slist* grown = curl_slist_append(list, line.c_str());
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

    CURL* curl = threadHandle();
    if (!curl)
        return makeHttpError(HttpError::Kind::other,
                             "The request to " + describeURL(request.url) + " could not be prepared.");

    HeaderList headerList;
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

    curl_easy_setopt(curl, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, allowedProtocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, allowedProtocols);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, maximumRedirects);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, ""); // every encoding this libcurl can decode
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headerList.list);
    if (!hasHeader(request.headers, "User-Agent"))
        curl_easy_setopt(curl, CURLOPT_USERAGENT, "Harbex");
    if (request.timeoutSeconds > 0)
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, std::max(1L, std::lround(request.timeoutSeconds * 1000)));

    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, receiveBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, receiveHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &response.headers);
    if (cancelled) {
        curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, checkCancelled);
        curl_easy_setopt(curl, CURLOPT_XFERINFODATA, cancelled);
    }

    const std::string& method = request.method;
    if (method == "HEAD") {
        curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !request.body.empty()) {
        // Methods that carry a body send "Content-Length: 0" when it is empty.
        if (method == "POST" || method == "PUT" || method == "PATCH" || !request.body.empty()) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body.data());
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        if (method != "POST")
            curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    }

    const CURLcode code = curl_easy_perform(curl);
    // The handle outlives this call; it must not keep pointers into this frame.
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, nullptr);
    if (code != CURLE_OK)
        return errorFor(code, detail, request.url);

    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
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

HttpClient::HttpClient(std::size_t workerCount) : workerCount_(std::max<std::size_t>(1, workerCount)) {
    initializeCurlOnce();
}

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
