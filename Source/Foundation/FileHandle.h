#pragma once

#include "Foundation/Expected.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace harbex {

// A read-only handle for positioned reads, as the ingestors use on log files
// that other programs keep appending to. Closes on destruction.
class FileHandle {
public:
    // The error says what the system said ("No such file or directory").
    static Expected<FileHandle> openForReading(const std::string& path);

    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();

    // Reads up to `length` bytes at `offset`; fewer only at the end of the file.
    // The error is the system's reason, for the caller to put in its own sentence.
    Expected<std::size_t> read(char* into, std::size_t length, std::uint64_t offset) const;

private:
    explicit FileHandle(int descriptor) : descriptor(descriptor) {}
    int descriptor = -1;
};

} // namespace harbex
