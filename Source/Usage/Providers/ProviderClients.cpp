/*
 * Asks a usage service what a login has used and turns whatever comes back into a snapshot or a
 * typed failure. An ask builds a request carrying the bearer token, passes it through one gate
 * that checks the address, and hands the answer to a judging function that does no network work
 * itself. Judging goes in two steps: the HTTP status first, then, for a 2xx answer, the mappers
 * that read the body. What the completion needs is captured by value, so no state is kept between
 * asks.
 */
#include "Usage/Providers/ProviderClients.h"

#include "Foundation/Http/HttpAddress.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/MainQueue.h"
#include "Usage/ProviderModel/ProviderMappers.h"

#include <cctype>
#include <cmath>
#include <cstdlib>

namespace harbex {

namespace {

// Retry-After in seconds; the HTTP-date form is rare enough to go without.
std::optional<double> retryAfter(const HttpResponse& response) {
    const auto header = response.header("Retry-After");
    // A missing, empty or unusable header leaves the wait unknown, which differs from a wait of 0:
    // "0" is kept, "-5" is dropped.
    if (!header || header->empty())
        return std::nullopt;
    const auto seconds = LenientNumber::real(*header, {.spaces = LenientNumber::Spaces::leading});
    if (!seconds || *seconds < 0)
        return std::nullopt;
    return seconds;
}

// The body of a successful answer, or the failure the status means.
Expected<std::string, ProviderClients::Failure> body(const HttpClient::Result& answer) {
    using Failure = ProviderClients::Failure;
    // Without an answer there is no status to judge, so the transport's own message becomes the
    // failure.
    if (!answer)
        return Failure::network(answer.error().message);
    const int status = answer->status;
    // The status alone counts here: a 204 passes too, and its empty body is left for the mapper to
    // judge.
    if (status >= 200 && status < 300)
        return answer->body;
    if (status == 401 || status == 403)
        return Failure::unauthorized();
    if (status == 429)
        return Failure::rateLimited(retryAfter(*answer));
    // Other statuses, such as 404, 503 or a redirect that wasn't followed, end up here and share
    // the network kind; the number survives only in the text.
    return Failure::network("The usage service answered with HTTP status " + std::to_string(status) + ".");
}

HttpRequest usageRequest(const std::string& url, const ProviderCredential& credential, double timeoutSeconds) {
    HttpRequest request;
    request.url = url;
    request.timeoutSeconds = timeoutSeconds;
    // This assignment sets the whole header list, so headers for one service have to be appended
    // after this function returns.
    request.headers = {{"Authorization", "Bearer " + credential.accessToken},
                       {"Accept", "application/json"},
                       {"User-Agent", "Harbex"}};
    // A redirect may lead on only where the token is as safe as it was.
    request.redirects = HttpRedirects::httpsOnly;
    return request;
}

void send(HttpRequest request, const ProviderClients::Configuration& configuration,
          std::function<void(HttpClient::Result)> completion) {
    // The check comes before a client is touched, so a refused address gets no connection and no
    // token. Both asks go through here; a new one should as well.
    if (!ProviderClients::mayCarryToken(request.url)) {
        // Answer on the main queue as a real ask would.
        MainQueue::shared().post([completion = std::move(completion)] {
            completion(HttpError{HttpError::Kind::invalidURL, "The usage service's address must use HTTPS."});
        });
        return;
    }
    HttpClient& client = configuration.client ? *configuration.client : HttpClient::shared();
    client.send(std::move(request), std::move(completion));
}

std::string trimmedBase(std::string base) {
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

std::string ProviderClients::Failure::description() const {
    switch (kind) {
    case Kind::rateLimited: return "rate limited";
    case Kind::network: return message;
    case Kind::unauthorized: return "the login was refused";
    case Kind::badResponse: return "the answer wasn't understood";
    }
    // Reached only if kind holds a value outside the enum; without it such a value would run off
    // the end of the function.
    return "the answer wasn't understood";
}

bool ProviderClients::mayCarryToken(const std::string& url) {
    // The host the request goes to, as the client reads it: a prefix of the
    // text would take "http://127.0.0.1:1@evil.example/" for this machine.
    const auto address = HttpAddress::parse(url);
    // An address that can't be parsed has no known host, so it is refused.
    if (!address)
        return false;
    return address->scheme == "https" || address->isLoopback();
}

ProviderClients::Result ProviderClients::claudeResult(const HttpClient::Result& answer,
                                                      const std::optional<std::string>& plan,
                                                      const std::string& account, Date now) {
    auto text = body(answer);
    if (!text)
        return text.error();
    // The windows decide whether the answer was understood. Credits and weekly shares are read
    // from the same text further down and aren't checked here, so the text must stay intact until
    // then.
    auto windows = ProviderMappers::claudeWindows(*text);
    if (!windows)
        return Failure::badResponse();
    ProviderSnapshot snapshot;
    snapshot.provider = AIProviderID::claude;
    snapshot.plan = plan;
    snapshot.windows = std::move(*windows);
    // This is the time the caller passed in, not the arrival: an answer that takes 20 seconds
    // still bears the moment the ask began.
    snapshot.fetchedAt = now;
    snapshot.account = account;
    snapshot.credits = ProviderMappers::claudeCredits(*text);
    snapshot.weeklyShares = ProviderMappers::claudeWeeklyShares(*text);
    return snapshot;
}

ProviderClients::Result ProviderClients::codexResult(const HttpClient::Result& answer, const std::string& account,
                                                     Date now) {
    auto text = body(answer);
    if (!text)
        return text.error();
    // Unlike the Claude side, the mapper fills in the whole snapshot, account and time included,
    // so nothing is added afterwards.
    auto snapshot = ProviderMappers::codexSnapshot(*text, account, now);
    if (!snapshot)
        return Failure::badResponse();
    return std::move(*snapshot);
}

void ProviderClients::claude(const ProviderCredential& credential, Date now, Completion completion,
                             const Configuration& configuration) {
    HttpRequest request = usageRequest(trimmedBase(configuration.claudeBaseURL) + claudeUsagePath, credential,
                                       configuration.timeoutSeconds);
    // The service only answers OAuth logins that say they are one.
    request.headers.emplace_back("anthropic-beta", "oauth-2025-04-20");
    // Only what the snapshot keeps goes along: never the token.
    send(std::move(request), configuration,
         [plan = credential.plan, account = credential.fingerprint(), now, completion = std::move(completion)](
             HttpClient::Result answer) { completion(claudeResult(answer, plan, account, now)); });
}

void ProviderClients::codex(const ProviderCredential& credential, Date now, Completion completion,
                            const Configuration& configuration) {
    HttpRequest request = usageRequest(trimmedBase(configuration.codexBaseURL) + codexUsagePath, credential,
                                       configuration.timeoutSeconds);
    // Without an account ID the header is left out rather than sent empty.
    if (credential.accountID)
        request.headers.emplace_back("ChatGPT-Account-Id", *credential.accountID);
    // The fingerprint is taken now because the completion runs later, when the caller's credential
    // may be gone.
    send(std::move(request), configuration,
         [account = credential.fingerprint(), now, completion = std::move(completion)](HttpClient::Result answer) {
             completion(codexResult(answer, account, now));
         });
}

} // namespace harbex
