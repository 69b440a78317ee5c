#include "Search/DirectoryListing.h"

#include "Foundation/DirectoryEntries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <limits>

namespace harbex {

namespace {

std::uint32_t clampedSeconds(const struct timespec& time) {
    if (time.tv_sec <= 0)
        return 0;
    if (std::uint64_t(time.tv_sec) > std::numeric_limits<std::uint32_t>::max())
        return std::numeric_limits<std::uint32_t>::max();
    return std::uint32_t(time.tv_sec);
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

} // namespace

std::vector<Listed> listFolder(const std::string& path) {
    std::vector<Listed> entries;
    FileDescriptor folder(::openat(AT_FDCWD, path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0)
        return entries;
    struct stat own {};
    if (::fstat(folder.get(), &own) != 0)
        return entries;

    forEachDirectoryEntry(folder.get(), [&](const char* name, unsigned char type) {
        Listed listed;
        listed.name = name;
        if (name[0] != '.') {
            struct stat info {};
            if (::fstatat(folder.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return; // vanished between the listing and the stat
            listed.modified = clampedSeconds(info.st_mtim);
            if (S_ISDIR(info.st_mode))
                type = DT_DIR;
            else if (S_ISLNK(info.st_mode))
                type = DT_LNK;
            else
                type = DT_REG;
            listed.otherDevice = S_ISDIR(info.st_mode) && info.st_dev != own.st_dev;
        }
        listed.isFolder = type == DT_DIR;
        listed.isLink = type == DT_LNK;
        entries.push_back(std::move(listed));
    });
    return entries;
}

} // namespace harbex
