/*
 * Holds the last outcome and newest snapshot of each provider, mirrors the snapshots in a cache
 * file and starts login renewals. The constructor loads the cache; outcomes then come in through
 * apply, which updates the published maps and rewrites the file when a snapshot was replaced or
 * dropped. States, sources and ask times are not cached, so after a start a provider can have a
 * snapshot but no state. renew writes a script, opens it and schedules further asks through the
 * handed-in services.
 */
#include "Usage/Providers/AIProviderHub.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"
#include "Platform/TerminalOpener.h"
#include "Usage/Engine/AIApps.h"
#include "Usage/Engine/AIUsagePaths.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {

namespace {

// Gives out the holder, not the hub, so that resetShared can destroy the hub and a later shared()
// can put a new one in the same place.
std::unique_ptr<AIProviderHub>& sharedHub() {
    // Never destroyed: the shared usage store and the permissions page, whose
    // holders may be made before this one and so go after it at exit, still
    // let go of their asks and subscriptions on it then.
    static auto* hub = new std::unique_ptr<AIProviderHub>();
    return *hub;
}

// One word for /bin/sh, whatever the path holds.
std::string shellQuoted(const std::string& text) {
    // Within single quotes the shell expands nothing, but a single quote can't be escaped there.
    // Each one closes the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char character : text) {
        if (character == '\'')
            quoted += "'\\''";
        else
            quoted += character;
    }
    return quoted + "'";
}

std::string temporaryFolder(const std::string& configured) {
    if (!configured.empty())
        return configured;
    // An empty TMPDIR counts as unset; taken as it is, it would put the script's folder at the
    // root of the file system.
    const char* fromEnvironment = std::getenv("TMPDIR");
    return fromEnvironment && *fromEnvironment ? fromEnvironment : "/tmp";
}

// A new file only: an existing one (or a link) in its place is an error, never followed.
bool writeExclusively(const std::string& path, const std::string& text) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (file < 0)
        return false;
    std::size_t written = 0;
    // A write may take fewer bytes than offered, so the loop goes on from `written`. An
    // interrupted call is repeated; a count of zero ends in failure, as repeating it could go on
    // forever.
    while (written < text.size()) {
        const ssize_t count = ::write(file, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            ::close(file);
            return false;
        }
        written += static_cast<std::size_t>(count);
    }
    // The mode of the create is cut by the umask; a script must run.
    const bool executable = ::fchmod(file, 0755) == 0;
    // The close stands first in the condition so that the descriptor is released even when the
    // mode couldn't be set.
    return ::close(file) == 0 && executable;
}

} // namespace

AIProviderHub& AIProviderHub::shared() {
    auto& hub = sharedHub();
    if (!hub) {
        // The hub starts without an `ask` service. Until setAsk is called, the delayed asks of a
        // renewal do nothing.
        Services services;
        services.home = SystemPaths::home();
        // A renewal script runs in a terminal window, as a ".command" file does on the Mac.
        services.open = [](const std::string& path) { return TerminalOpener::openScript(path); };
        hub = std::make_unique<AIProviderHub>(std::move(services));
    }
    return *hub;
}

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
    case Case::notSignedIn: return "no login found on this computer";
    case Case::loginExpired: return "login expired (the tool that owns it renews it as it starts)";
    case Case::live: return "live";
    }
    return "not checked yet";
}

void AIProviderHub::apply(const Result& result, AIProviderID provider, Date at) {
    assertMainThread();
    // Noted for every outcome, failures included, so lastAsked tells when an ask ended and not
    // when it last succeeded.
    askedAt[provider] = at;
    if (states.get().count(provider) == 0 || states.get().at(provider) != result.state)
        states.modify([&](auto& all) { all[provider] = result.state; });
    if (result.source)
        sources.modify([&](auto& all) { all[provider] = *result.source; });

    // The iterator points into the published map, so it is used only before the modify calls
    // below; erasing the entry would leave it dangling.
    const auto& current = snapshots.get();
    const auto cached = current.find(provider);
    if (result.snapshot) {
        if (cached != current.end() && cached->second == *result.snapshot)
            return;
        snapshots.modify([&](auto& all) { all.insert_or_assign(provider, *result.snapshot); });
        saveCache();
        return;
    }
    // An outcome such as loginExpired or failed that brings no snapshot keeps the last one, so old
    // numbers stay available beside the new state. Only notSignedIn goes on to remove it.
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

// Without a tool, renew returns its error before it writes anything. That is the outcome for
// Antigravity in every case, and for the others when no program is found under `home`.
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
    script += "echo " + shellQuoted("Starting " + tool.name + " renews its login on this computer.") + "\n";
    script += "echo " +
              shellQuoted("Harbex picks the new login up by itself. When " + tool.name + " has started, " + tool.quit +
                          " to leave it.") +
              "\n";
    script += "echo\n";
    // Without the exit, a failed cd would start the tool in whatever folder the terminal had
    // opened.
    script += "cd " + shellQuoted(services_.home) + " || exit 1\n";
    // exec puts the tool in the shell's place, so nothing of the script is left to run once the
    // user quits the tool.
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
    // mkdtemp replaces the X's within `pattern` itself and makes the folder open to its owner
    // alone. From here on `pattern` is the real folder name.
    if (!::mkdtemp(pattern.data()))
        return makeError("The renewal script for " + title(provider) + " can't be written.");
    const std::string script = pattern + "/Renew " + title(provider) + " Login.command";
    // After a failure the file must go before the folder, as rmdir removes only empty folders.
    // After a success both stay, because the terminal still has to read the script.
    if (!writeExclusively(script, renewScript(*tool))) {
        ::unlink(script.c_str());
        ::rmdir(pattern.c_str());
        return makeError("The renewal script for " + title(provider) + " can't be written.");
    }

    if (services_.open)
        services_.open(script);
    // Each delay counts from this call, not from the ask before it: the asks come 20, 45, 90 and
    // 180 seconds from now. The handles are kept for the destructor to cancel. `ask` is looked up
    // when the time comes, so one set in the meantime is used.
    for (double delay : renewAskDelays) {
        pendingAsks.push_back(MainQueue::shared().postAfter(delay, [this, provider] {
            if (services_.ask)
                services_.ask(provider);
        }));
    }
    return script;
}

std::string AIProviderHub::cacheFile() const { return AIUsagePaths(services_.home).folder() + "/provider-cache.json"; }

void AIProviderHub::loadCache() {
    std::map<AIProviderID, ProviderSnapshot> cached;
    if (auto text = FileSystem::readFile(cacheFile())) {
        if (auto list = ProviderSnapshot::decodeList(*text)) {
            // If the list holds a provider twice, the later record wins.
            for (ProviderSnapshot& snapshot : *list)
                cached.insert_or_assign(snapshot.provider, std::move(snapshot));
        }
    }
    // Replaces the whole map, so an unreadable or undecodable file also empties snapshots that
    // were held before the call.
    snapshots = std::move(cached);
}

void AIProviderHub::saveCache() const {
    std::vector<ProviderSnapshot> list;
    // Going through allAIProviders gives the file that list's order; providers without a snapshot
    // are left out.
    for (AIProviderID provider : allAIProviders) {
        const auto found = snapshots.get().find(provider);
        if (found != snapshots.get().end())
            list.push_back(found->second);
    }
    const std::string path = cacheFile();
    // The folder has to exist before the file can be written into it. Mode 0600 keeps the cache
    // readable by its owner alone.
    if (!FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path)))
        return;
    (void)FileSystem::writeAtomically(path, ProviderSnapshot::encodeList(list), 0600);
}

} // namespace harbex
