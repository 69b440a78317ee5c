#pragma once

#include "Foundation/Expected.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

class FileHandle;

// Reads a log that another program keeps appending to (Claude Code's
// transcripts, Codex's session logs) from where the last pass stopped. From
// the state stored for the file after that pass it decides where this pass
// begins, then hands over the complete lines from there in bounded chunks; a
// last line without its line feed yet is left for a later pass. The caller
// stores each chunk's advanced state in the same transaction as what it took
// from the chunk, so a pass that stops halfway neither loses nor doubles
// anything. One reader serves one thread and reuses its buffer from file to
// file.
//
// An inode does not name one file for ever: a file deleted and created again
// may get the same number back at once, and one rewritten in place keeps it.
// So the state also holds a fingerprint of the last bytes taken in, and a
// read resumes only where the file still holds those bytes before the offset;
// otherwise it starts again from the top.
class IncrementalLogReader {
public:
    using FileState = ClaudeUsageDatabase::FileState;

    // The file as it was when the pass began; bytes appended later belong to
    // the next pass.
    struct File {
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        bool operator==(const File&) const = default;
    };

    enum class Start {
        skip,    // nothing to read: the file is where the last pass left it, or empty
        resume,  // the same file, grown: read on from the stored offset, once its fingerprint matches
        restart, // new, replaced (another inode), truncated below the offset, or
                 // stored without a fingerprint: read from 0
    };

    struct Plan {
        Start start = Start::skip;
        std::uint64_t offset = 0; // where the pass begins
        File file;
        std::uint64_t fingerprint = 0; // a resume's: of the bytes the file must still hold just before `offset`
        bool operator==(const Plan&) const = default;
    };

    // One chunk of complete lines.
    struct Lines {
        std::string_view text;           // whole lines, each ending in a line feed
        std::size_t readablePadding = 0; // bytes past `text` that may be read: the read's unfinished rest, then spaces
        std::uint64_t offset = 0;        // of text's first byte in the file
        FileState advanced;              // the state to store once these lines are taken in
    };

    // Takes one chunk; a failure ends the read with that error.
    using Take = std::function<Expected<void>(const Lines&)>;

    static constexpr std::size_t defaultChunkSize = 8 * 1024 * 1024; // bytes
    // The fingerprint covers this many bytes before the offset, or all of
    // them when the offset is smaller. Lines of a log often end alike and
    // differ only near their start (two token counts of one rate-limit
    // window, say), so it spans a few lines rather than the end of the last.
    static constexpr std::size_t fingerprintWindow = 4096; // bytes

    // `kind` names the file in a read error ("The transcript couldn't be read: …").
    // `padding` spaces follow every chunk in memory, for decoders that read
    // a little past a line.
    explicit IncrementalLogReader(std::string kind, std::size_t padding = 0);
    ~IncrementalLogReader();
    IncrementalLogReader(const IncrementalLogReader&) = delete;
    IncrementalLogReader& operator=(const IncrementalLogReader&) = delete;

    // The file's inode and size now; nothing when it is gone.
    static std::optional<File> examine(const std::string& path);
    // The fingerprint of `window`, the bytes just before an offset (the last
    // `fingerprintWindow` of them at most): a 64-bit FNV-1a hash, stable from
    // version to version because it is stored.
    static std::uint64_t fingerprint(std::string_view window);
    // Where a pass over `file` begins, after the last pass stored `stored`.
    // Only the file's status counts here, so an unchanged file costs no open.
    static Plan plan(const std::optional<FileState>& stored, File file);

    // Reads from the plan's offset up to the size it saw, `chunkSize` bytes at
    // a time; only a line longer than that makes one read grow, by doubling,
    // until the line fits. A resume whose fingerprint the file no longer
    // holds reads from 0 instead; the take sees it by the first chunk's offset.
    // Fails when the file can't be opened or read, or with the first failure
    // of `take`; the chunks taken before stay taken.
    // `stopRequested`, when given, is asked before each chunk: once it answers
    // true the read ends there without failing.
    Expected<void> read(const std::string& path, const Plan& plan, std::size_t chunkSize, const Take& take,
                        const std::function<bool()>& stopRequested = {});

private:
    char* buffer(std::size_t bytes, std::size_t chunkSize);
    // Whether the file still holds the bytes of `fingerprint` just before
    // `offset`; if so they are left in `window`.
    bool holds(const FileHandle& file, std::uint64_t offset, std::uint64_t fingerprint);

    std::string kind;
    std::size_t padding;
    std::unique_ptr<char[]> readBuffer;
    std::size_t readBufferSize = 0;
    // The last bytes taken in, carried from chunk to chunk: a chunk shorter
    // than the window needs the ones before it.
    std::string window;
};

} // namespace harbex
