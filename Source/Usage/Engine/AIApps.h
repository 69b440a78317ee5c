#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One installed desktop application of a known vendor.
struct AIAppInstall {
    std::string name;
    std::string bundleID;
    std::string path; // standardised, resolved (as stored everywhere)
    std::optional<std::string> version;

    bool operator==(const AIAppInstall&) const = default;
};

// Where the other AI programs are: vendor desktop apps and the command-line
// programs of Claude Code and Codex. Read-only: lists bundles and tests for the
// executable bit, never launches anything.
namespace AIApps {

struct Known {
    std::vector<std::string> bundleIDs;
    std::vector<std::string> names; // bundle names without ".app"
};

const Known& claudeDesktop();
// The Codex app's identifier counts as well.
const Known& chatGPT();

// The bundle paths the system knows for an identifier, in its order. The
// simulated system has no application database, so by default there are none
// and only the Applications folders are looked in.
using ApplicationsWithIdentifier = std::function<std::vector<std::string>(const std::string& bundleID)>;

// The best install: in "/Applications" before ~/Applications before anywhere
// else; never on another volume, in a trash or inside another app. Without a
// bundle, the desktop's entry for the app (its path is the entry's file).
std::optional<AIAppInstall> find(const Known& app, const std::string& home,
                                 const ApplicationsWithIdentifier& applicationsWithIdentifier = {});

std::optional<std::string> claudeCodeCLI(const std::string& home);
std::optional<std::string> codexCLI(const std::string& home);

} // namespace AIApps

} // namespace harbex
