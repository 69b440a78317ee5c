#pragma once

#include "Foundation/Date.h"
#include "Foundation/UserDefaults.h"
#include "Usage/Providers/AIProviderHub.h"
#include "Usage/Providers/AntigravityLocalServer.h"
#include "Usage/Providers/AntigravityProcess.h"
#include "Usage/Providers/ProviderClients.h"
#include "Usage/Providers/ProviderCredentials.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace harbex {

// Asks each provider on the hub's schedule: reads the provider's login (the
// Keychain only with the user's consent, its prompt only when asked), asks the
// usage service, and hands the outcome to `AIProviderHub::apply`. One ask per
// provider at a time; between asks a back-off that grows after failures and
// follows a rate limit's Retry-After. Main thread. Logins stay in memory for
// the one ask; no text here ever holds a token.
class AIProviderRefresher {
public:
    struct Configuration {
        ProviderClientConfiguration clients;
        ProviderCredentials::KeychainReader keychain = ProviderCredentials::userKeychain();
        // Where Antigravity's language server listens, when it runs.
        std::function<std::optional<AntigravityLocalServer::Endpoint>()> antigravity = AntigravityProcess::find;
    };

    static constexpr double interval = 300;       // seconds between asks of a provider that answered
    static constexpr double failureBackoff = 600; // seconds after a failed ask
    static constexpr double absentBackoff = 1800; // seconds after finding no login at all

    // "aiUsageKeychainAccess.claude": the consent to read that provider's Keychain item.
    static std::string keychainAccessKey(AIProviderID provider);

    AIProviderRefresher(AIProviderHub& hub, std::shared_ptr<UserDefaults> defaults, Configuration configuration);
    ~AIProviderRefresher();
    AIProviderRefresher(const AIProviderRefresher&) = delete;
    AIProviderRefresher& operator=(const AIProviderRefresher&) = delete;

    // Returns at once. Nothing while an ask is in flight or, unless forced,
    // before the provider's back-off has passed.
    void refresh(AIProviderID provider, bool force, bool prompt);
    void refreshAll(bool force);
    // Forgets the cached snapshot and the back-off, then asks again with the consent as prompt.
    void repair(AIProviderID provider);

    bool isInFlight(AIProviderID provider) const { return inFlight.count(provider) > 0; }
    std::optional<Date> nextAsk(AIProviderID provider) const;

private:
    void askClaudeOrCodex(AIProviderID provider, bool prompt);
    void askAntigravity();
    void finish(AIProviderID provider, AIProviderHub::Result result, double backoff);

    AIProviderHub& hub;
    std::shared_ptr<UserDefaults> defaults;
    Configuration configuration;
    std::set<AIProviderID> inFlight;
    std::map<AIProviderID, Date> nextAllowed;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
