#pragma once

#include <cerrno>
#include <cstring>
#include <memory>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace harbex {

namespace detail {

struct DirectoryRecord {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

// One large buffer per thread: a folder of thousands is read in a few calls,
// and nothing is allocated per listing. It is allocated at the thread's first
// listing: as thread-local storage it was cleared, 128 KB resident, in every
// thread the process started, listing or not.
inline char* directoryBuffer(std::size_t& size) {
    constexpr std::size_t bytes = 131072;
    static thread_local std::unique_ptr<char[]> buffer;
    if (!buffer)
        buffer = std::make_unique_for_overwrite<char[]>(bytes);
    size = bytes;
    return buffer.get();
}

} // namespace detail

// Calls `visit(name, type)` (type as d_type) for each entry of the open folder
// `folder` but "." and "..", read straight from the kernel with getdents64, and
// `afterRead()` once the entries of each read are visited: until then their
// names stay valid, so that they can be handled together. Returns 0, or the
// errno of a read that failed (entries before it were visited).
template <class Visit, class AfterRead>
int forEachDirectoryEntry(int folder, Visit&& visit, AfterRead&& afterRead) {
    std::size_t size = 0;
    char* buffer = detail::directoryBuffer(size);
    for (;;) {
        const long count = ::syscall(SYS_getdents64, folder, buffer, size);
        if (count < 0)
            return errno;
        if (count == 0)
            return 0;
        for (long offset = 0; offset < count;) {
            const auto* record = reinterpret_cast<const detail::DirectoryRecord*>(buffer + offset);
            offset += record->d_reclen;
            const char* name = record->d_name;
            if (name[0] == '\0' || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
                continue;
            visit(name, record->d_type);
        }
        afterRead();
    }
}

template <class Visit>
int forEachDirectoryEntry(int folder, Visit&& visit) {
    return forEachDirectoryEntry(folder, std::forward<Visit>(visit), [] {});
}

} // namespace harbex
