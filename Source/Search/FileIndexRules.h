#pragma once

#include "Search/DirectoryListing.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace harbex {

// Record kinds of the file index.
namespace FileKind {
constexpr std::uint8_t file = 0;
constexpr std::uint8_t folder = 1;
constexpr std::uint8_t package = 2;
constexpr std::uint8_t removedBit = 0x80;
} // namespace FileKind

// What the walk keeps out and how it classifies what it keeps.
class FileIndexRules {
public:
    // `resolveSystemPath` maps a macOS system place ("/System", "/Volumes") to
    // where it lives on this machine; both forms are skipped. `skippedFolders`
    // are left out as well (folders walked as roots of their own, folders
    // that are no part of the user's machine).
    FileIndexRules(std::string homeFolder, const std::function<std::string(std::string_view)>& resolveSystemPath,
                   const std::vector<std::string>& skippedFolders = {});

    // True when the entry is left out entirely (not recorded, not walked).
    bool skips(const Listed& entry, const std::string& path, bool fullAccess) const;
    bool skipsFolder(std::string_view name, const std::string& path, bool fullAccess) const;

    static std::uint8_t classify(const Listed& entry);
    static bool isPackageExtension(std::string_view name);
    // "/" + "Users" is "/Users"; "/a" + "b" is "/a/b".
    static std::string join(const std::string& folder, std::string_view name);
    // Whether `path` is one of `roots` or lies below one, read as written: a
    // zero byte (the system reads a path only up to it) or an empty, "." or
    // ".." part would make the system list another folder than the one meant.
    static bool isWithin(std::string_view path, const std::vector<std::string>& roots);

    const std::string& homeFolder() const { return home; }

private:
    std::string home;
    std::unordered_set<std::string> systemFolders;
    std::unordered_set<std::string> privateHomeFolders; // without Full Disk Access: ~/Library
};

// The folders that are walked and watched: "/" and the system applications
// folder, then, with Full Disk Access, the local volumes other than the root
// file system, in mount order.
std::vector<std::string> standardFileIndexRoots(bool fullAccess,
                                                const std::function<std::string(std::string_view)>& resolveSystemPath,
                                                const std::vector<std::string>& localVolumes);

// The roots on the user's own Linux desktop: the machine's "/", the home (a
// root of its own, so that it is walked wherever it lies; the walk of "/"
// leaves it to that root) and the local volumes, in mount order.
std::vector<std::string> desktopFileIndexRoots(const std::string& home, const std::vector<std::string>& localVolumes);

// The Mac's roots as this machine holds them: its "/" is the system root that
// the Mac's places resolve under, and the user's home lies beside it rather
// than under "/Users", so it becomes a root of its own. Anything else on this
// disk (other users' trees, build folders, /srv) is no part of that Mac and is
// neither walked nor watched. Where the system root is "/" this changes nothing.
std::vector<std::string> fileIndexRootsOnThisMachine(const std::vector<std::string>& macRoots,
                                                     const std::string& systemRoot, const std::string& home);

// Mount points of local disk file systems other than "/", read from
// /proc/self/mounts in mount order (pseudo, network and hidden mounts left out).
std::vector<std::string> localVolumeMountPoints(const std::string& mountsFile = "/proc/self/mounts");

} // namespace harbex
