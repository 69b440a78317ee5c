#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

namespace harbex::ui {

// Memory of `bytes` bytes in a file of its own, mapped for reading and writing, whose
// descriptor a display server is given to read the pictures from. `fd` is -1 and
// `data` null where none could be made; the caller closes the descriptor once it is sent.
struct SharedMemory {
    int fd = -1;
    std::uint8_t* data = nullptr;
};

inline SharedMemory mapSharedMemory(const char* name, std::size_t bytes) {
    if (bytes == 0)
        return {};
    const int fd = memfd_create(name, MFD_CLOEXEC);
    if (fd < 0)
        return {};
    if (ftruncate(fd, off_t(bytes)) != 0) {
        close(fd);
        return {};
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        close(fd);
        return {};
    }
    return {fd, static_cast<std::uint8_t*>(data)};
}

} // namespace harbex::ui
