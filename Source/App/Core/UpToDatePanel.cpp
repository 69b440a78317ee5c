/*
 * Builds the texts, rows and buttons of the up-to-date panel as plain data, without showing
 * anything. The reason code in the error decides between no panel, a panel with the installed
 * version alone, and one that adds the latest public release. Both rows go through the same
 * splitting of version and build, so they read alike.
 */
#include "App/Core/UpToDatePanel.h"

#include "App/Core/ReleaseNotes.h"
#include "Foundation/LenientNumber.h"

#include <limits>

namespace harbex::UpToDatePanel {

// For "2.4.1 beta" and "312" the first space is at 5: the version becomes "2.4.1" and the rest "
// beta (Build 312)". A trailing space adds nothing to the rest, and a display that is empty or all
// spaces is kept unchanged as the version.
Row versionRow(std::string label, const std::string& display, const std::string& build, bool spoiled,
               std::optional<std::string> link) {
    // Split at the first space; empty pieces (leading spaces) do not count.
    const auto start = display.find_first_not_of(' ');
    Row row;
    row.label = std::move(label);
    if (start == std::string::npos) {
        row.version = display;
    } else {
        const auto space = display.find(' ', start);
        row.version = display.substr(start, space == std::string::npos ? std::string::npos : space - start);
        if (space != std::string::npos && space + 1 < display.size())
            row.rest = " " + display.substr(space + 1);
    }
    row.rest += " (Build " + build + ")";
    row.spoiled = spoiled;
    row.link = std::move(link);
    return row;
}

std::optional<Content> content(const UpdateError& error, const std::string& installedDisplay, int installedBuild) {
    if (!error.noUpdateReason)
        return std::nullopt;
    const auto reason = *error.noUpdateReason;
    if (reason != 0 && reason != 1 && reason != 2)
        return std::nullopt;
    // Reason 2 without a latest item has nothing to put in a second row, so it gets the same panel
    // as reasons 0 and 1.
    const bool newer = reason == 2 && error.latestItem;

    Content panel;
    panel.messageText = "You’re up to date";
    panel.buttons = {"OK", "Changelog"};
    panel.rows.push_back(versionRow("Installed", installedDisplay, std::to_string(installedBuild), newer));
    if (!newer) {
        panel.informativeText = "Harbex is the newest version available.";
        return panel;
    }
    panel.informativeText = "This computer has a build newer than the latest public release.";
    const UpdateItem& latest = *error.latestItem;
    // The feed's build is text. One that isn't a number, or doesn't fit an int, leaves the row
    // without a link; the range is checked before the cast because narrowing would otherwise yield
    // some other build's number.
    std::optional<int> build;
    if (auto number = LenientNumber::integer(latest.versionString);
        number && *number >= std::numeric_limits<int>::min() && *number <= std::numeric_limits<int>::max())
        build = int(*number);
    panel.rows.push_back(versionRow("Latest Public Release", latest.displayVersionString, latest.versionString, false,
                                    build ? ReleaseNotes::Release::changelogURL(build) : std::nullopt));
    return panel;
}

} // namespace harbex::UpToDatePanel
