#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/Http/HttpClient.h"
#include "Usage/ProviderModel/ProviderCredential.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// Where the usage services are. Hosts are configuration: the tests point them at 127.0.0.1.
struct ProviderClientConfiguration {
    std::string claudeBaseURL = "https://api.anthropic.com";
    std::string codexBaseURL = "https://chatgpt.com";
    HttpClient* client = nullptr; // the shared client when null
    double timeoutSeconds = 30;
};

// Claude's and Codex's usage services. Each ask runs off the main thread and
// completes on the main queue. The token travels only in the request's
// Authorization header: never to a log, never into an error text, and never
// over plain HTTP except to this machine (the tests' server).
class ProviderClients {
public:
    struct Failure {
        enum class Kind { rateLimited, network, unauthorized, badResponse };
        Kind kind = Kind::badResponse;
        std::optional<double> retryAfter; // seconds, when rate limited and the service said
        std::string message;              // for network

        static Failure rateLimited(std::optional<double> retryAfter) { return {Kind::rateLimited, retryAfter, {}}; }
        static Failure network(std::string message) { return {Kind::network, std::nullopt, std::move(message)}; }
        static Failure unauthorized() { return {Kind::unauthorized, std::nullopt, {}}; }
        static Failure badResponse() { return {Kind::badResponse, std::nullopt, {}}; }

        // A short text for a state ("couldn't be asked (…)").
        std::string description() const;

        bool operator==(const Failure&) const = default;
    };

    using Result = Expected<ProviderSnapshot, Failure>;
    using Completion = std::function<void(Result)>;

    static constexpr const char* claudeUsagePath = "/api/oauth/usage";
    static constexpr const char* codexUsagePath = "/backend-api/wham/usage";

    using Configuration = ProviderClientConfiguration;

    static void claude(const ProviderCredential& credential, Date now, Completion completion,
                       const Configuration& configuration = {});
    static void codex(const ProviderCredential& credential, Date now, Completion completion,
                      const Configuration& configuration = {});

    // The answers as the clients judge them, for any HTTP outcome.
    static Result claudeResult(const HttpClient::Result& answer, const std::optional<std::string>& plan,
                               const std::string& account, Date now);
    static Result codexResult(const HttpClient::Result& answer, const std::string& account, Date now);

    // https anywhere; http only to 127.0.0.1, ::1 or localhost.
    static bool mayCarryToken(const std::string& url);
};

} // namespace harbex
