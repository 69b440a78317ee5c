/*
 * Turns directory entries into Listed records and hands out open folders, so that a caller can go
 * down a tree by descriptor instead of by path. An OpenFolder carries its descriptor and the
 * device it was stat'ed on; the listing functions compare an entry's device with that one.
 * listFolder is a thin wrapper that collects what listOpenFolder visits, while listEntry fills in
 * the same fields for one name.
 */
#include "Search/DirectoryListing.h"

#include "Foundation/DirectoryEntries.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace harbex {

namespace {

// O_NOFOLLOW together with O_DIRECTORY makes the open fail when the name is a link or no folder,
// even if it was replaced after it was listed.
constexpr int folderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The sign is tested first because a negative time cast to uint64 would look huge: -5 gives 0, and
// 4294967296 gives 4294967295.
std::uint32_t clampedSeconds(const struct timespec& time) {
    if (time.tv_sec <= 0)
        return 0;
    if (std::uint64_t(time.tv_sec) > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(time.tv_sec);
}

// What the listing needs of an entry's stat.
struct EntryStat {
    std::uint32_t mode = 0;
    std::uint32_t modified = 0;
    std::uint64_t device = 0;

    static EntryStat of(const struct stat& info) {
        return {std::uint32_t(info.st_mode), clampedSeconds(info.st_mtim), std::uint64_t(info.st_dev)};
    }
};

} // namespace

// The source is left at -1, so its destructor does not close the descriptor that now belongs here.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept : fd(std::exchange(other.fd, -1)), deviceID(other.deviceID) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
        deviceID = other.deviceID;
    }
    return *this;
}

void OpenFolder::close() {
    if (fd >= 0)
        ::close(fd);
    // Makes a second call harmless, as when the destructor runs after an explicit close.
    fd = -1;
}

OpenFolder OpenFolder::open(const std::string& path) {
    const int fd = ::openat(AT_FDCWD, path.c_str(), folderFlags);
    if (fd < 0)
        return {};
    struct stat own {};
    if (::fstat(fd, &own) != 0) {
        ::close(fd);
        return {};
    }
    return {fd, std::uint64_t(own.st_dev)};
}

bool listOpenFolder(const OpenFolder& folder, const std::function<bool(const Listed&)>& opens,
                    const std::function<void(const Listed&, OpenFolder&)>& visit) {
    if (!folder.isOpen())
        return false;
    // Shared by all entries to reuse the name's buffer, so whatever one entry sets must be set
    // again for the next.
    Listed listed;
    const auto handle = [&](const char* name, unsigned char type) {
        listed.name.assign(name);
        listed.modified = 0;
        listed.otherDevice = false;
        OpenFolder opened;
        if (name[0] != '.') {
            EntryStat info;
            bool have = false;
            // Provisional, for `opens` to look at. A file system may report DT_UNKNOWN: then both
            // flags are false, `opens` is not asked, and the stat below settles the type.
            listed.isFolder = type == DT_DIR;
            listed.isLink = type == DT_LNK;
            // The folder is opened for its own listing, and its own descriptor
            // answers its stat: a stat of its name would look the name up once
            // more.
            if (type == DT_DIR && opens && opens(listed)) {
                const int fd = ::openat(folder.descriptor(), name, folderFlags);
                struct stat own {};
                if (fd >= 0 && ::fstat(fd, &own) == 0) {
                    info = EntryStat::of(own);
                    have = true;
                    // Ownership passes to `opened`; unless `visit` moves it out, the descriptor
                    // closes when this entry is done.
                    opened = OpenFolder(fd, info.device);
                } else if (fd >= 0) {
                    ::close(fd);
                }
            }
            // Also reached when a wanted folder could not be opened: it is still reported, with
            // `opened` empty.
            if (!have) {
                struct stat own {};
                if (::fstatat(folder.descriptor(), name, &own, AT_SYMLINK_NOFOLLOW) != 0)
                    return; // vanished between the listing and the stat
                info = EntryStat::of(own);
            }
            listed.modified = info.modified;
            // The stat overrides the listed type, and whatever is neither folder nor link, such as
            // a socket, counts as a file.
            if (S_ISDIR(info.mode))
                type = DT_DIR;
            else if (S_ISLNK(info.mode))
                type = DT_LNK;
            else
                type = DT_REG;
            listed.otherDevice = S_ISDIR(info.mode) && info.device != folder.device();
        }
        listed.isFolder = type == DT_DIR;
        listed.isLink = type == DT_LNK;
        visit(listed, opened);
    };
    const int error = forEachDirectoryEntry(folder.descriptor(), handle);
    return error == 0;
}

std::optional<Listed> listEntry(const OpenFolder& folder, const std::string& name) {
    // A slash or ".." would let the lookup leave this folder.
    if (!folder.isOpen() || name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return std::nullopt;
    struct stat own {};
    if (::fstatat(folder.descriptor(), name.c_str(), &own, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    Listed listed;
    listed.name = name;
    listed.isFolder = S_ISDIR(own.st_mode);
    listed.isLink = S_ISLNK(own.st_mode);
    if (name[0] != '.') {
        const auto info = EntryStat::of(own);
        listed.modified = info.modified;
        listed.otherDevice = listed.isFolder && info.device != folder.device();
    }
    return listed;
}

std::optional<std::uint32_t> modifiedTime(const OpenFolder& folder) {
    struct stat own {};
    if (!folder.isOpen() || ::fstat(folder.descriptor(), &own) != 0)
        return std::nullopt;
    return clampedSeconds(own.st_mtim);
}

bool isMountOfOtherDevice(const OpenFolder& folder) {
    struct stat outer {};
    // At the top of the file tree ".." is the folder itself, so the devices match and the answer
    // is false. A failed stat gives false too.
    if (!folder.isOpen() || ::fstatat(folder.descriptor(), "..", &outer, 0) != 0)
        return false;
    return std::uint64_t(outer.st_dev) != folder.device();
}

std::vector<Listed> listFolder(const std::string& path) {
    std::vector<Listed> entries;
    // With no `opens`, each entry is stat'ed by name. The result is dropped, so a listing that
    // breaks off returns the entries gathered so far.
    listOpenFolder(OpenFolder::open(path), nullptr,
                   [&](const Listed& listed, OpenFolder&) { entries.push_back(listed); });
    return entries;
}

} // namespace harbex
