/*
 * Saves a copy of a picture by filling a temporary file beside the target, flushing it and
 * renaming it into place. A failure at any step returns a message and leaves what was at the
 * target as it was.
 */
#include "Widgets/Share/ShareSaving.h"

#include "Foundation/FileSystem.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace harbex::ShareSaving {

Status saveCopy(const std::string& source, const std::string& target) {
    struct stat existing {};
    // A rename cannot put a file over a folder. `lstat` does not follow links, so a link to a
    // folder passes and is itself replaced.
    if (::lstat(target.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode))
        return makeError("There is a folder named “" + FileSystem::lastPathComponent(target) +
                         "” at that place. Choose another name.");
    auto bytes = FileSystem::readFile(source);
    if (!bytes)
        return makeError("The image couldn't be read: " + bytes.error().message);

    const std::string folder = FileSystem::deletingLastPathComponent(target);
    // The same folder keeps the rename within one file system. "Pictures/Card.png" gives
    // "Pictures/.Card.png.XXXXXX", whose X's `mkstemp` fills in.
    std::string pattern = FileSystem::appendingPathComponent(folder.empty() ? "." : folder,
                                                             "." + FileSystem::lastPathComponent(target) + ".XXXXXX");
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0)
        return makeError("The image couldn't be saved: " + std::string(std::strerror(errno)) + ".");
    // `mkstemp` makes the file readable by its owner only.
    bool written = ::fchmod(fd, 0644) == 0;
    std::size_t done = 0;
    while (written && done < bytes->size()) {
        const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        if (written)
            done += static_cast<std::size_t>(n);
    }
    written = written && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (!written || ::rename(pattern.c_str(), target.c_str()) != 0) {
        // `close` may change errno, hence the saved value for a failed write; a failed rename has
        // just set its own, read before `unlink` can alter it.
        const int error = written ? errno : savedErrno;
        ::unlink(pattern.c_str());
        return makeError("The image couldn't be saved: " + std::string(std::strerror(error)) + ".");
    }
    return {};
}

} // namespace harbex::ShareSaving
