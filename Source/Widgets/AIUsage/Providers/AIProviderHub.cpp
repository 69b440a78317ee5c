/*
 * Keeps what each provider last answered: its state, its source and its snapshot. Only the
 * snapshots go to a JSON file, which the constructor reads back, so a provider can have a snapshot
 * before it has a state. apply() takes in a result and writes the file only when the snapshots
 * change. renew() writes a shell script that starts the provider's own tool, opens it and
 * schedules later asks, which the destructor cancels.
 */
#include "Widgets/AIUsage/Providers/AIProviderHub.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "Platform/Workspace.h"
#include "Widgets/AIUsage/Core/AIApps.h"
#include "Widgets/AIUsage/Core/AIUsagePaths.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>

namespace harbex {

namespace {

// Held by pointer so that resetShared() can destroy the hub and a later shared() can build
// another.
std::unique_ptr<AIProviderHub>& sharedHub() {
    static std::unique_ptr<AIProviderHub> hub;
    return hub;
}

// One word for /bin/sh, whatever the path holds.
std::string shellQuoted(const std::string& text) {
    std::string quoted = "'";
    for (char character : text) {
        // Nothing can be escaped inside single quotes, so the quote is closed, an escaped one
        // added and a new one opened: it's becomes 'it'\''s'.
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    return quoted + "'";
}

// The configured folder wins, then TMPDIR, then /tmp; an empty TMPDIR counts as unset.
std::string temporaryFolder(const std::string& configured) {
    if (!configured.empty())
        return configured;
    const char* fromEnvironment = std::getenv("TMPDIR");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
}

} // namespace

AIProviderHub& AIProviderHub::shared() {
    auto& hub = sharedHub();
    if (!hub) {
        Services services;
        services.home = SystemPaths::home();
        services.open = [](const std::string& path) { return Workspace::shared().open(path); };
        hub = std::make_unique<AIProviderHub>(std::move(services));
    }
    return *hub;
}

// References handed out by shared() end here; the next shared() builds a hub that reads the cache
// file again.
void AIProviderHub::resetShared() { sharedHub().reset(); }

AIProviderHub::AIProviderHub(Services services) : services_(std::move(services)) { loadCache(); }

AIProviderHub::~AIProviderHub() {
    // The later asks point at this hub.
    for (TaskHandle& ask : pendingAsks)
        ask.cancel();
}

std::string AIProviderHub::describe(const AIProviderState& state) {
    using Case = AIProviderState::Case;
    switch (state.kind) {
    case Case::accessDenied: return "access denied (" + state.text + ")";
    case Case::failed: return "couldn't be asked (" + state.text + ")";
    case Case::unavailable: return state.text;
    case Case::idle: return "not checked yet";
    case Case::needsPermission: return "needs your permission to read the login";
    case Case::notSignedIn: return "no login found on this Mac";
    case Case::loginExpired: return "login expired (the tool that owns it renews it as it starts)";
    case Case::live: return "live";
    }
    return "not checked yet";
}

// The time of the ask is noted whatever the result, and a result without a source leaves the
// earlier source in place.
void AIProviderHub::apply(const Result& result, AIProviderID provider, Date at) {
    assertMainThread();
    askedAt[provider] = at;
    // An equal state isn't stored again, so a repeated answer leaves the published map untouched.
    if (states.get().count(provider) == 0 || states.get().at(provider) != result.state)
        states.modify([&](auto& all) { all[provider] = result.state; });
    if (result.source)
        sources.modify([&](auto& all) { all[provider] = *result.source; });

    const auto& current = snapshots.get();
    const auto cached = current.find(provider);
    if (result.snapshot) {
        // The same snapshot again needs neither a change to the map nor a write to disk.
        if (cached != current.end() && cached->second == *result.snapshot)
            return;
        snapshots.modify([&](auto& all) { all.insert_or_assign(provider, *result.snapshot); });
        saveCache();
        return;
    }
    // Without a new snapshot only notSignedIn drops the cached one; after a failed or denied ask
    // the last snapshot stays.
    if (result.state.kind != AIProviderState::Case::notSignedIn || cached == current.end())
        return;
    snapshots.modify([&](auto& all) { all.erase(provider); });
    saveCache();
}

std::optional<Date> AIProviderHub::lastAsked(AIProviderID provider) const {
    const auto found = askedAt.find(provider);
    if (found == askedAt.end())
        return std::nullopt;
    return found->second;
}

// The tool's name, path and way out, as renewScript() words them. None means renew() has nothing
// to start and returns an error.
std::optional<AIProviderHub::LoginTool> AIProviderHub::loginTool(AIProviderID provider, const std::string& home) {
    switch (provider) {
    case AIProviderID::claude:
        if (auto path = AIApps::claudeCodeCLI(home))
            return LoginTool{"Claude Code", *path, "type /exit"};
        return std::nullopt;
    case AIProviderID::codex:
        if (auto path = AIApps::codexCLI(home))
            return LoginTool{"Codex", *path, "press Control-C twice"};
        return std::nullopt;
    case AIProviderID::antigravity: return std::nullopt;
    }
    return std::nullopt;
}

std::string AIProviderHub::renewScript(const LoginTool& tool) const {
    std::string script = "#!/bin/sh\n";
    script += "echo " + shellQuoted("Starting " + tool.name + " renews its login on this Mac.") + "\n";
    script += "echo " + shellQuoted("Harbex picks the new login up by itself. When " + tool.name + " has started, " +
                                    tool.quit + " to leave it.") + "\n";
    script += "echo\n";
    // The tool starts in the home folder or not at all; exec then puts it in the shell's place, so
    // leaving the tool ends the script.
    script += "cd " + shellQuoted(services_.home) + " || exit 1\n";
    script += "exec " + shellQuoted(tool.path) + "\n";
    return script;
}

Expected<std::string> AIProviderHub::renew(AIProviderID provider) {
    assertMainThread();
    const auto tool = loginTool(provider);
    if (!tool)
        return makeError("The command-line program of " + title(provider) + " isn't installed.");

    // A folder of our own: a fixed name straight in a shared temporary folder
    // could be a link someone else planted, and this file gets run.
    std::string pattern = temporaryFolder(services_.temporaryFolder) + "/Harbex-renew-XXXXXX";
    // mkdtemp writes the name it picked over the X's, so from here on pattern is the new folder's
    // path, and only this user can enter it.
    if (!::mkdtemp(pattern.data()))
        return makeError("The renewal script for " + title(provider) + " can't be written.");
    const std::string script = pattern + "/Renew " + title(provider) + " Login.command";
    // The umask can take bits from a mode given at creation but not from chmod, which makes sure
    // that the script can be executed.
    if (!FileSystem::writeAtomically(script, renewScript(*tool), 0755) || ::chmod(script.c_str(), 0755) != 0)
        return makeError("The renewal script for " + title(provider) + " can't be written.");

    if (services_.open)
        services_.open(script);
    // The login changes outside this process, so the provider is asked again after each delay. The
    // handles are kept because the tasks use this hub.
    for (double delay : renewAskDelays) {
        pendingAsks.push_back(MainQueue::shared().postAfter(delay, [this, provider] {
            if (services_.ask)
                services_.ask(provider);
        }));
    }
    return script;
}

std::string AIProviderHub::cacheFile() const { return AIUsagePaths(services_.home).folder() + "/provider-cache.json"; }

// A file that is missing or can't be decoded gives an empty map; if a provider is listed twice,
// its last entry wins.
void AIProviderHub::loadCache() {
    std::map<AIProviderID, ProviderSnapshot> cached;
    if (auto text = FileSystem::readFile(cacheFile())) {
        if (auto list = ProviderSnapshot::decodeList(*text)) {
            for (ProviderSnapshot& snapshot : *list)
                cached.insert_or_assign(snapshot.provider, std::move(snapshot));
        }
    }
    snapshots = std::move(cached);
}

void AIProviderHub::saveCache() const {
    std::vector<ProviderSnapshot> list;
    // The list follows the order of allAIProviders and leaves out providers without a snapshot.
    for (AIProviderID provider : allAIProviders) {
        const auto found = snapshots.get().find(provider);
        if (found != snapshots.get().end())
            list.push_back(found->second);
    }
    const std::string path = cacheFile();
    // The cache is a convenience: when it can't be written, the snapshots in memory still hold.
    // Mode 0600 keeps the file to its owner.
    if (!FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path)))
        return;
    (void)FileSystem::writeAtomically(path, ProviderSnapshot::encodeList(list), 0600);
}

} // namespace harbex
