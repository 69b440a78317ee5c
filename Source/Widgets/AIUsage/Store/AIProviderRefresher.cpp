/*
 * Turns a provider's login, or Antigravity's local server, into a usage snapshot and hands the
 * outcome to the hub. refresh() gates each ask through the in-flight set and the next allowed
 * times, then branches to askClaudeOrCodex() or askAntigravity(). Their paths end in finish(),
 * which frees the provider, sets its next allowed time and applies the result. Answers may arrive
 * after refresh() has returned, so the completions share a flag that tells them whether this
 * object still exists.
 */
#include "Widgets/AIUsage/Store/AIProviderRefresher.h"

#include "Foundation/MainQueue.h"

#include <algorithm>

namespace harbex {

namespace {

using Outcome = ProviderCredentials::Outcome;

Date now() { return MainQueue::shared().now(); }

} // namespace

std::string AIProviderRefresher::keychainAccessKey(AIProviderID provider) {
    return "aiUsageKeychainAccess." + rawValue(provider);
}

AIProviderRefresher::AIProviderRefresher(AIProviderHub& hub, std::shared_ptr<UserDefaults> defaults,
                                         Configuration configuration)
    : hub(hub), defaults(std::move(defaults)), configuration(std::move(configuration)) {}

// Pending completions hold the same flag, so clearing it makes them return before they touch the
// destroyed object.
AIProviderRefresher::~AIProviderRefresher() { *alive = false; }

// Empty until finish() has run for the provider, and again after repair(); refresh() then has
// nothing to wait for.
std::optional<Date> AIProviderRefresher::nextAsk(AIProviderID provider) const {
    const auto found = nextAllowed.find(provider);
    return found == nextAllowed.end() ? std::nullopt : std::optional<Date>(found->second);
}

// Passes no prompt, so even a forced refresh of all providers doesn't request the Keychain prompt.
void AIProviderRefresher::refreshAll(bool force) {
    for (AIProviderID provider : allAIProviders)
        refresh(provider, force, false);
}

// The empty result goes to the hub first, so the old snapshot is not kept while the new ask runs.
void AIProviderRefresher::repair(AIProviderID provider) {
    AIProviderHub::Result forget{std::nullopt, AIProviderState::notSignedIn(), std::nullopt};
    hub.apply(forget, provider, now());
    nextAllowed.erase(provider);
    refresh(provider, true, defaults->boolValue(keychainAccessKey(provider)));
}

void AIProviderRefresher::refresh(AIProviderID provider, bool force, bool prompt) {
    assertMainThread();
    if (isInFlight(provider))
        return;
    // After an answer at 12:00:00 the 300 second interval holds unforced asks back until 12:05:00;
    // at exactly that time the comparison is false and the ask goes out.
    if (!force) {
        if (const auto next = nextAsk(provider); next && now() < *next)
            return;
    }
    // Marked before asking, because finish() can run inside the call, for example when no login is
    // found. Marking afterwards would leave the provider in flight for good.
    inFlight.insert(provider);
    if (provider == AIProviderID::antigravity)
        askAntigravity();
    else
        askClaudeOrCodex(provider, prompt);
}

void AIProviderRefresher::askClaudeOrCodex(AIProviderID provider, bool prompt) {
    const bool consent = defaults->boolValue(keychainAccessKey(provider));
    const Date asked = now();
    // A prompt needs consent as well, so a caller passing prompt without stored consent gets none.
    const Outcome outcome = provider == AIProviderID::claude
                                ? ProviderCredentials::claude(consent, prompt && consent, asked, configuration.keychain)
                                : ProviderCredentials::codex(consent, prompt && consent, asked, configuration.keychain);
    // Without a login the ask ends here, before refresh() returns. A denied or expired login waits
    // 600 seconds, a missing one or missing permission 1800.
    switch (outcome.kind) {
    case Outcome::Case::denied:
        finish(provider, {std::nullopt, AIProviderState::accessDenied(outcome.message), std::nullopt}, failureBackoff);
        return;
    case Outcome::Case::expired:
        finish(provider, {std::nullopt, AIProviderState::loginExpired(), outcome.source}, failureBackoff);
        return;
    case Outcome::Case::notFound:
        finish(provider, {std::nullopt, AIProviderState::notSignedIn(), std::nullopt}, absentBackoff);
        return;
    case Outcome::Case::needsPermission:
        finish(provider, {std::nullopt, AIProviderState::needsPermission(), std::nullopt}, absentBackoff);
        return;
    case Outcome::Case::found: break;
    }
    // Copies the source, since the outcome is a local that may be gone when the answer comes.
    auto completion = [this, alive = alive, provider, source = outcome.source](ProviderClients::Result result) {
        if (!*alive)
            return;
        if (result) {
            finish(provider, {std::move(*result), AIProviderState::live(), source}, interval);
            return;
        }
        const ProviderClients::Failure& failure = result.error();
        using Kind = ProviderClients::Failure::Kind;
        if (failure.kind == Kind::unauthorized) {
            finish(provider, {std::nullopt, AIProviderState::loginExpired(), source}, failureBackoff);
            return;
        }
        // Retry-After can only lengthen the wait: 120 seconds becomes 600, 900 stays 900, and an
        // absent value gives 600.
        const double backoff = failure.kind == Kind::rateLimited
                                   ? std::max(failure.retryAfter.value_or(failureBackoff), failureBackoff)
                                   : failureBackoff;
        finish(provider, {std::nullopt, AIProviderState::failed(failure.description()), source}, backoff);
    };
    if (provider == AIProviderID::claude)
        ProviderClients::claude(*outcome.credential, asked, std::move(completion), configuration.clients);
    else
        ProviderClients::codex(*outcome.credential, asked, std::move(completion), configuration.clients);
}

void AIProviderRefresher::askAntigravity() {
    // An unset finder counts the same as a server that isn't running.
    const auto endpoint = configuration.antigravity ? configuration.antigravity() : std::nullopt;
    if (!endpoint) {
        finish(AIProviderID::antigravity,
               {std::nullopt, AIProviderState::unavailable("Antigravity isn't running"), std::nullopt}, interval);
        return;
    }
    AntigravityLocalServer::ask(
        *endpoint, now(),
        [this, alive = alive](std::optional<ProviderSnapshot> snapshot) {
            if (!*alive)
                return;
            if (snapshot)
                finish(AIProviderID::antigravity, {std::move(snapshot), AIProviderState::live(), "local server"},
                       interval);
            else
                finish(AIProviderID::antigravity,
                       {std::nullopt, AIProviderState::unavailable("Antigravity gave no quota"), std::nullopt},
                       interval);
        },
        configuration.clients.client);
}

// The wait counts from the end of the ask. The hub comes last, so whatever its update sets off
// finds the provider idle with its new back-off in place.
void AIProviderRefresher::finish(AIProviderID provider, AIProviderHub::Result result, double backoff) {
    const Date at = now();
    inFlight.erase(provider);
    nextAllowed[provider] = at + backoff;
    hub.apply(result, provider, at);
}

} // namespace harbex
