/*
 * Asks a language server on this machine for its quota and then for the user's plan, in two POST
 * requests sent one after the other. The quota answer decides the outcome: without windows in it
 * the completion gets nothing and the second request is not sent. The status answer only adds the
 * plan, so its failure still leaves a usable snapshot. An address that isn't loopback is turned
 * away before a request carries the token.
 */
#include "Usage/Providers/AntigravityLocalServer.h"

#include "Foundation/Http/HttpAddress.h"
#include "Foundation/MainQueue.h"
#include "Usage/ProviderModel/ProviderMappers.h"

#include <memory>

namespace harbex {

namespace {

HttpRequest call(const AntigravityLocalServer::Endpoint& endpoint, const char* method) {
    std::string base = endpoint.baseURL;
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    HttpRequest request;
    request.method = "POST";
    request.url = base + AntigravityLocalServer::servicePath + method;
    request.body = "{}";
    request.timeoutSeconds = AntigravityLocalServer::timeoutSeconds;
    request.headers = {{"Content-Type", "application/json"},
                       {"Connect-Protocol-Version", "1"},
                       {"X-Codeium-Csrf-Token", endpoint.csrfToken}};
    // The token goes with every hop of a redirect: a server on this machine has
    // no reason to send it anywhere else.
    request.redirects = HttpRedirects::none;
    return request;
}

std::optional<std::string> answerBody(const HttpClient::Result& answer) {
    if (!answer || answer->status < 200 || answer->status >= 300)
        return std::nullopt;
    return answer->body;
}

} // namespace

bool AntigravityLocalServer::isLocal(const std::string& baseURL) {
    // The host the request goes to, not a prefix of the text, which would take
    // "http://127.0.0.1:1@evil.example/" for this machine.
    const auto address = HttpAddress::parse(baseURL);
    return address && address->isLoopback();
}

void AntigravityLocalServer::ask(const Endpoint& endpoint, Date now, Completion completion, HttpClient* client) {
    if (!isLocal(endpoint.baseURL)) {
        // Posted instead of called directly, so that the completion doesn't run while the caller
        // is still inside ask.
        MainQueue::shared().post([completion = std::move(completion)] { completion(std::nullopt); });
        return;
    }
    HttpClient& http = client ? *client : HttpClient::shared();
    // Built now because `endpoint` is only a reference and may be gone when the quota answer
    // arrives. `http` is captured by reference, so a client handed in must outlive both requests.
    auto statusRequest = call(endpoint, statusMethod);
    http.send(call(endpoint, quotaMethod), [&http, statusRequest = std::move(statusRequest), now,
                                            completion =
                                                std::move(completion)](HttpClient::Result quotaAnswer) mutable {
        const auto quotaBody = answerBody(quotaAnswer);
        auto windows = quotaBody ? ProviderMappers::antigravityQuota(*quotaBody, now) : std::nullopt;
        if (!windows) {
            completion(std::nullopt);
            return;
        }
        // Shared so that the second callback, whose own captures are const, can still fill in the
        // plan and move the snapshot out.
        auto snapshot = std::make_shared<ProviderSnapshot>();
        snapshot->provider = AIProviderID::antigravity;
        snapshot->windows = std::move(*windows);
        snapshot->fetchedAt = now;
        http.send(std::move(statusRequest), [snapshot, completion = std::move(completion)](HttpClient::Result answer) {
            if (const auto statusBody = answerBody(answer))
                snapshot->plan = ProviderMappers::antigravityPlan(*statusBody);
            completion(std::move(*snapshot));
        });
    });
}

} // namespace harbex
