/*
 * Builds the launcher's grid list and edits the folders in the app library. Each edit copies the
 * library's folder list, changes the copy and hands it back through saveFolders, so nothing
 * changes in the library when an edit returns early. Folders are addressed by token, apps by id.
 * Edits that move apps between folders also drop the folders left empty.
 */
#include "Dock/Launchpad/LauncherFolders.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <set>

namespace harbex {

namespace {

std::vector<LauncherFolder> withoutEmpty(std::vector<LauncherFolder> list) {
    std::erase_if(list, [](const LauncherFolder& f) { return f.apps.empty(); });
    return list;
}

// Strips only ASCII blanks at both ends; blanks inside the name and the bytes of multi-byte
// characters stay.
std::string trimmedName(const std::string& text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

} // namespace

std::vector<AppEntry> LauncherFolders::gridEntries(const AppLibrary& library, bool searching) {
    std::set<std::string> members;
    for (const auto& folder : library.folders.get())
        members.insert(folder.apps.begin(), folder.apps.end());

    // Each entry travels with its sort key, because a folder may sort under its anchor app's name
    // instead of its own.
    std::vector<std::pair<std::string, AppEntry>> keyed;
    for (const auto& app : library.apps.get()) {
        if (searching || !members.contains(app.id))
            keyed.emplace_back(app.name, app);
    }
    // Folders are appended after all apps; the stable sort relies on this to keep an app ahead of
    // a folder with an equal key. An anchor that is no longer among the library's apps leaves the
    // folder under its own name.
    for (const auto& folder : library.folders.get()) {
        std::string key = folder.name;
        if (folder.anchor) {
            for (const auto& app : library.apps.get()) {
                if (app.id == *folder.anchor) {
                    key = app.name;
                    break;
                }
            }
        }
        keyed.emplace_back(std::move(key), library.entry(folder));
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return UnicodeText::compareInFinderOrder(a.first, b.first) < 0;
    });
    std::vector<AppEntry> result;
    result.reserve(keyed.size());
    for (auto& [key, entry] : keyed)
        result.push_back(std::move(entry));
    return result;
}

std::optional<LauncherFolder> LauncherFolders::folderContaining(const AppLibrary& library, const std::string& app) {
    for (const auto& folder : library.folders.get()) {
        if (std::find(folder.apps.begin(), folder.apps.end(), app) != folder.apps.end())
            return folder;
    }
    return std::nullopt;
}

LauncherFolder LauncherFolders::makeFolder(AppLibrary& library, const std::vector<std::string>& apps,
                                           const Namer& namer) {
    auto list = library.folders.get();
    // The apps leave their old folders before the new one joins the list, so none of them ends up
    // in two places.
    for (auto& folder : list)
        std::erase_if(folder.apps,
                      [&](const std::string& id) { return std::find(apps.begin(), apps.end(), id) != apps.end(); });
    LauncherFolder made;
    made.id = UUID::random();
    made.name = namer ? namer(apps) : "Folder";
    made.apps = apps;
    if (!apps.empty())
        made.anchor = apps.front();
    // Set before the save, so anything that reacts to the saved folders can already see which one
    // is new.
    library.justMadeFolder = made.token();
    list.push_back(made);
    library.saveFolders(withoutEmpty(std::move(list)));
    return made;
}

// An unknown token changes nothing. Adding an app the folder already has does not duplicate it,
// though the list is still saved.
void LauncherFolders::add(AppLibrary& library, const std::string& app, const std::string& token) {
    auto list = library.folders.get();
    auto target = std::find_if(list.begin(), list.end(), [&](const LauncherFolder& f) { return f.token() == token; });
    if (target == list.end())
        return;
    // Only the app lists inside the folders shrink here, not the outer list, so the target
    // iterator stays valid until the list is moved away.
    for (auto& folder : list) {
        if (folder.token() != token)
            std::erase(folder.apps, app);
    }
    if (std::find(target->apps.begin(), target->apps.end(), app) == target->apps.end())
        target->apps.push_back(app);
    library.saveFolders(withoutEmpty(std::move(list)));
}

// The folder's anchor is left as it is, so a folder whose anchor app is taken out still sorts
// under that app's name.
void LauncherFolders::takeOut(AppLibrary& library, const std::string& app) {
    auto list = library.folders.get();
    for (auto& folder : list)
        std::erase(folder.apps, app);
    library.saveFolders(withoutEmpty(std::move(list)));
}

// A name of blanks only is ignored, and an unchanged name causes no save.
void LauncherFolders::renameFolder(AppLibrary& library, const std::string& token, const std::string& name) {
    const std::string wanted = trimmedName(name);
    if (wanted.empty())
        return;
    auto list = library.folders.get();
    auto target = std::find_if(list.begin(), list.end(), [&](const LauncherFolder& f) { return f.token() == token; });
    if (target == list.end() || target->name == wanted)
        return;
    target->name = wanted;
    library.saveFolders(std::move(list));
}

// The given list replaces the members outright, so it has to hold every app that should stay.
void LauncherFolders::reorder(AppLibrary& library, const std::vector<std::string>& apps, const std::string& token) {
    auto list = library.folders.get();
    auto target = std::find_if(list.begin(), list.end(), [&](const LauncherFolder& f) { return f.token() == token; });
    if (target == list.end())
        return;
    target->apps = apps;
    library.saveFolders(std::move(list));
}

// The members are copied first, because the folder is gone from the library after the save. The
// pinned row is updated either way: with the members in the folder's place, or with an empty list
// when they are not kept.
void LauncherFolders::ungroup(AppLibrary& library, const std::string& token, bool keepsItems) {
    std::vector<std::string> members;
    if (const LauncherFolder* folder = library.folder(token))
        members = folder->apps;
    auto list = library.folders.get();
    std::erase_if(list, [&](const LauncherFolder& f) { return f.token() == token; });
    library.saveFolders(std::move(list));
    if (!keepsItems)
        members.clear();
    library.replacePinned(token, members);
}

// Order counts: apps a, b, c, d, e give "a|b|c|d", and swapping a and b gives another key.
std::string LauncherFolders::iconKey(const LauncherFolder& folder) {
    std::string key;
    for (std::size_t i = 0; i < folder.apps.size() && i < 4; ++i)
        key += (i ? "|" : "") + folder.apps[i];
    return key;
}

} // namespace harbex
