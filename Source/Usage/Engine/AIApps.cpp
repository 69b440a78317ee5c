/*
 * Locates a vendor's desktop app or a command-line program by examining the disk. A search gathers
 * candidate bundle paths, first from the caller's lookup and then from the two Applications
 * folders, reads each bundle, drops those with another identifier or in an unwanted place, and
 * keeps the one with the lowest preference number. Desktop entries are consulted only when no
 * bundle survives. The command-line searches simply take the first path of a fixed list that can
 * be executed.
 */
#include "Usage/Engine/AIApps.h"

#include "Platform/AppBundle.h"
#include "Platform/DesktopApps.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex::AIApps {

namespace {

// Avoids a doubled slash, which the prefix tests in find() would not match: "/home/a/" and
// "Applications" give "/home/a/Applications".
std::string joined(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

std::optional<AIAppInstall> install(const std::string& url) {
    // With an error code the directory test doesn't throw; a path that can't be examined counts as
    // no install.
    std::error_code error;
    if (!std::filesystem::is_directory(url, error))
        return std::nullopt;
    auto bundle = AppBundle::read(url);
    if (!bundle || !bundle->bundleIdentifier)
        return std::nullopt;
    AIAppInstall result;
    result.bundleID = *bundle->bundleIdentifier;
    if (bundle->displayName)
        result.name = *bundle->displayName;
    else if (bundle->name)
        result.name = *bundle->name;
    else
        result.name = std::filesystem::path(url).stem().string();
    // Tidied as text: "/Applications/x/../Claude.app/" becomes "/Applications/Claude.app/", then
    // the loop drops the last slash. The size test keeps a bare "/" whole.
    result.path = std::filesystem::path(url).lexically_normal().string();
    while (result.path.size() > 1 && result.path.back() == '/')
        result.path.pop_back();
    result.version = bundle->shortVersion;
    return result;
}

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a program counts. The regular-file test is needed because
    // folders usually carry the executable bit too.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> firstExecutable(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        if (isExecutableFile(path))
            return path;
    }
    return std::nullopt;
}

std::string lowercased(std::string text) {
    // The unsigned parameter matters: tolower is undefined for negative values, which bytes beyond
    // ASCII can be as plain char.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// On Linux an app is its desktop entry: one named as the vendor names the app,
// whose id is the vendor's identifier or the app's name ("chatgpt.desktop",
// "claude-desktop.desktop"), or whose windows carry the app's name as class.
std::optional<AIAppInstall> desktopEntry(const Known& app) {
    const auto catalogue = DesktopApps::shared();
    for (const DesktopApp* listed : catalogue->listed()) {
        const DesktopEntry& entry = listed->entry;
        std::string stem = lowercased(entry.id);
        // Eight is the length of ".desktop": "claude-desktop.desktop" becomes "claude-desktop",
        // which matches the name "Claude" through the "-desktop" form below.
        if (stem.ends_with(".desktop"))
            stem.resize(stem.size() - 8);
        std::optional<std::string> identifier;
        for (const std::string& bundleID : app.bundleIDs)
            if (stem == lowercased(bundleID))
                identifier = bundleID;
        bool named = false;
        for (const std::string& name : app.names) {
            const std::string lower = lowercased(name);
            named = named || entry.name == name || stem == lower || stem == lower + "-desktop" ||
                    (entry.startupWMClass && lowercased(*entry.startupWMClass) == lower);
        }
        if (!identifier && !named)
            continue;
        // The first matching entry wins. One matched by name alone gets the first known
        // identifier, so "chatgpt.desktop" reports "com.openai.chat"; bundleIDs must therefore not
        // be empty.
        return AIAppInstall{entry.name, identifier.value_or(app.bundleIDs.front()), entry.path, std::nullopt};
    }
    return std::nullopt;
}

} // namespace

const Known& claudeDesktop() {
    static const Known known{{"com.anthropic.claudefordesktop"}, {"Claude"}};
    return known;
}

const Known& chatGPT() {
    static const Known known{{"com.openai.chat", "com.openai.codex"}, {"ChatGPT"}};
    return known;
}

std::optional<AIAppInstall> find(const Known& app, const std::string& home,
                                 const ApplicationsWithIdentifier& applicationsWithIdentifier) {
    std::vector<std::string> candidates;
    if (applicationsWithIdentifier) {
        for (const std::string& identifier : app.bundleIDs) {
            for (std::string& path : applicationsWithIdentifier(identifier))
                candidates.push_back(std::move(path));
        }
    }
    const std::string systemApplications = SystemPaths::resolve("/Applications");
    const std::string userApplications = joined(home, "Applications");
    for (const std::string& folder : {systemApplications, userApplications}) {
        for (const std::string& name : app.names)
            candidates.push_back(joined(folder, name + ".app"));
    }

    const std::string volumes = SystemPaths::resolve("/Volumes") + "/";
    std::optional<AIAppInstall> best;
    // One above the worst preference, so the first acceptable candidate is taken wherever it lies.
    int bestPreference = 3;
    for (const std::string& candidate : candidates) {
        auto found = install(candidate);
        if (!found)
            continue;
        // The file name proves nothing: another vendor's "Claude.app" is passed over here.
        if (std::find(app.bundleIDs.begin(), app.bundleIDs.end(), found->bundleID) == app.bundleIDs.end())
            continue;
        const std::string& path = found->path;
        if (path.starts_with(volumes) || path.starts_with("/Volumes/") || path.find("/.Trash/") != std::string::npos ||
            path.starts_with(SystemPaths::trash() + "/") || path.find(".app/Contents/") != std::string::npos)
            continue;
        const int preference = path.starts_with(systemApplications + "/") ? 0
                               : path.starts_with(userApplications + "/") ? 1
                                                                          : 2;
        // Strictly less, so the earlier candidate wins a tie. "/opt/Claude.app" (2) gives way to
        // one in the system folder (0), and a copy in the user's folder (1) then changes nothing.
        if (preference < bestPreference) {
            best = std::move(found);
            bestPreference = preference;
        }
    }
    if (!best)
        best = desktopEntry(app);
    return best;
}

std::optional<std::string> claudeCodeCLI(const std::string& home) {
    // The order is the priority: a copy under the home folder hides one installed for the whole
    // system.
    return firstExecutable({joined(home, ".local/bin/claude"), joined(home, ".claude/local/claude"),
                            SystemPaths::resolve("/opt/homebrew/bin/claude"),
                            SystemPaths::resolve("/usr/local/bin/claude")});
}

std::optional<std::string> codexCLI(const std::string& home) {
    return firstExecutable({joined(home, ".local/bin/codex"), SystemPaths::resolve("/opt/homebrew/bin/codex"),
                            SystemPaths::resolve("/usr/local/bin/codex"), joined(home, ".npm-global/bin/codex")});
}

} // namespace harbex::AIApps
