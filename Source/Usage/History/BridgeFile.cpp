#include "Usage/History/BridgeFile.h"

#include "Foundation/FileSystem.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace harbex::bridgefile {

namespace {

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

bool replace(const std::string& path, std::string_view bytes) {
    std::string leftover;
    const bool replaced = replace(path, bytes, leftover);
    if (!leftover.empty())
        ::unlink(leftover.c_str());
    return replaced;
}

bool replace(const std::string& path, std::string_view bytes, std::string& leftover) {
    leftover.clear();
    static std::atomic<unsigned> counter{0};
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        // Not with printf: the status-line tool would page in all of its code
        // for this name alone.
        temporary = folder + "/." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.c_str());
        return false;
    }
    // Exchanging the two names, rather than renaming over the old file, keeps
    // ext4 from starting write-back of the new file on every refresh (its
    // replace-by-rename heuristic), which cost the tool more than the rest of
    // its run. Readers still see the old file or the new one at every moment.
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
        leftover = std::move(temporary); // now holds the old file
        return true;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool overwrite(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = writeAll(fd, bytes);
    return ::close(fd) == 0 && written;
}

bool appendWhole(const std::string& path, std::string_view bytes) {
    // Read and write: the last byte is looked at before appending.
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat before {};
    const bool knowsLength = ::fstat(fd, &before) == 0;
    // A line cut short by a crash mid-write would swallow this one: start on a
    // line of its own, in the same write, so the cut line stays malformed
    // alone and this one reads whole.
    char last = '\n';
    std::string line;
    if (knowsLength && before.st_size > 0 && ::pread(fd, &last, 1, before.st_size - 1) == 1 && last != '\n') {
        line.reserve(bytes.size() + 1);
        line += '\n';
        line += bytes;
        bytes = line;
    }
    bool written = writeAll(fd, bytes);
    if (!written && knowsLength)
        (void)::ftruncate(fd, before.st_size);
    if (::close(fd) != 0)
        written = false;
    return written;
}

bool createPrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) == 0)
        return true;
    if (errno == EEXIST)
        return FileSystem::isDirectory(path);
    return static_cast<bool>(FileSystem::createDirectories(path, 0700));
}

} // namespace harbex::bridgefile
