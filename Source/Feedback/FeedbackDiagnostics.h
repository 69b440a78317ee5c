#pragma once

#include "Foundation/Json.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace harbex {

// The small fixed set of facts that may go with feedback when the user turns
// diagnostics on: the system's version and which features are on. Nothing
// else: no path, file or app name, no profile or widget content, no window
// title, no identifier of the machine or the installation, no token.
namespace FeedbackDiagnostics {

struct Sources {
    std::shared_ptr<UserDefaults> defaults;
    std::function<std::string()> systemVersion;               // "15.5" or "15.5.1"
    std::function<std::vector<std::string>()> menuBarWidgets; // stored kind names, in order
    std::function<int()> profileCount;
    std::function<bool()> accessibilityTrusted;
};

// Exactly ten keys, read afresh on every call; absent sources give their empty values.
Json collect(const Sources& sources);
// Three parts always: "15" → "15.0.0", "15.5" → "15.5.0".
std::string threePartVersion(const std::string& version);

// What this layer collects from by itself: the settings, the system's version
// and the accessibility permission. The application adds the pieces it owns
// (menu bar, profiles) and hands the whole set to the feedback window.
Sources standardSources();

} // namespace FeedbackDiagnostics

} // namespace harbex
