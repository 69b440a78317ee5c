// The app library on a Linux desktop: the desktop entries are the apps.
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppsFolderDuplicates.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UnicodeText.h"
#include "Platform/DesktopApps.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

namespace harbex {

namespace {

// Desktop categories as the launcher names them. The more telling categories
// come first, so that a player filed under "AudioVideo;Audio;Player" is Music.
constexpr std::array<std::pair<std::string_view, std::string_view>, 36> categoryTable{{
    {"Game", "Games"},
    {"Development", "Developer Tools"},
    {"IDE", "Developer Tools"},
    {"Photography", "Photography"},
    {"Graphics", "Graphics & Design"},
    {"Music", "Music"},
    {"Audio", "Music"},
    {"Video", "Video"},
    {"TV", "Video"},
    {"AudioVideo", "Entertainment"},
    {"Chat", "Social Networking"},
    {"InstantMessaging", "Social Networking"},
    {"IRCClient", "Social Networking"},
    {"VideoConference", "Social Networking"},
    {"News", "News"},
    {"Feed", "News"},
    {"Finance", "Finance"},
    {"Economy", "Finance"},
    {"MedicalSoftware", "Medical"},
    {"Sports", "Sports"},
    {"Maps", "Travel"},
    {"Geography", "Travel"},
    {"Dictionary", "Reference"},
    {"Documentation", "Reference"},
    {"Education", "Education"},
    {"Science", "Education"},
    {"Office", "Productivity"},
    {"Email", "Productivity"},
    {"WebBrowser", "Productivity"},
    {"Calendar", "Productivity"},
    {"Network", "Utilities"},
    {"Utility", "Utilities"},
    {"System", "Utilities"},
    {"Settings", "Utilities"},
    {"TerminalEmulator", "Utilities"},
    {"Accessibility", "Utilities"},
}};

} // namespace

std::optional<std::string> AppLibrary::desktopCategoryTitle(const std::vector<std::string>& categories) {
    // The table's order decides, not the entry's. For "Network;WebBrowser" the row of WebBrowser
    // comes before that of Network, so the title is Productivity and not Utilities. Names must
    // match exactly, including case.
    for (const auto& [category, title] : categoryTable) {
        if (std::find(categories.begin(), categories.end(), category) != categories.end())
            return std::string(title);
    }
    return std::nullopt;
}

std::vector<AppEntry> AppLibrary::scanDesktop(const ScanSetup& setup) {
    // This local reference keeps the catalogue alive while its apps are read below, even if an
    // overlapping scan replaces the shared one meanwhile.
    auto catalogue = std::make_shared<const DesktopApps>(
        DesktopApps::scan(setup.desktopFolders, DesktopEntry::userLocale(), DesktopApps::currentDesktops()));
    // Replaced on the scan's thread, before the resulting list reaches the main queue.
    DesktopApps::replaceShared(catalogue);

    std::vector<AppEntry> entries;
    std::vector<AppCandidate> candidates;
    for (const DesktopApp* app : catalogue->listed()) {
        const DesktopEntry& desktop = app->entry;
        AppEntry entry;
        // The id is standardized so that it can be compared with other paths; the url keeps the
        // path as the catalogue gave it.
        entry.id = FileSystem::standardizedPath(desktop.path);
        entry.url = desktop.path;
        entry.name = desktop.name;
        entry.bundleID = desktop.id;
        entry.category = desktopCategoryTitle(desktop.categories);
        const AppMetadata metadata = setup.metadata ? setup.metadata(desktop.path) : AppMetadata{};
        entry.lastUsed = metadata.lastUsed;
        // If the file vanished after the catalogue was read, the app is still listed, but without
        // dates and without a build.
        if (auto info = FileSystem::fileInfo(desktop.path)) {
            entry.installed = metadata.dateAdded.value_or(info->creationDate);
            // The same time, cut to whole seconds, becomes the build: 1700000000.6 gives
            // "1700000000". A rewritten entry thus gets another version key in updateMarks(), and
            // rewriting within the same second goes unnoticed.
            entry.updated = info->modificationDate;
            // A desktop entry names no version of its app, but the package
            // that installs another version writes its entry anew: the
            // entry's time stands for the version.
            entry.build = std::to_string(std::int64_t(info->modificationDate.secondsSince1970));
        }

        AppCandidate candidate;
        candidate.id = entry.id;
        candidate.name = entry.name;
        // Takes the last eight characters off, so "org.example.Viewer.desktop" becomes
        // "org.example.Viewer". This relies on the id ending in that suffix.
        candidate.fileName = desktop.id.substr(0, desktop.id.size() - std::string_view(".desktop").size());
        candidate.bundleID = desktop.id;
        candidate.location = app->isUserEntry ? "Home" : "Applications";
        candidate.hasInterface = true;
        // URL schemes are listed among the MIME types with the prefix "x-scheme-handler/". A
        // browser with "text/html" and "x-scheme-handler/https" both opens documents and handles
        // URLs; an empty list gives false for both.
        candidate.opensDocuments =
            std::any_of(desktop.mimeTypes.begin(), desktop.mimeTypes.end(),
                        [](const std::string& type) { return !type.starts_with("x-scheme-handler/"); });
        candidate.handlesURLs =
            std::any_of(desktop.mimeTypes.begin(), desktop.mimeTypes.end(),
                        [](const std::string& type) { return type.starts_with("x-scheme-handler/"); });
        // Asks whether the entry names a category at all, even one that the table above does not
        // map.
        candidate.hasCategory = !desktop.categories.empty();
        // The entry is moved away only now, after the candidate has copied its id and name.
        entries.push_back(std::move(entry));
        candidates.push_back(std::move(candidate));
    }

    const auto names = AppsFolderDuplicates::resolve(candidates);
    std::vector<AppEntry> kept;
    for (auto& entry : entries) {
        // An id missing from the resolved names is a duplicate that lost and is dropped. Those
        // that remain take the resolved name, which may differ from the entry's own.
        auto name = names.find(entry.id);
        if (name == names.end())
            continue;
        entry.name = name->second;
        kept.push_back(std::move(entry));
    }
    // Sorted after the names are final. Apps with equal names keep the catalogue's order, so the
    // list does not change between scans without cause.
    std::stable_sort(kept.begin(), kept.end(), [](const AppEntry& a, const AppEntry& b) {
        return UnicodeText::compareInFinderOrder(a.name, b.name) < 0;
    });
    return kept;
}

} // namespace harbex
