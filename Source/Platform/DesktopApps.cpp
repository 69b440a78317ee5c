/*
 * Builds a catalogue of installed applications from their desktop entries and finds them by id,
 * path, file type or window. A scan walks the folders in order of precedence, lets the first
 * readable entry of an id decide, then sorts and indexes what it kept. Lookups return pointers
 * into the catalogue, so the caller must hold on to it while using them. One catalogue is shared
 * by the process behind a mutex; replacing it leaves earlier holders with the one they have.
 */
#include "Platform/DesktopApps.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <set>
#include <unistd.h>

namespace harbex {

namespace {

// Empty parts are left out, so "a::b" gives "a" and "b", and a null value gives no parts.
std::vector<std::string> splitColons(const char* value) {
    std::vector<std::string> parts;
    if (!value)
        return parts;
    std::string text(value);
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find(':', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string lowercased(std::string text) {
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool intersects(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const auto& x : a) {
        if (std::find(b.begin(), b.end(), x) != b.end())
            return true;
    }
    return false;
}

// An empty `onlyShowIn` sets no limit, while one shared name in `notShowIn` is enough to hide the
// entry. An entry that is not listed can still be in the catalogue, where windows and file types
// may lead to it.
bool isListed(const DesktopEntry& entry, const std::vector<std::string>& desktops) {
    if (entry.noDisplay)
        return false;
    if (!entry.onlyShowIn.empty() && !intersects(entry.onlyShowIn, desktops))
        return false;
    if (intersects(entry.notShowIn, desktops))
        return false;
    return !entry.tryExec || DesktopApps::findProgram(*entry.tryExec);
}

// Programs that start other programs say nothing about which app a window is.
bool isLauncherProgram(const std::string& name) {
    static const std::set<std::string> launchers{
        "env",      "sh",         "bash", "dash",   "python", "python3",    "perl",
        "flatpak",  "snap",       "java", "mono",   "wine",   "gjs",        "exo-open",
        "xdg-open", "gtk-launch", "gio",  "pkexec", "sudo",   "su-to-root", "x-terminal-emulator"};
    return launchers.contains(name);
}

// Whether the entry starts its program as it is, with at most the files or URLs to open.
bool startsPlainly(const DesktopEntry& entry) {
    auto arguments = entry.execArguments();
    if (!arguments || arguments->empty())
        return false;
    // The program itself is skipped. "app %U" passes, "app --new-window %U" does not, and "app"
    // alone passes because nothing is left to check.
    return std::all_of(arguments->begin() + 1, arguments->end(),
                       [](const std::string& argument) { return argument.size() == 2 && argument[0] == '%'; });
}

// A settings dialog or a helper of an app, which shares its program.
bool isSettingsEntry(const DesktopEntry& entry) {
    const auto& categories = entry.categories;
    // The 8 is the length of ".desktop", with which the id must end: "foo-settings.desktop" gives
    // "foo-settings".
    const std::string stem = entry.id.substr(0, entry.id.size() - 8);
    return std::find(categories.begin(), categories.end(), "Settings") != categories.end() ||
           stem.ends_with("-settings") || stem.ends_with("-preferences");
}

// Which of several entries that fit a window is the app itself: higher is more likely.
int appRank(const DesktopApp& app) {
    // Each weight is larger than the lower ones together. A listed settings entry that starts
    // plainly gets 2 + 1 = 3 and still loses to an unlisted app entry, which has at least 4.
    int rank = 0;
    if (!isSettingsEntry(app.entry))
        rank += 4;
    if (startsPlainly(app.entry))
        rank += 2;
    if (app.listed && !app.entry.noDisplay)
        rank += 1;
    return rank;
}

std::mutex& sharedMutex() {
    static std::mutex mutex;
    return mutex;
}

// The returned reference is to be read or changed only while `sharedMutex()` is held.
std::shared_ptr<const DesktopApps>& sharedCatalogue() {
    static std::shared_ptr<const DesktopApps> catalogue;
    return catalogue;
}

} // namespace

std::vector<std::string> DesktopApps::dataFolders() {
    std::vector<std::string> folders;
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The user's folder comes first, which gives it precedence in `scan()` and marks its entries
    // as the user's own. A relative path in the variable is ignored.
    folders.push_back(dataHome && *dataHome == '/' ? std::string(dataHome) : SystemPaths::home() + "/.local/share");
    auto system = splitColons(std::getenv("XDG_DATA_DIRS"));
    if (system.empty())
        system = {"/usr/local/share", "/usr/share"};
    for (auto& folder : system) {
        // Trailing slashes go before the comparison, so "/usr/share/" and "/usr/share" count once;
        // the size check keeps "/" itself.
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (folder.front() == '/' && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(std::move(folder));
    }
    return folders;
}

std::vector<std::string> DesktopApps::applicationFolders() {
    std::vector<std::string> folders;
    for (const auto& folder : dataFolders())
        folders.push_back(folder + "/applications");
    return folders;
}

std::vector<std::string> DesktopApps::currentDesktops() { return splitColons(std::getenv("XDG_CURRENT_DESKTOP")); }

std::optional<std::string> DesktopApps::findProgram(const std::string& program) {
    if (program.empty())
        return std::nullopt;
    // A name with a slash is taken as a path and not looked up in PATH. The test for a regular
    // file is needed because folders can pass the X_OK check too.
    if (program.find('/') != std::string::npos) {
        if (FileSystem::isRegularFile(program) && ::access(program.c_str(), X_OK) == 0)
            return program;
        return std::nullopt;
    }
    const char* path = std::getenv("PATH");
    for (const auto& folder : splitColons(path ? path : "/usr/local/bin:/usr/bin:/bin")) {
        const std::string candidate = folder + "/" + program;
        if (FileSystem::isRegularFile(candidate) && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::nullopt;
}

DesktopApps DesktopApps::scan() { return scan(applicationFolders(), DesktopEntry::userLocale(), currentDesktops()); }

// `folders` runs from highest to lowest precedence, and the first one is taken as the user's.
DesktopApps DesktopApps::scan(const std::vector<std::string>& folders, const std::string& locale,
                              const std::vector<std::string>& desktops) {
    DesktopApps catalogue;
    std::set<std::string> claimed;
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::string& folder = folders[index];
        FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& item) {
            if (item.depth > 4)
                return FileSystem::WalkDecision::skipDescendants;
            if (item.isDirectory || !item.name.ends_with(".desktop"))
                return FileSystem::WalkDecision::continueWalking;
            // Cuts off the folder and the slash after it: under "/usr/share/applications", the
            // file "kde/foo.desktop" is left.
            const std::string id = DesktopEntry::idForRelativePath(item.path.substr(folder.size() + 1));
            if (claimed.contains(id))
                return FileSystem::WalkDecision::continueWalking;
            auto entry = DesktopEntry::read(item.path, id, locale);
            // An entry that does not read claims nothing, so a later folder can still supply the
            // id.
            if (!entry)
                return FileSystem::WalkDecision::continueWalking;
            // The first entry of an id decides, also when it hides the id.
            claimed.insert(id);
            if (entry->hidden || entry->type != "Application")
                return FileSystem::WalkDecision::continueWalking;
            // The id is already claimed here, so an entry whose program is missing also masks
            // those of later folders.
            if (entry->tryExec && !findProgram(*entry->tryExec))
                return FileSystem::WalkDecision::continueWalking;
            DesktopApp app;
            app.listed = isListed(*entry, desktops);
            app.isUserEntry = index == 0;
            // The entry is moved last, because `isListed` above still reads it.
            app.entry = std::move(*entry);
            catalogue.all.push_back(std::move(app));
            return FileSystem::WalkDecision::continueWalking;
        });
    }
    std::sort(catalogue.all.begin(), catalogue.all.end(),
              [](const DesktopApp& a, const DesktopApp& b) { return a.entry.id < b.entry.id; });
    // The indexes hold positions in `all`, so they are built after the sort, and a later change of
    // order would break them. Unlike pointers, positions stay right when the whole catalogue is
    // copied or moved, as `reload()` does.
    for (std::size_t i = 0; i < catalogue.all.size(); ++i) {
        catalogue.byID[catalogue.all[i].entry.id] = i;
        catalogue.byPath[FileSystem::standardizedPath(catalogue.all[i].entry.path)] = i;
    }
    return catalogue;
}

std::shared_ptr<const DesktopApps> DesktopApps::shared() {
    {
        std::lock_guard lock(sharedMutex());
        if (sharedCatalogue())
            return sharedCatalogue();
    }
    return reload();
}

std::shared_ptr<const DesktopApps> DesktopApps::reload() {
    // The scan runs before the lock is taken, so other threads can go on using the old catalogue
    // meanwhile.
    auto catalogue = std::make_shared<const DesktopApps>(scan());
    std::lock_guard lock(sharedMutex());
    sharedCatalogue() = catalogue;
    return catalogue;
}

void DesktopApps::replaceShared(std::shared_ptr<const DesktopApps> catalogue) {
    std::lock_guard lock(sharedMutex());
    sharedCatalogue() = std::move(catalogue);
}

// The next call of `shared()` scans again.
void DesktopApps::forgetShared() {
    std::lock_guard lock(sharedMutex());
    sharedCatalogue().reset();
}

std::vector<const DesktopApp*> DesktopApps::listed() const {
    std::vector<const DesktopApp*> result;
    for (const auto& app : all) {
        if (app.listed)
            result.push_back(&app);
    }
    return result;
}

const DesktopApp* DesktopApps::app(const std::string& id) const {
    auto it = byID.find(id);
    return it == byID.end() ? nullptr : &all[it->second];
}

const DesktopApp* DesktopApps::appAtPath(const std::string& path) const {
    // The path is brought into the same form as the index keys, otherwise equal files could miss
    // each other.
    auto it = byPath.find(FileSystem::standardizedPath(path));
    return it == byPath.end() ? nullptr : &all[it->second];
}

// Goes from the surest sign to the weakest: application id, declared window class, name in the
// entry's id, then started program. A later step runs only when the earlier ones found nothing,
// and within a step the highest `appRank` wins. Null means that no entry fits.
const DesktopApp* DesktopApps::appForWindow(const std::string& applicationID, const std::string& wmClass,
                                            const std::string& wmInstance, const std::string& executable) const {
    if (!applicationID.empty()) {
        const std::string id = applicationID.ends_with(".desktop") ? applicationID : applicationID + ".desktop";
        if (const DesktopApp* named = app(id))
            return named;
    }
    auto best = [](const DesktopApp* found, const DesktopApp& candidate) {
        // Only a strictly higher rank replaces the find, so on a tie the entry with the smaller id
        // stays.
        return !found || appRank(candidate) > appRank(*found) ? &candidate : found;
    };
    const std::string lowClass = lowercased(wmClass);
    const std::string lowInstance = lowercased(wmInstance);

    const DesktopApp* found = nullptr;
    for (const auto& app : all) {
        const auto& wanted = app.entry.startupWMClass;
        // This comparison minds upper and lower case, unlike the one by id below.
        if (wanted && !wmClass.empty() && (*wanted == wmClass || *wanted == wmInstance))
            found = best(found, app);
    }
    if (found)
        return found;
    auto names = [&](const std::string& name) { return !name.empty() && (name == lowClass || name == lowInstance); };
    for (const auto& app : all) {
        const std::string id = lowercased(app.entry.id.substr(0, app.entry.id.size() - 8)); // without ".desktop"
        // The part after the last dot counts as a name too: "org.gnome.Nautilus.desktop" becomes
        // "org.gnome.nautilus" and fits a window of class "Nautilus" through "nautilus".
        const auto dot = id.rfind('.');
        if (names(id) || (dot != std::string::npos && names(id.substr(dot + 1))))
            found = best(found, app);
    }
    if (found)
        return found;
    const std::string program = FileSystem::lastPathComponent(executable);
    // Without this stop, a window run by python3 would be given to some unrelated app whose entry
    // starts python3.
    if (program.empty() || isLauncherProgram(program))
        return nullptr;
    for (const auto& app : all) {
        auto started = app.entry.program();
        // Only the last path parts are compared, so an entry that starts "gimp" fits the
        // executable "/usr/bin/gimp".
        if (started && FileSystem::lastPathComponent(*started) == program)
            found = best(found, app);
    }
    return found;
}

// Types are compared as exact text, so an entry for "text/plain" is not found under another text
// type.
std::vector<const DesktopApp*> DesktopApps::appsForType(const std::string& mimeType) const {
    std::vector<const DesktopApp*> result;
    for (const auto& app : all) {
        if (std::find(app.entry.mimeTypes.begin(), app.entry.mimeTypes.end(), mimeType) != app.entry.mimeTypes.end())
            result.push_back(&app);
    }
    // Listed apps come first and unlisted ones stay as a fallback. The partition is stable, so
    // both groups keep the order by id.
    std::stable_partition(result.begin(), result.end(), [](const DesktopApp* app) { return app->listed; });
    return result;
}

} // namespace harbex
