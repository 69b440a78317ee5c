/*
 * Moves items into a trash folder on their own volume, lists the trash folders there are, and
 * empties them. trashFor compares device numbers to choose the folder, moveToTrash writes the
 * record and then renames the item into place, and emptyAll erases the home trash and the volume
 * trashes used so far. The set of used trashes is the one piece of shared state, guarded by
 * usedMutex; it lives in memory only, so a volume's trash used in an earlier run is not emptied
 * until something is moved there again.
 */
#include "Platform/FreedesktopTrash.h"

#include "Foundation/FileSystem.h"
#include "Platform/SystemPaths.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex::FreedesktopTrash {

namespace {

// With `follow` false a link is described itself, not its target. Any failure gives none, not just
// a missing path.
std::optional<struct stat> statOf(const std::string& path, bool follow = true) {
    struct stat info {};
    if ((follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    return info;
}

// The device of a place that may not exist yet: that of its nearest existing folder.
dev_t deviceOf(std::string path) {
    // If only "/home/a" exists, "/home/a/.local/share/Trash" is shortened step by step until
    // "/home/a" answers with its device.
    while (!path.empty()) {
        if (auto info = statOf(path))
            return info->st_dev;
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || path == "/")
            break;
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return 0;
}

// The top folder of the volume that holds `path`: the highest folder above it on the same device.
std::string volumeTop(const std::string& path, dev_t device) {
    std::string top = FileSystem::deletingLastPathComponent(path);
    // For "/media/usb/a/b" with a volume mounted at "/media/usb", the climb goes from
    // "/media/usb/a" to "/media/usb" and stops there, as "/media" is on another device.
    while (top != "/") {
        const std::string parent = FileSystem::deletingLastPathComponent(top);
        auto info = statOf(parent);
        if (!info || info->st_dev != device)
            break;
        top = parent;
    }
    return top;
}

// A folder we own and may write: made when missing (mode 0700), never through a link.
bool ownFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // Checked after mkdir so that a folder that was already there meets the same conditions as a
    // new one. Because the link is not followed, a link to a folder fails S_ISDIR.
    auto info = statOf(path, false);
    return info && S_ISDIR(info->st_mode) && info->st_uid == ::getuid();
}

// The order matters: mkdir makes one level only, so the trash folder must exist before its two
// subfolders.
bool prepare(const std::string& trash) {
    return ownFolder(trash) && ownFolder(trash + "/files") && ownFolder(trash + "/info");
}

std::string percentEncoded(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Each other byte becomes "%" and its two hex halves: "a b%" is written as "a%20b%25".
    for (unsigned char c : path) {
        if (std::isalnum(c) || std::strchr("/-_.~!$&'()*+,;=:@", c)) {
            out += static_cast<char>(c);
            continue;
        }
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
    }
    return out;
}

std::string uid() { return std::to_string(::getuid()); }

// The volumes' trash folders this run moved items into.
std::mutex usedMutex;
std::set<std::string>& usedVolumeTrashes() {
    static std::set<std::string> used;
    return used;
}

} // namespace

std::string homeTrash() {
    // A relative or empty XDG_DATA_HOME is ignored, as if it were not set.
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && data[0] == '/')
        return FileSystem::standardizedPath(data) + "/Trash";
    return SystemPaths::home() + "/.local/share/Trash";
}

bool makeHomeTrash() {
    const std::string home = homeTrash();
    // The parents are made first, since prepare can't make missing levels above the trash.
    if (!FileSystem::createDirectories(FileSystem::deletingLastPathComponent(home), 0700))
        return false;
    return prepare(home);
}

Expected<std::string> trashFor(const std::string& path) {
    // Not following links lets a link be trashed as itself, even when its target is gone or on
    // another volume.
    auto info = statOf(path, false);
    if (!info)
        return makeError("“" + FileSystem::lastPathComponent(path) + "” can’t be found.");
    const std::string home = homeTrash();
    // The home trash may not exist yet, so its device comes from the nearest folder that does. The
    // devices must match because rename can't move an item between volumes.
    if (deviceOf(home) == info->st_dev) {
        if (!makeHomeTrash())
            return makeError("The trash folder “" + home + "” can’t be made.");
        return home;
    }
    const std::string top = volumeTop(path, info->st_dev);
    // The root becomes an empty prefix, so the names below start with one slash rather than two.
    const std::string base = top == "/" ? "" : top;
    // A shared ".Trash" counts only when it is a real, sticky folder.
    if (auto shared = statOf(base + "/.Trash", false);
        shared && S_ISDIR(shared->st_mode) && (shared->st_mode & S_ISVTX)) {
        const std::string mine = base + "/.Trash/" + uid();
        if (prepare(mine))
            return mine;
    }
    // Also reached when a shared ".Trash" exists but the user's folder in it can't be prepared.
    const std::string own = base + "/.Trash-" + uid();
    if (prepare(own))
        return own;
    return makeError("The volume of “" + FileSystem::lastPathComponent(path) + "” has no trash this account may use.");
}

bool isInTrash(const std::string& path) {
    const std::string standardized = FileSystem::standardizedPath(path);
    auto inside = [&](const std::string& trash) {
        // The slash in the prefix test keeps a neighbour such as "files-old" from counting. Paths
        // under "info" are not counted either.
        const std::string files = trash + "/files";
        return standardized == files || standardized.starts_with(files + "/") || standardized == trash;
    };
    if (inside(homeTrash()))
        return true;
    for (const auto& trash : volumeTrashes())
        if (inside(trash))
            return true;
    return false;
}

