/*
 * Decides what the file index leaves out, how an entry is classed and where a walk starts. The
 * constructor gathers the fixed path lists and the caller's own into sets of full paths; skips()
 * then tests an entry's name and flags and asks skipsFolder() about folders. The path helpers work
 * on text alone. The free functions at the end build lists of root folders and of mounted local
 * volumes, and only the one for volumes asks the file system.
 */
#include "Search/FileIndexRules.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace harbex {

namespace {

// Compared with the folder's own name, so they apply at any depth, and in this exact spelling:
// "caches" is not skipped by this list.
constexpr std::array<std::string_view, 6> skippedFolderNames = {"node_modules", "Pods",   "__pycache__",
                                                                "Caches",       ".build", ".Trashes"};

// Compared with a whole path: "/usr" matches, "/usr/lib" does not, so the contents are left out
// only if the caller does not descend into a skipped folder.
constexpr std::array<std::string_view, 18> macSystemFolders = {"/System",
                                                               "/private",
                                                               "/dev",
                                                               "/usr",
                                                               "/bin",
                                                               "/sbin",
                                                               "/cores",
                                                               "/etc",
                                                               "/tmp",
                                                               "/var",
                                                               "/opt",
                                                               "/nix",
                                                               "/Volumes",
                                                               "/Library/Caches",
                                                               "/Library/Developer",
                                                               "/Library/Apple",
                                                               "/Library/Updates",
                                                               "/Library/Logs"};

// Linux keeps its pseudo file systems and run-time state here; none of it is
// anything a person looks for by name.
constexpr std::array<std::string_view, 6> linuxPseudoFolders = {"/proc", "/sys",  "/run",
                                                                "/dev",  "/snap", "/lost+found"};

// Without the dot and compared by exact case. The declared size must equal the number of names:
// surplus elements would be empty strings, and a name ending in a dot, such as "notes.", would
// then pass as a package.
constexpr std::array<std::string_view, 50> packageExtensions = {"app",
                                                                "bundle",
                                                                "framework",
                                                                "plugin",
                                                                "kext",
                                                                "photoslibrary",
                                                                "musiclibrary",
                                                                "tvlibrary",
                                                                "xcarchive",
                                                                "rtfd",
                                                                "pages",
                                                                "numbers",
                                                                "key",
                                                                "logicx",
                                                                "band",
                                                                "fcpbundle",
                                                                "imovielibrary",
                                                                "xcodeproj",
                                                                "xcworkspace",
                                                                "playground",
                                                                "sparsebundle",
                                                                "pkg",
                                                                "mpkg",
                                                                "saver",
                                                                "prefPane",
                                                                "qlgenerator",
                                                                "mdimporter",
                                                                "appex",
                                                                "lproj",
                                                                "nib",
                                                                "storyboardc",
                                                                "scptd",
                                                                "workflow",
                                                                "docset",
                                                                "dSYM",
                                                                "driver",
                                                                "help",
                                                                "component",
                                                                "vst",
                                                                "vst3",
                                                                "aaxplugin",
                                                                "xpc",
                                                                "systemextension",
                                                                "dext",
                                                                "wdgt",
                                                                "lbaction",
                                                                "alfredworkflow",
                                                                "safariextz",
                                                                "mlmodelc",
                                                                "car"};

// /proc/self/mounts writes space, tab, newline and backslash as three octal digits.
std::string unescapedMountPoint(const std::string& field) {
    std::string decoded;
    for (std::size_t i = 0; i < field.size(); ++i) {
        // Needs three characters after the backslash. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a
        // space; the 3 added to i and the loop's own step pass all four characters.
        if (field[i] == '\\' && i + 3 < field.size()) {
            decoded += char((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
            continue;
        }
        decoded += field[i];
    }
    return decoded;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

} // namespace

// With `resolveSystemPath` both the listed and the resolved path are entered, so either spelling
// is skipped. The Linux list is added on every platform.
FileIndexRules::FileIndexRules(std::string homeFolder,
                               const std::function<std::string(std::string_view)>& resolveSystemPath,
                               const std::vector<std::string>& skippedFolders)
    : home(std::move(homeFolder)) {
    for (auto path : macSystemFolders) {
        systemFolders.emplace(path);
        if (resolveSystemPath)
            systemFolders.insert(resolveSystemPath(path));
    }
    for (auto path : linuxPseudoFolders)
        systemFolders.emplace(path);
    // "/" is left out because it would make skipsFolder() refuse the root itself.
    for (const auto& path : skippedFolders)
        if (!path.empty() && path != "/")
            systemFolders.insert(path);
    // Desktop, Documents and Downloads are the user's own here: nothing
    // withholds them from the user's programs, so they are always walked.
    privateHomeFolders.insert(home + "/Library");
}

// `fullAccess` lifts only the last test, on the home's Library folder; even then "Library/Caches"
// is still left out through its name.
bool FileIndexRules::skipsFolder(std::string_view name, const std::string& path, bool fullAccess) const {
    for (auto skipped : skippedFolderNames)
        if (name == skipped)
            return true;
    if (name.starts_with("DerivedData"))
        return true;
    if (systemFolders.contains(path))
        return true;
    return !fullAccess && privateHomeFolders.contains(path);
}

bool FileIndexRules::skips(const Listed& entry, const std::string& path, bool fullAccess) const {
    // The empty test must come first, as name[0] is read next. Dot names are gone before the
    // exception for apps below: ".x.app" is skipped, while "X.app" with the hidden flag is kept.
    if (entry.name.empty() || entry.name[0] == '.')
        return true;
    if (entry.hidden && !endsWith(entry.name, ".app"))
        return true;
    return entry.isFolder && skipsFolder(entry.name, path, fullAccess);
}

// Takes the whole name and looks after its last dot: "Foo.app" is a package name, "Foo.app.zip"
// and ".app" are not.
bool FileIndexRules::isPackageExtension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return false;
    auto extension = name.substr(dot + 1);
    for (auto known : packageExtensions)
        if (extension == known)
            return true;
    return false;
}

// A package name counts only on a folder or a link, so a flat "x.pkg" is a file, as is a link with
// neither a package name nor isFolder.
std::uint8_t FileIndexRules::classify(const Listed& entry) {
    if ((entry.isFolder || entry.isLink) && isPackageExtension(entry.name))
        return FileKind::package;
    if (entry.isFolder)
        return FileKind::folder;
    return FileKind::file;
}

std::string FileIndexRules::join(const std::string& folder, std::string_view name) {
    std::string path;
    path.reserve(folder.size() + 1 + name.size());
    path = folder;
    // "/" already ends in the separator; adding another would turn "/a" into "//a", which the path
    // sets would not match.
    if (folder != "/")
        path += '/';
    path += name;
    return path;
}

// Judged by the text of the path; links are not followed. A zero byte is refused because C file
// calls would end the path there.
bool FileIndexRules::isWithin(std::string_view path, const std::vector<std::string>& roots) {
    if (path.find('\0') != std::string_view::npos)
        return false;
    for (const auto& root : roots) {
        if (path == root)
            return true;
        // For the root "/" the base is empty, so the separator is looked for at index 0. The test
        // for '/' after the base keeps "/home/ab" out of "/home/a".
        const std::string_view base = root == "/" ? std::string_view() : std::string_view(root);
        if (!path.starts_with(base) || path.size() <= base.size() || path[base.size()] != '/')
            continue;
        bool plain = true;
        // With the root "/a", "/a/../b" fails on "..", and "/a/b/" fails on the empty part after
        // the last slash. A failure only rules out this root; the others are still tried.
        for (auto rest = path.substr(base.size() + 1); plain;) {
            const auto slash = rest.find('/');
            const auto part = rest.substr(0, slash);
            plain = !part.empty() && part != "." && part != "..";
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
        if (plain)
            return true;
    }
    return false;
}

std::vector<std::string> standardFileIndexRoots(bool fullAccess,
                                                const std::function<std::string(std::string_view)>& resolveSystemPath,
                                                const std::vector<std::string>& localVolumes) {
    // The applications folder is a root of its own because "/System" is among the skipped folders,
    // so a walk from "/" would not reach it.
    std::vector<std::string> roots = {"/", resolveSystemPath ? resolveSystemPath("/System/Applications")
                                                             : std::string("/System/Applications")};
    if (!fullAccess)
        return roots;
    for (const auto& volume : localVolumes)
        if (volume != "/")
            roots.push_back(volume);
    return roots;
}

// Only equal text counts as a repeat and is dropped: the home folder is listed although it lies
// below "/".
std::vector<std::string> desktopFileIndexRoots(const std::string& home, const std::vector<std::string>& localVolumes) {
    std::vector<std::string> roots = {"/"};
    auto add = [&](const std::string& root) {
        if (!root.empty() && std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    };
    add(home);
    for (const auto& volume : localVolumes)
        add(volume);
    return roots;
}

// Puts `systemRoot` in the place of "/" and keeps the other roots. For {"/"} with "/sim" and the
// home "/home/a" the result is "/sim", "/home/a"; with an empty `systemRoot` it is "/" alone,
// since the home lies within it.
std::vector<std::string> fileIndexRootsOnThisMachine(const std::vector<std::string>& macRoots,
                                                     const std::string& systemRoot, const std::string& home) {
    std::vector<std::string> roots;
    auto add = [&](const std::string& root) {
        if (!root.empty() && std::find(roots.begin(), roots.end(), root) == roots.end())
            roots.push_back(root);
    };
    for (const auto& root : macRoots) {
        if (root != "/") {
            add(root);
            continue;
        }
        add(systemRoot.empty() ? std::string("/") : systemRoot);
        if (!home.empty() && !FileIndexRules::isWithin(home, {roots.back()}))
            add(home);
    }
    return roots;
}

std::vector<std::string> localVolumeMountPoints(const std::string& mountsFile) {
    static const std::unordered_set<std::string> localTypes = {
        "ext2",    "ext3", "ext4", "xfs", "btrfs",    "vfat", "exfat", "ntfs",   "ntfs3",
        "hfsplus", "apfs", "f2fs", "jfs", "reiserfs", "zfs",  "udf",   "iso9660"};
    static const std::array<std::string_view, 5> systemPlaces = {"/proc", "/sys", "/dev", "/boot", "/etc"};
    std::vector<std::string> volumes;
    std::ifstream file(mountsFile);
    std::string line;
    while (std::getline(file, line)) {
        // Splitting at white space works because blanks inside a mount point are still escaped;
        // decoding has to wait until the fields are apart.
        std::istringstream fields(line);
        std::string device, mountPoint, type;
        if (!(fields >> device >> mountPoint >> type))
            continue;
        if (!localTypes.contains(type))
            continue;
        std::string decoded = unescapedMountPoint(mountPoint);
        if (decoded == "/" || decoded.empty())
            continue;
        // Only the last part of the path decides. Without a slash, npos + 1 wraps to 0 and the
        // whole text is tested.
        auto lastSlash = decoded.rfind('/');
        if (lastSlash + 1 < decoded.size() && decoded[lastSlash + 1] == '.')
            continue; // hidden
        // The slash added below keeps the match to whole names: "/boot/efi" is dropped,
        // "/bootdisk" is not.
        bool systemPlace = false;
        for (auto place : systemPlaces)
            if (decoded == place || decoded.starts_with(std::string(place) + "/"))
                systemPlace = true;
        // Containers bind single files (hosts, resolv.conf) from the host's disk.
        struct stat info {};
        // The order matters: `info` is read only once stat() has filled it. A mount point that
        // cannot be examined is left out.
        if (systemPlace || ::stat(decoded.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            continue;
        volumes.push_back(decoded);
    }
    return volumes;
}

} // namespace harbex
