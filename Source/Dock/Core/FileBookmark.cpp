#include "Dock/Core/FileBookmark.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"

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

struct Identity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
};

std::optional<Identity> identity(const std::string& path) {
    auto info = FileSystem::fileInfo(path, false);
    if (!info)
        return std::nullopt;
    return Identity{info->device, info->inode};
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
            auto info = FileSystem::fileInfo(entry.path, false);
            if (!info)
                return FileSystem::WalkDecision::skipDescendants;
            if (info->device == wanted.device && info->inode == wanted.inode) {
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
    object["path"] = path;
    object["device"] = id->device;
    object["inode"] = id->inode;
    const std::string text = compactText(object);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

std::optional<std::string> FileBookmark::resolve(const std::vector<std::uint8_t>& bookmark) {
    auto document = parseJsonObject(std::string_view(reinterpret_cast<const char*>(bookmark.data()), bookmark.size()));
    if (!document)
        return std::nullopt;
    auto path = document->find("path");
    auto device = document->find("device");
    auto inode = document->find("inode");
    if (path == document->end() || !path->is_string() || device == document->end() || !device->is_number_unsigned() ||
        inode == document->end() || !inode->is_number_unsigned())
        return std::nullopt;
    const Identity wanted{device->get<std::uint64_t>(), inode->get<std::uint64_t>()};
    const std::string oldPath = path->get<std::string>();
    if (auto here = identity(oldPath); here && here->device == wanted.device && here->inode == wanted.inode)
        return oldPath;
    return searchNear(oldPath, wanted);
}

std::optional<std::string> FileBookmark::volumeUUID(const std::string& path) {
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
