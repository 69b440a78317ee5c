#include "Usage/History/IncrementalLogReader.h"

#include "Foundation/FileHandle.h"

#include <algorithm>
#include <cstring>
#include <sys/stat.h>

namespace harbex {

IncrementalLogReader::IncrementalLogReader(std::string kind, std::size_t padding)
    : kind(std::move(kind)), padding(padding) {}

IncrementalLogReader::~IncrementalLogReader() = default;

std::optional<IncrementalLogReader::File> IncrementalLogReader::examine(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return File{static_cast<std::uint64_t>(info.st_ino), static_cast<std::uint64_t>(info.st_size)};
}

IncrementalLogReader::Plan IncrementalLogReader::plan(const std::optional<FileState>& stored, File file) {
    // A position only holds for the inode it was taken on, and a file shorter
    // than it was cut. Starting again is safe: what the callers store is keyed
    // by identity, so lines read twice add nothing twice.
    if (!stored || stored->inode != file.inode || file.size < stored->offset)
        return {file.size == 0 ? Start::skip : Start::restart, 0, file};
    // A file at its offset is passed over unopened, fingerprint unchecked:
    // one rewritten to exactly that size is found out once it grows.
    if (stored->offset >= file.size)
        return {Start::skip, stored->offset, file};
    // A row from before fingerprints were kept can't vouch for the bytes
    // read: reading the file once more from the top costs one read and
    // stores a fingerprint for the passes after it.
    if (!stored->fingerprint)
        return {Start::restart, 0, file};
    return {Start::resume, stored->offset, file, *stored->fingerprint};
}

std::uint64_t IncrementalLogReader::fingerprint(std::string_view window) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char byte : window) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3ull;
    }
    return hash;
}

bool IncrementalLogReader::holds(const FileHandle& file, std::uint64_t offset, std::uint64_t expected) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(offset, fingerprintWindow));
    window.resize(length);
    const auto got = file.read(window.data(), length, offset - length);
    return got && *got == length && fingerprint(window) == expected;
}

char* IncrementalLogReader::buffer(std::size_t bytes, std::size_t chunkSize) {
    // Memory stays at one chunk: a buffer grown for one long line is given
    // back as soon as reads are chunk-sized again.
    const std::size_t wanted = bytes + padding;
    if (readBufferSize < wanted || readBufferSize > std::max(chunkSize, bytes) + padding) {
        readBuffer = std::make_unique_for_overwrite<char[]>(wanted);
        readBufferSize = wanted;
    }
    return readBuffer.get();
}

Expected<void> IncrementalLogReader::read(const std::string& path, const Plan& plan, std::size_t chunkSize,
                                          const Take& take, const std::function<bool()>& stopRequested) {
    auto file = FileHandle::openForReading(path);
    if (!file)
        return makeError("The file couldn't be opened because you don't have permission to view it.");

    const std::uint64_t size = plan.file.size;
    std::uint64_t offset = plan.offset;
    // A file written anew under the same inode reads as another one from here on.
    if (offset == 0 || !holds(*file, offset, plan.fingerprint)) {
        offset = 0;
        window.clear();
    }
    std::size_t readSize = chunkSize;
    while (offset < size) {
        if (stopRequested && stopRequested())
            break;
        const std::uint64_t remaining = size - offset;
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(readSize, remaining));
        char* bytes = buffer(wanted, chunkSize);
        const auto got = file->read(bytes, wanted, offset);
        if (!got)
            return makeError("The " + kind + " couldn't be read: " + got.error().message + ".");
        if (*got == 0)
            break;
        std::memset(bytes + *got, ' ', padding);

        const void* lastFeed = ::memrchr(bytes, '\n', *got);
        if (!lastFeed) {
            // A line longer than the read: read more of it at the same offset.
            // An unfinished last line stays for a later pass, and so does a
            // file that shrank under us (a short read), which must not make
            // the read grow to the size it had.
            if (*got == wanted && wanted < remaining) {
                readSize *= 2;
                continue;
            }
            break;
        }

        const auto consumed = static_cast<std::size_t>(static_cast<const char*>(lastFeed) - bytes) + 1;
        if (consumed >= fingerprintWindow) {
            window.assign(bytes + consumed - fingerprintWindow, fingerprintWindow);
        } else {
            window.append(bytes, consumed);
            if (window.size() > fingerprintWindow)
                window.erase(0, window.size() - fingerprintWindow);
        }
        const Lines lines{std::string_view(bytes, consumed), *got - consumed + padding, offset,
                          FileState{offset + consumed, plan.file.inode, size, fingerprint(window)}};
        if (auto taken = take(lines); !taken)
            return taken;
        offset = lines.advanced.offset;
        readSize = chunkSize;
    }
    return {};
}

} // namespace harbex
