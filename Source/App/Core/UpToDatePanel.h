#pragma once

#include "Platform/SoftwareUpdater.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What the up-to-date panel says when a check finds nothing newer: the
// installed version and build, and, on a build newer than the latest public
// release, that release with a link to its changelog while the installed
// version hides under a spoiler.
namespace UpToDatePanel {

struct Row {
    std::string label;   // "Installed" or "Latest Public Release"
    std::string version; // the first word of the display version, "2.4.1"
    std::string rest;    // " beta (Build 312)": the rest of the display version and the build
    bool spoiled = false;
    std::optional<std::string> link; // the changelog page of the row's build
    bool operator==(const Row&) const = default;
};

struct Content {
    std::string messageText;
    std::string informativeText;
    std::vector<Row> rows;
    std::vector<std::string> buttons;
};

inline constexpr int changelogButton = 1;

// A row for a display version ("2.4.1 beta") and a build text ("312").
Row versionRow(std::string label, const std::string& display, const std::string& build, bool spoiled,
               std::optional<std::string> link = std::nullopt);

// The panel for a no-update outcome, or none when the framework's own message
// should show instead (no reason, or one other than unknown, latest or newer).
std::optional<Content> content(const UpdateError& error, const std::string& installedDisplay, int installedBuild);

} // namespace UpToDatePanel

} // namespace harbex
