#include "Widgets/Share/ShareImageFiles.h"

#include "Foundation/FileSystem.h"
#include "Foundation/UUID.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex {
namespace {

struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

bool isPrivateFolderOf(const struct stat& info, uid_t owner) { return S_ISDIR(info.st_mode) && info.st_uid == owner; }

// Removes `name` inside `parentFd`: a link or file is unlinked, a folder emptied
// through descriptors opened without following links, then removed.
void removeTree(int parentFd, const char* name) {
    if (::unlinkat(parentFd, name, 0) == 0 || errno == ENOENT)
        return;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    while (struct dirent* entry = ::readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        removeTree(::dirfd(dir), child.c_str());
    }
    ::closedir(dir);
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

std::string canonical(const std::string& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return {};
    return buffer;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0;
}

} // namespace

ShareImageFiles::ShareImageFiles(std::string parent, uid_t owner) : parent(std::move(parent)), owner(owner) {}

std::string ShareImageFiles::defaultParent() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        struct stat info {};
        if (::lstat(runtime, &info) == 0 && isPrivateFolderOf(info, ::geteuid()) && (info.st_mode & 077) == 0)
            return runtime;
    }
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache == '/')
        return cache;
    return FileSystem::appendingPathComponent(FileSystem::homeDirectory(), ".cache");
}

ShareImageFiles& ShareImageFiles::shared() {
    static ShareImageFiles files(defaultParent());
    return files;
}

std::string ShareImageFiles::shareFolder() const { return FileSystem::appendingPathComponent(parent, folderName); }

int ShareImageFiles::openShareFolder(bool create) const {
    if (create) {
        (void)FileSystem::createDirectories(parent, 0700);
        const int made = ::mkdir(shareFolder().c_str(), 0700);
        (void)made; // an existing folder is checked below like a new one
    }
    // O_NOFOLLOW: a planted link at our folder's place is refused, not followed.
    const int fd = ::open(shareFolder().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !isPrivateFolderOf(info, owner)) {
        ::close(fd);
        return -1;
    }
    if ((info.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::optional<std::string> ShareImageFiles::write(const std::vector<std::uint8_t>& bytes, std::string name) {
    Descriptor folder(openShareFolder(true));
    if (folder.fd < 0)
        return std::nullopt;
    const std::string inner = UUID::random().uuidString();
    if (::mkdirat(folder.fd, inner.c_str(), 0700) != 0)
        return std::nullopt;
    Descriptor innerFd(::openat(folder.fd, inner.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (innerFd.fd < 0)
        return std::nullopt;
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0)
        name += ".png";
    if (name.find('/') != std::string::npos)
        name = FileSystem::lastPathComponent(name);
    // A name that is only the extension would make a hidden file the share sheet never shows.
    if (name.size() <= 4)
        name = "Card.png";
    // Written whole to a temporary name, then renamed: a reader sees all of it or nothing.
    const std::string temporary = "." + inner + ".partial";
    {
        Descriptor file(
            ::openat(innerFd.fd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (file.fd < 0 || !writeAll(file.fd, bytes)) {
            ::unlinkat(innerFd.fd, temporary.c_str(), 0);
            return std::nullopt;
        }
    }
    if (::renameat(innerFd.fd, temporary.c_str(), innerFd.fd, name.c_str()) != 0) {
        ::unlinkat(innerFd.fd, temporary.c_str(), 0);
        return std::nullopt;
    }
    return FileSystem::appendingPathComponent(FileSystem::appendingPathComponent(shareFolder(), inner), name);
}

void ShareImageFiles::remove(const std::string& file, double afterSeconds) {
    const std::string innerPath = FileSystem::deletingLastPathComponent(file);
    const std::string inner = FileSystem::lastPathComponent(innerPath);
    const std::string outer = FileSystem::deletingLastPathComponent(innerPath);
    // Only a folder `write` made: a UUID name directly inside this very share folder,
    // not merely inside some folder that happens to carry the same name.
    const std::string ours = canonical(shareFolder());
    if (ours.empty() || canonical(outer) != ours || !UUID::parse(inner))
        return;
    pending.push_back(MainQueue::shared().postAfter(afterSeconds, [this, inner] {
        Descriptor folder(openShareFolder(false));
        if (folder.fd >= 0)
            removeTree(folder.fd, inner.c_str());
    }));
}

void ShareImageFiles::purgeAll() {
    Descriptor parentFd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parentFd.fd < 0)
        return;
    struct stat info {};
    if (::fstatat(parentFd.fd, folderName, &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    // A link in our folder's place goes (never what it points to); a folder of
    // somebody else's is left alone.
    if (S_ISLNK(info.st_mode) || !S_ISDIR(info.st_mode)) {
        ::unlinkat(parentFd.fd, folderName, 0);
        return;
    }
    if (info.st_uid != owner)
        return;
    removeTree(parentFd.fd, folderName);
}

} // namespace harbex
