#pragma once

#include "Foundation/Expected.h"

#include <string>
#include <sys/types.h>

namespace harbex {

// An advisory, whole-file, exclusive lock shared with other processes (flock).
// Held while the object lives; move-only. Locks taken through two different
// opens conflict even inside one process.
class FileLock {
public:
    // Creates the lock file if needed (its folder must exist) and tries every
    // millisecond until `timeoutSeconds` of real time have passed; 0 tries once.
    static Expected<FileLock> acquire(const std::string& lockFilePath, double timeoutSeconds, mode_t mode = 0600);

    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock() { release(); }

    // Gives the lock up early; the destructor then does nothing.
    void release();
    bool isHeld() const { return fd >= 0; }
    const std::string& path() const { return lockFilePath; }

private:
    FileLock(std::string path, int descriptor) : lockFilePath(std::move(path)), fd(descriptor) {}

    std::string lockFilePath;
    int fd = -1;
};

} // namespace harbex
