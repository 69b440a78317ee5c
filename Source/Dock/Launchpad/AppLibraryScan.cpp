/*
 * Finds application bundles in the given folders and turns each into an entry, or hands over to
 * the desktop scan when desktop folders are set. Each bundle found yields an entry for the list
 * and a candidate for the choice among duplicates, which decides who stays and under what name;
 * the rest is sorted in Finder order. The functions keep no state between calls, so they can run
 * on the scan's thread with nothing but the setup they are given.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppsFolderDuplicates.h"
#include "Foundation/FileSystem.h"
#include "Foundation/UnicodeText.h"
#include "Platform/AppBundle.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <set>
#include <utility>

namespace harbex {

namespace {

// The keys are the last part of a category identifier and are compared exactly, in lower case.
constexpr std::array<std::pair<std::string_view, std::string_view>, 21> categoryTitles{{
    {"games", "Games"},
    {"developer-tools", "Developer Tools"},
    {"social-networking", "Social Networking"},
    {"graphics-design", "Graphics & Design"},
    {"health-fitness", "Health & Fitness"},
    {"photography", "Photography"},
    {"video", "Video"},
    {"music", "Music"},
    {"productivity", "Productivity"},
    {"utilities", "Utilities"},
    {"business", "Business"},
    {"education", "Education"},
    {"entertainment", "Entertainment"},
    {"finance", "Finance"},
    {"lifestyle", "Lifestyle"},
    {"medical", "Medical"},
    {"news", "News"},
    {"reference", "Reference"},
    {"sports", "Sports"},
    {"travel", "Travel"},
    {"weather", "Weather"},
}};

// First letter upper case, the rest lower case.
std::string capitalized(std::string_view word) {
    std::string result(word);
    for (char& c : result)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!result.empty())
        result[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(result[0])));
    return result;
}

} // namespace

std::string AppLibrary::categoryTitle(std::string_view raw) {
    // Only the part after the last dot counts: "public.app-category.developer-tools" gives
    // "developer-tools" and so "Developer Tools". Without a dot the whole text is used.
    const auto dot = raw.rfind('.');
    const std::string_view slug = dot == std::string_view::npos ? raw : raw.substr(dot + 1);
    for (const auto& [key, title] : categoryTitles) {
        if (key == slug)
            return std::string(title);
    }
    // Gathers the kinds of games under one title: "puzzle-games" becomes "Games".
    if (slug.ends_with("-games"))
        return "Games";
    std::string title;
    std::size_t start = 0;
    // An unknown slug is made readable: "home-automation" gives "Home Automation". The bound
    // includes the size, as a dash at the end leaves `start` there; substr then yields an empty
    // part, which is skipped like that between two dashes.
    while (start <= slug.size()) {
        const auto dash = slug.find('-', start);
        const auto part = slug.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
        if (!part.empty()) {
            if (!title.empty())
                title += ' ';
            title += capitalized(part);
        }
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    return title;
}

} // namespace harbex

namespace harbex {

namespace {

// Folders the file browser shows as one item; the scan never looks inside them.
bool isPackage(const std::string& name) {
    static const std::set<std::string> extensions{"app", "bundle", "framework", "plugin", "kext", "appex", "xpc"};
    // Case counts here too, so a folder named "Tool.APP" is walked like an ordinary one.
    return extensions.contains(FileSystem::pathExtension(name));
}

std::string resolvedLink(const std::string& path) {
    std::error_code error;
    auto target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

// Empty text is blank as well, since nothing is found in it.
bool isBlank(const std::string& text) { return text.find_first_not_of(" \t") == std::string::npos; }

std::optional<std::string> textValue(const PlistValue& info, const char* key) {
    const PlistValue* value = info.find(key);
    return value ? value->asString() : std::nullopt;
}

} // namespace

AppCandidate AppLibrary::candidate(const AppEntry& entry, const std::string& location) {
    // A bundle that cannot be read still becomes a candidate, with an empty dictionary in place of
    // its information.
    auto bundle = AppBundle::read(entry.url);
    return AppCandidate::make(entry, location, bundle ? bundle->info : PlistValue(PlistValue::Dictionary{}));
}

AppEntry AppLibrary::entry(const std::string& bundlePath, const std::optional<std::string>& folder,
                           const ScanSetup& setup) {
    // An unreadable bundle still gives an entry: its name comes from the file name, and
    // identifier, version and category stay unset.
    auto bundle = AppBundle::read(bundlePath);
    const PlistValue info = bundle ? bundle->info : PlistValue(PlistValue::Dictionary{});

    AppEntry entry;
    entry.id = FileSystem::standardizedPath(bundlePath);
    entry.url = bundlePath;
    // What the file browser shows: the localized display name, else the file name.
    std::string name = textValue(info, "CFBundleDisplayName").value_or(FileSystem::lastPathComponent(bundlePath));
    // Applies to the display name as well as the file name: "Notes.app" becomes "Notes".
    if (name.ends_with(".app"))
        name.resize(name.size() - 4);
    entry.name = name;
    entry.bundleID = textValue(info, "CFBundleIdentifier");
    entry.version = textValue(info, "CFBundleShortVersionString");
    entry.build = textValue(info, "CFBundleVersion");
    if (auto category = textValue(info, "LSApplicationCategoryType"); category && !isBlank(*category))
        entry.category = categoryTitle(*category);
    entry.folder = folder;

    const AppMetadata metadata = setup.metadata ? setup.metadata(bundlePath) : AppMetadata{};
    entry.lastUsed = metadata.lastUsed;
    auto bundleInfo = FileSystem::fileInfo(bundlePath);
    // Spotlight's date of adding wins, because the creation date may be older than the arrival on
    // this machine. The latter stands in when Spotlight has no date.
    entry.installed = metadata.dateAdded;
    if (!entry.installed && bundleInfo)
        entry.installed = bundleInfo->creationDate;
    // Info.plist is asked first because a folder's own modification time changes only with its
    // direct contents, so replacing files deeper in the bundle would not show there.
    if (auto plist = FileSystem::fileInfo(bundlePath + "/Contents/Info.plist"))
        entry.updated = plist->modificationDate;
    else if (bundleInfo)
        entry.updated = bundleInfo->modificationDate;
    return entry;
}

std::vector<AppEntry> AppLibrary::scan(const ScanSetup& setup) {
    if (!setup.desktopFolders.empty())
        return scanDesktop(setup);
    // A bundle reached twice, for instance directly and through a link, is taken once. The first
    // find wins, so the order of the folders decides its location.
    std::set<std::string> taken;
    std::vector<AppEntry> entries;
    std::vector<AppCandidate> candidates;

    auto take = [&](const std::string& url, const std::optional<std::string>& folder, const std::string& location) {
        const std::string id = FileSystem::standardizedPath(url);
        if (!taken.insert(id).second)
            return;
        entries.push_back(entry(url, folder, setup));
        // Both lists are filled here and nowhere else, one candidate to each entry.
        candidates.push_back(candidate(entries.back(), location));
    };

    for (const auto& scanned : setup.folders) {
        for (const auto& name : FileSystem::contentsOfDirectory(scanned.path)) {
            if (name.starts_with("."))
                continue;
            const std::string path = FileSystem::appendingPathComponent(scanned.path, name);
            // Asks about the item itself and not a link's target, so that a linked app can be
            // recognized below.
            const auto info = FileSystem::fileInfo(path, false);
            // The extension test is case-sensitive, as the Mac's is for bundles.
            if (FileSystem::pathExtension(name) == "app") {
                // A linked app is taken under its target's path and so shares the id of a direct
                // find. Apps at the top level belong to no folder.
                take(info && info->isSymlink ? resolvedLink(path) : path, std::nullopt, scanned.label);
                continue;
            }
            if (!info || !info->isDirectory)
                continue;
            FileSystem::walkDirectory(path, [&](const FileSystem::WalkEntry& item) {
                if (item.name.starts_with("."))
                    return FileSystem::WalkDecision::skipDescendants;
                // Tested before the app check, so an app at depth 4 or below is not taken. This
                // bounds the walk in deep folder trees.
                if (item.depth >= 4)
                    return FileSystem::WalkDecision::skipDescendants;
                // The folder is the one at the top level, however deep the app lies:
                // Tools/Extra/X.app is filed under "Tools".
                if (FileSystem::pathExtension(item.name) == "app")
                    take(item.path, name, name);
                // An app is itself a package, so helper apps inside it do not enter the list.
                return isPackage(item.name) ? FileSystem::WalkDecision::skipDescendants
                                            : FileSystem::WalkDecision::continueWalking;
            });
        }
    }

    // Works on all candidates at once, after the last folder, because duplicates may lie in
    // different folders. An entry whose id has no name in the result is dropped below.
    const auto names = AppsFolderDuplicates::resolve(candidates);
    std::vector<AppEntry> kept;
    for (auto& e : entries) {
        auto name = names.find(e.id);
        if (name == names.end())
            continue;
        e.name = name->second;
        kept.push_back(std::move(e));
    }
    // Apps with equal names stay in the order in which they were found.
    std::stable_sort(kept.begin(), kept.end(), [](const AppEntry& a, const AppEntry& b) {
        return UnicodeText::compareInFinderOrder(a.name, b.name) < 0;
    });
    return kept;
}

} // namespace harbex
