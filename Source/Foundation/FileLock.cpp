#include "Foundation/FileLock.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace harbex {

Expected<FileLock> FileLock::acquire(const std::string& lockFilePath, double timeoutSeconds, mode_t mode) {
    const int fd = ::open(lockFilePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode);
    if (fd < 0)
        return makeError("Could not open the lock file \"" + lockFilePath +
                         "\": " + std::system_category().message(errno) + ".");

    // Another process holds the lock for us to wait on, so this is real time,
    // not the main queue's clock.
    constexpr auto pollInterval = std::chrono::milliseconds(1);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration<double>(std::max(0.0, timeoutSeconds));
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return FileLock(lockFilePath, fd);
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK) {
            ::close(fd);
            return makeError("Could not lock \"" + lockFilePath + "\": " + std::system_category().message(error) + ".");
        }
        if (std::chrono::steady_clock::now() + pollInterval > deadline)
            break;
        std::this_thread::sleep_for(pollInterval);
    }
    ::close(fd);
    return makeError("Timed out waiting for the lock on " + lockFilePath + ".");
}

FileLock::FileLock(FileLock&& other) noexcept
    : lockFilePath(std::move(other.lockFilePath)), fd(std::exchange(other.fd, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        release();
        lockFilePath = std::move(other.lockFilePath);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

void FileLock::release() {
    if (fd < 0)
        return;
    // Closing the only descriptor of the open file releases the lock; unlocking
    // first also covers a descriptor that a forked child still shares.
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}

} // namespace harbex
