/*
 * Opens files for reading and reads them at given offsets, with each descriptor owned by one
 * object at a time. A descriptor of -1 marks a handle that was moved from and has nothing to
 * close.
 */
#include "Foundation/FileHandle.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace harbex {

Expected<FileHandle> FileHandle::openForReading(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return makeError(std::strerror(errno));
    return FileHandle(descriptor);
}

FileHandle::FileHandle(FileHandle&& other) noexcept : descriptor(std::exchange(other.descriptor, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    // Without this test a self-move would close the descriptor and then keep its number.
    if (this != &other) {
        if (descriptor >= 0)
            ::close(descriptor);
        descriptor = std::exchange(other.descriptor, -1);
    }
    return *this;
}

FileHandle::~FileHandle() {
    if (descriptor >= 0)
        ::close(descriptor); // a failure to close changes nothing that was read
}

Expected<std::size_t> FileHandle::read(char* into, std::size_t length, std::uint64_t offset) const {
    std::size_t total = 0;
    while (total < length) {
        // pread leaves the descriptor's own position alone, so reads don't depend on their order.
        // It may return less than asked, so the loop continues from `total`.
        const ssize_t got = ::pread(descriptor, into + total, length - total, static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return makeError(std::strerror(errno));
        }
        if (got == 0)
            break;
        total += static_cast<std::size_t>(got);
    }
    return total;
}

} // namespace harbex
