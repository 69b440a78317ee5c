#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Usage/ProviderModel/AIProviderID.h"
#include "Usage/ProviderModel/AIProviderState.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// The owner of the live provider snapshots: the newest snapshot and the last
// outcome of each provider, their cache in "provider-cache.json", and the
// renewal of an expired login. Lives on the main thread. The asking itself
// (logins, the usage services) is handed in, so that this stays below them.
class AIProviderHub {
public:
    // The command-line program that owns a provider's login and renews it as it starts.
    struct LoginTool {
        std::string name; // "Claude Code", "Codex"
        std::string path;
        std::string quit; // how the user leaves it: "type /exit"

        bool operator==(const LoginTool&) const = default;
    };

    // What one ask of a provider gave: a snapshot when it answered, and its state.
    struct Result {
        std::optional<ProviderSnapshot> snapshot;
        AIProviderState state;
        std::optional<std::string> source; // where the login was read from
    };

    struct Services {
        std::string home;
        // The workspace's open of a file (a ".command" file opens in a terminal window).
        std::function<bool(const std::string& path)> open;
        // Asks the provider again; nothing until the owner of the clients sets it.
        std::function<void(AIProviderID)> ask;
        // Where renewal scripts go; the system's temporary folder when empty.
        std::string temporaryFolder;
    };

    static constexpr std::array<double, 4> renewAskDelays{20, 45, 90, 180}; // seconds after a renewal starts

    // The user's hub, made on first use with the user's home and the shared workspace.
    static AIProviderHub& shared();
    static void resetShared();

    // Reads the cache back at once.
    explicit AIProviderHub(Services services);
    ~AIProviderHub();
    AIProviderHub(const AIProviderHub&) = delete;
    AIProviderHub& operator=(const AIProviderHub&) = delete;

    Published<std::map<AIProviderID, ProviderSnapshot>> snapshots;
    // A provider without an entry has not been asked yet.
    Published<std::map<AIProviderID, AIProviderState>> states;
    Published<std::map<AIProviderID, std::string>> sources;

    void setAsk(std::function<void(AIProviderID)> ask) { services_.ask = std::move(ask); }

    // The one-line text of a state.
    static std::string describe(const AIProviderState& state);

    // Keeps the outcome; a new snapshot replaces the old one whole (nothing is
    // merged) unless the two are equal, and the cache is rewritten. Without a
    // snapshot, `notSignedIn` drops the cached one. `at` is when the ask ended.
    void apply(const Result& result, AIProviderID provider, Date at);
    std::optional<Date> lastAsked(AIProviderID provider) const;

    // Claude Code's or Codex's command-line program when it is installed; never Antigravity.
    static std::optional<LoginTool> loginTool(AIProviderID provider, const std::string& home);
    std::optional<LoginTool> loginTool(AIProviderID provider) const { return loginTool(provider, services_.home); }

    // Writes "Renew <provider> Login.command", which starts the provider's tool in
    // the home folder, opens it, and asks the provider again after each of
    // renewAskDelays. Answers the script's path.
    Expected<std::string> renew(AIProviderID provider);
    // The script's text for a tool.
    std::string renewScript(const LoginTool& tool) const;

    std::string cacheFile() const;
    // A missing file, or one record that fails to decode, gives no cached snapshots.
    void loadCache();
    // In provider order; failures are ignored.
    void saveCache() const;

private:
    Services services_;
    std::map<AIProviderID, Date> askedAt;
    std::vector<TaskHandle> pendingAsks;
};

} // namespace harbex
