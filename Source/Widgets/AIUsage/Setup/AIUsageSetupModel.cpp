/*
 * Carries out the set-up page's actions and gathers the facts it shows. Helper, set-up and test
 * actions go to the store, and their callbacks turn the returned steps or checks into the
 * published results, provided the model still lives. Account actions go to the provider refresher
 * or the hub, with the user's consent kept in the defaults. The rows, the diagnostics and the
 * findings are put together on each call from what the store, the hub and the disk hold at that
 * moment.
 */
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Usage/Engine/AIUsageEngine.h"
#include "Usage/History/ClaudeSnapshotStore.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"

namespace harbex {

using namespace AIUsageSetupRules;

AIUsageSetupModel::AIUsageSetupModel(AIUsageStore& store) : store_(&store) {}

// Callbacks share this flag and check it first, as the store may answer after the model is gone.
AIUsageSetupModel::~AIUsageSetupModel() { *alive = false; }

void AIUsageSetupModel::appeared() { store_->refresh(true); }

void AIUsageSetupModel::showSteps(std::string title, std::vector<AIUsageMaintenance::Step> steps) {
    // The namespace is spelled out because the parameter steps hides the function of that name;
    // the same holds for checks in test().
    results = AIUsageSetupRules::steps(title, steps);
}

void AIUsageSetupModel::installHelper() {
    store_->setUp([this, alive = alive](auto steps) {
        if (*alive)
            showSteps("Install Helper", std::move(steps));
    });
}

void AIUsageSetupModel::repair() {
    store_->repair([this, alive = alive](auto steps) {
        if (*alive)
            showSteps("Repair", std::move(steps));
    });
}

void AIUsageSetupModel::removeHelper() {
    store_->removeHelper([this, alive = alive](auto steps) {
        if (*alive)
            showSteps("Remove Helper", std::move(steps));
    });
}

void AIUsageSetupModel::setUpClaude() {
    // The flag picks Claude's set-up here; setUpChatGPT() passes false, and installHelper() calls
    // the form without it.
    store_->setUp(true, [this, alive = alive](auto steps) {
        if (*alive)
            showSteps("Set Up Claude", std::move(steps));
    });
}

void AIUsageSetupModel::setUpChatGPT() {
    // Every step shows, failed ones above all: nothing here is Claude's to hide.
    store_->setUp(false, [this, alive = alive](auto steps) {
        if (*alive)
            showSteps("Set Up ChatGPT", std::move(steps));
    });
}

void AIUsageSetupModel::test() {
    store_->test([this, alive = alive](auto checks) {
        if (*alive)
            results = AIUsageSetupRules::checks(checks);
    });
}

void AIUsageSetupModel::copyDiagnostics(std::function<void(const std::string&)> copy) {
    store_->diagnostics([this, alive = alive, copy = std::move(copy)](std::string text) {
        if (!*alive)
            return;
        if (copy)
            copy(text);
        // Published only after the text was handed on, so the notice never comes ahead of the
        // copy.
        results = diagnosticsCopied();
    });
}

void AIUsageSetupModel::hideResults() {
    // Only the lines are emptied; the rest of the results stays as it was.
    AIUsageSetupRules::Results hidden = results();
    hidden.lines.clear();
    results = std::move(hidden);
}

// Read from the defaults on each call, so a consent given in perform() counts at once.
bool AIUsageSetupModel::consent(AIProviderID provider) const {
    return store_->defaults().boolValue(AIProviderRefresher::keychainAccessKey(provider));
}

void AIUsageSetupModel::perform(AIProviderID provider, AccountButton::Action action) {
    switch (action) {
    case AccountButton::Action::enable:
        // The consent is stored before the refresh, so later rechecks find it as well.
        store_->defaults().set(AIProviderRefresher::keychainAccessKey(provider), PlistValue(true));
        store_->providers().refresh(provider, true, true);
        return;
    // Passes on the consent as it stands and doesn't grant it; only enable does that.
    case AccountButton::Action::recheck: store_->providers().refresh(provider, true, consent(provider)); return;
    case AccountButton::Action::repair: store_->providers().repair(provider); return;
    case AccountButton::Action::renew:
        // Only a failure is reported here. After a success the earlier results stay, and the hub
        // asks the provider again by itself.
        if (auto renewed = store_->hub().renew(provider); !renewed) {
            results =
                Results{"Renew " + title(provider) + " Login",
                        {{"xmark.circle.fill", Tint::red, "Open the login in Terminal", renewed.error().message}}};
        }
        return;
    }
}

AccountRow AIUsageSetupModel::account(AIProviderID provider) const {
    const auto& states = store_->hub().states.get();
    const auto found = states.find(provider);
    // A provider that has no state yet is passed as none, which keeps it apart from one whose
    // state is known. The namespace is needed because this method has the same name.
    return AIUsageSetupRules::account(
        provider, found == states.end() ? std::nullopt : std::optional<AIProviderState>(found->second),
        consent(provider), store_->hub().loginTool(provider));
}

std::string AIUsageSetupModel::hubDiagnostics(Date now) const {
    std::map<AIProviderID, ProviderFacts> facts;
    auto& hub = store_->hub();
    for (AIProviderID provider : allAIProviders) {
        // The entry is made before anything is looked up, so each provider in allAIProviders
        // appears in the diagnostics, even one with nothing but its consent.
        ProviderFacts& fact = facts[provider];
        if (auto state = hub.states.get().find(provider); state != hub.states.get().end())
            fact.state = state->second;
        if (auto source = hub.sources.get().find(provider); source != hub.sources.get().end())
            fact.source = source->second;
        // The time comes from the snapshot, which can be left from an earlier run while state and
        // source are still missing.
        if (auto snapshot = hub.snapshots.get().find(provider); snapshot != hub.snapshots.get().end())
            fact.lastAnswer = snapshot->second.fetchedAt;
        fact.consent = consent(provider);
    }
    return AIUsageSetupRules::hubDiagnostics(facts, now);
}

std::optional<Found> AIUsageSetupModel::found() const {
    const auto& apps = store_->apps();
    // None means that the search for apps has no result yet, which differs from a search that
    // found nothing.
    if (!apps)
        return std::nullopt;
    const AIUsagePaths& paths = store_->paths();
    Found found;
    found.claudeCode = apps->claudeCode;
    found.claudeDesktop = apps->claudeDesktop;
    found.chatGPT = apps->chatGPT;
    // Stays empty when the snapshot file can't be read; the status is still worked out.
    std::optional<ClaudeLimitSnapshot> snapshot;
    if (auto file = ClaudeSnapshotStore(paths.claude, AIUsageEngine::statusLineLockTimeout).read())
        snapshot = file->snapshot;
    found.statusLine = ClaudeIntegration(paths.claude).status(snapshot, MainQueue::shared().now());
    // Looked up on disk at each call, so a folder made since the last one counts.
    found.transcriptsFolder = FileSystem::isDirectory(paths.claude.projects());
    found.codexSessions = FileSystem::isDirectory(paths.codexSessions());
    // Claude Code leaves two kinds of local data: the plan limits its status
    // line hands over, and the requests of its transcripts.
    if (const auto& claude = store_->claude())
        found.claudeCodeData = AIUsageSetupRules::later(claude->limits.updatedAt(), claude->totals.lastActivity);
    // Without loaded data codexData is left unset, although codexSessions may already say that the
    // folder exists.
    if (const auto& codex = store_->codex())
        found.codexData = codex->recordedAt;
    return found;
}

} // namespace harbex
