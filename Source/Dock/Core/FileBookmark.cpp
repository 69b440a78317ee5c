#include "Dock/Core/FileBookmark.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace harbex {

namespace {

// How much of the neighbourhood a resolution may look at: a moved folder is
// usually a sibling or a cousin of its old place, and a bookmark must never
// turn into a walk of the whole disk.
constexpr int ancestorsSearched = 2;
constexpr int entriesSearched = 5000;

// The search stays inside the home folder for items in it, and never walks "/".
bool mayWalk(const std::string& folder, const std::string& oldPath) {
    if (folder.size() <= 1)
        return false;
    const std::string home = FileSystem::homeDirectory();
    const bool inHome = oldPath.starts_with(home + "/");
    return !inHome || folder == home || folder.starts_with(home + "/");
}

// Device and inode alone do not name an item: a file system hands a freed
// inode to the next new entry at once, so a deleted folder's number soon
// belongs to an unrelated one. The birth time (where the file system keeps one)
// and the kind tell them apart.
struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::optional<bool> isFolder;
    std::optional<std::int64_t> birthSeconds;
    std::optional<std::uint32_t> birthNanoseconds;

    // A side that does not know its birth time or kind (an older bookmark, a
    // file system without birth times) is judged by what both know.
    bool matches(const Identity& other) const {
        if (device != other.device || inode != other.inode)
            return false;
        if (isFolder && other.isFolder && *isFolder != *other.isFolder)
            return false;
        if (birthSeconds && other.birthSeconds)
            return *birthSeconds == *other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
        return true;
    }
};

std::optional<Identity> identity(const std::string& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &status) != 0)
        return std::nullopt;
    Identity id;
    id.device = makedev(status.stx_dev_major, status.stx_dev_minor);
    id.inode = status.stx_ino;
    id.isFolder = S_ISDIR(status.stx_mode);
    if (status.stx_mask & STATX_BTIME) {
        id.birthSeconds = status.stx_btime.tv_sec;
        id.birthNanoseconds = status.stx_btime.tv_nsec;
    }
    return id;
}

std::optional<std::string> searchNear(const std::string& oldPath, Identity wanted) {
    int budget = entriesSearched;
    std::string folder = FileSystem::deletingLastPathComponent(oldPath);
    std::string searched; // the ancestor already walked, skipped inside the next one
    for (int level = 0; level < ancestorsSearched && mayWalk(folder, oldPath) && budget > 0; ++level) {
        std::optional<std::string> found;
        FileSystem::walkDirectory(folder, [&](const FileSystem::WalkEntry& entry) {
            if (--budget <= 0)
                return FileSystem::WalkDecision::stop;
            if (!searched.empty() && entry.path == searched)
                return FileSystem::WalkDecision::skipDescendants;
            auto info = identity(entry.path);
            if (!info)
                return FileSystem::WalkDecision::skipDescendants;
            if (info->matches(wanted)) {
                found = entry.path;
                return FileSystem::WalkDecision::stop;
            }
            // Other volumes mounted inside are not ours to look through.
            return info->device == wanted.device ? FileSystem::WalkDecision::continueWalking
                                                 : FileSystem::WalkDecision::skipDescendants;
        });
        if (found)
            return found;
        searched = folder;
        folder = FileSystem::deletingLastPathComponent(folder);
    }
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::uint8_t>> FileBookmark::make(const std::string& path) {
    auto id = identity(path);
    if (!id)
        return std::nullopt;
    Json object = Json::object();
    setPathMember(object, "path", path);
    object["device"] = id->device;
    object["inode"] = id->inode;
    object["kind"] = *id->isFolder ? "folder" : "file";
    if (id->birthSeconds) {
        object["birth"] = *id->birthSeconds;
        object["birthNanoseconds"] = *id->birthNanoseconds;
    }
    const std::string text = compactText(object);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<std::string> FileBookmark::resolve(const std::vector<std::uint8_t>& bookmark) {
    auto document = parseJsonObject(std::string_view(reinterpret_cast<const char*>(bookmark.data()), bookmark.size()));
    if (!document)
        return std::nullopt;
    const auto path = pathMember(*document, "path");
    auto device = document->find("device");
    auto inode = document->find("inode");
    if (!path || device == document->end() || !device->is_number_unsigned() || inode == document->end() ||
        !inode->is_number_unsigned())
        return std::nullopt;
    Identity wanted{device->get<std::uint64_t>(), inode->get<std::uint64_t>()};
    auto kind = document->find("kind");
    if (kind != document->end() && kind->is_string())
        wanted.isFolder = kind->get<std::string>() == "folder";
    auto birth = document->find("birth");
    auto birthNanoseconds = document->find("birthNanoseconds");
    if (birth != document->end() && birth->is_number_integer() && birthNanoseconds != document->end() &&
        birthNanoseconds->is_number_unsigned()) {
        wanted.birthSeconds = birth->get<std::int64_t>();
        wanted.birthNanoseconds = birthNanoseconds->get<std::uint32_t>();
    }
    const std::string oldPath = *path;
    if (auto here = identity(oldPath); here && here->matches(wanted))
        return oldPath;
    return searchNear(oldPath, wanted);
}

namespace {

std::function<std::optional<std::string>(const std::string&)>& volumeLookupForTesting() {
    static std::function<std::optional<std::string>(const std::string&)> lookup;
    return lookup;
}

} // namespace

void FileBookmark::setVolumeUUIDForTesting(std::function<std::optional<std::string>(const std::string& path)> lookup) {
    volumeLookupForTesting() = std::move(lookup);
}

std::optional<std::string> FileBookmark::volumeUUID(const std::string& path) {
    if (const auto& lookup = volumeLookupForTesting())
        return lookup(path);
    auto info = FileSystem::fileInfo(path);
    if (!info)
        return std::nullopt;
    constexpr const char* byUUID = "/dev/disk/by-uuid";
    for (const auto& name : FileSystem::contentsOfDirectory(byUUID)) {
        struct stat device {};
        if (::stat((std::string(byUUID) + "/" + name).c_str(), &device) == 0 && S_ISBLK(device.st_mode) &&
            device.st_rdev == info->device)
            return name;
    }
    return std::nullopt;
}

} // namespace harbex