std::string infoText(const std::string& originalPath, Date deletedAt) {
    // Fractions of a second are dropped.
    const std::time_t seconds = static_cast<std::time_t>(deletedAt.secondsSince1970);
    std::tm local{};
    localtime_r(&seconds, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + percentEncoded(originalPath) + "\nDeletionDate=" + date + "\n";
}

Expected<std::string> moveToTrash(const std::string& path, Date deletedAt,
                                  const std::function<std::string(int)>& rename) {
    const std::string source = FileSystem::standardizedPath(path);
    auto trash = trashFor(source);
    if (!trash)
        return trash.error();
    // Items in the home trash remember their absolute place; those in a
    // volume's trash their place on the volume, which may mount elsewhere later.
    std::string original = source;
    if (*trash != homeTrash()) {
        // "/media/usb/.Trash/1000" loses two components and "/media/usb/.Trash-1000" one; both
        // give "/media/usb", so "/media/usb/a/b" is recorded as "a/b". On a volume mounted at "/"
        // the path stays absolute.
        const std::string top = FileSystem::deletingLastPathComponent(
            trash->find("/.Trash/") != std::string::npos ? FileSystem::deletingLastPathComponent(*trash) : *trash);
        if (top != "/" && source.starts_with(top + "/"))
            original = source.substr(top.size() + 1);
    }
    const std::string text = infoText(original, deletedAt);
    std::string name = FileSystem::lastPathComponent(source);
    // The first attempt uses the item's own name and later ones ask `rename`, from 1 up to 999.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        if (attempt > 1)
            name = rename(attempt - 1);
        const std::string info = *trash + "/info/" + name + ".trashinfo";
        const std::string destination = *trash + "/files/" + name;
        // The record claims the name; an item already there under it loses nothing.
        const int fd = ::open(info.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            // O_EXCL makes creating the record fail if it exists, so two threads or programs can't
            // both claim a name; the loser tries the next one.
            if (errno == EEXIST)
                continue;
            return makeError("The trash record of “" + name + "” can’t be written: " + std::strerror(errno) + ".");
        }
        const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::close(fd);
        // An item may lie in "files" without a record, and rename could replace it. So the claim
        // is withdrawn and another name tried; a dangling link counts as taken too.
        if (!written || statOf(destination, false)) {
            ::unlink(info.c_str());
            if (!written)
                return makeError("The trash record of “" + name + "” can’t be written.");
            continue;
        }
        if (::rename(source.c_str(), destination.c_str()) != 0) {
            // Saved first because unlink may change errno.
            const int error = errno;
            ::unlink(info.c_str());
            return makeError("The item “" + FileSystem::lastPathComponent(source) +
                             "” can’t be moved to the Trash: " + std::strerror(error) + ".");
        }
        // The home trash is not noted, as emptyAll empties it in any case.
        if (*trash != homeTrash()) {
            std::lock_guard lock(usedMutex);
            usedVolumeTrashes().insert(*trash);
        }
        return destination;
    }
    return makeError("The Trash has no free name for “" + FileSystem::lastPathComponent(source) + "”.");
}

std::vector<std::string> volumeTrashes() {
    std::vector<std::string> found;
    std::ifstream mounts("/proc/self/mounts");
    std::string line;
    const std::string home = FileSystem::standardizedPath(homeTrash());
    while (std::getline(mounts, line)) {
        std::istringstream fields(line);
        std::string device, point;
        if (!(fields >> device >> point))
            continue;
        // Mount points write spaces and the like as octal escapes.
        std::string decoded;
        for (std::size_t i = 0; i < point.size(); ++i) {
            // A backslash needs three characters after it: "my\040disk" has octal 040, which is
            // 32, a space, and decodes to "my disk". The loop's own step passes the backslash.
            if (point[i] == '\\' && i + 3 < point.size()) {
                decoded += static_cast<char>(std::strtol(point.substr(i + 1, 3).c_str(), nullptr, 8));
                i += 3;
            } else {
                decoded += point[i];
            }
        }
        const std::string base = decoded == "/" ? "" : decoded;
        for (const std::string& candidate : {base + "/.Trash/" + uid(), base + "/.Trash-" + uid()}) {
            // A trash counts only as a real folder owned by this user; a link or another account's
            // folder is passed over.
            auto info = statOf(candidate, false);
            if (info && S_ISDIR(info->st_mode) && info->st_uid == ::getuid() && candidate != home)
                found.push_back(candidate);
        }
    }
    return found;
}

Status empty(const std::string& trashFolder) {
    // Items go before records, so when an item can't be removed the function returns with the
    // records still in place. A later call clears any whose items are already gone.
    for (const char* part : {"/files", "/info"}) {
        const std::string folder = trashFolder + part;
        for (const auto& name : FileSystem::contentsOfDirectory(folder))
            if (auto removed = FileSystem::removeItem(FileSystem::appendingPathComponent(folder, name)); !removed)
                return makeError("The Trash couldn’t be emptied: " + removed.error().message);
    }
    ::unlink((trashFolder + "/directorysizes").c_str());
    return {};
}

Status emptyAll() {
    // A failure doesn't stop the other folders from being emptied; the first error is the one
    // returned.
    Status result = empty(homeTrash());
    std::set<std::string> used;
    {
        // Copied so that the lock is not held while files are erased, which would hold up moves to
        // a volume's trash.
        std::lock_guard lock(usedMutex);
        used = usedVolumeTrashes();
    }
    for (const auto& trash : used)
        if (auto emptied = empty(trash); !emptied && result)
            result = emptied;
    return result;
}

} // namespace harbex::FreedesktopTrash
