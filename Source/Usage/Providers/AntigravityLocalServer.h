#pragma once

#include "Foundation/Date.h"
#include "Foundation/Http/HttpClient.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// Asks Antigravity's running language server, on this machine only, for the
// quota summary and the user's plan.
class AntigravityLocalServer {
public:
    // Where the running server listens and the token it wants with every call.
    struct Endpoint {
        std::string baseURL; // "http://127.0.0.1:<port>"
        std::string csrfToken;
    };

    static constexpr const char* servicePath = "/exa.language_server_pb.LanguageServerService/";
    static constexpr const char* quotaMethod = "RetrieveUserQuotaSummary";
    static constexpr const char* statusMethod = "GetUserStatus";
    static constexpr double timeoutSeconds = 5; // a local server answers at once or not at all

    using Completion = std::function<void(std::optional<ProviderSnapshot>)>;

    // Completes on the main queue: no quota (no answer, or none in it) gives
    // nothing; the plan comes along when the status answer arrived.
    static void ask(const Endpoint& endpoint, Date now, Completion completion, HttpClient* client = nullptr);

    // Only loopback addresses: the token is the server's, and nothing else should see it.
    static bool isLocal(const std::string& baseURL);
};

} // namespace harbex
