#pragma once

#include "Foundation/Expected.h"
#include "Widgets/AIUsage/Claude/ClaudeUsageDatabase.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Reads a log that another program keeps appending to (Claude Code's
// transcripts, Codex's session logs) from where the last pass stopped. From
// the state stored for the file after that pass it decides where this pass
// begins, then hands over the complete lines from there in bounded chunks; a
// last line without its line feed yet is left for a later pass. The caller
// stores each chunk's advanced state in the same transaction as what it took
// from the chunk, so a pass that stops halfway neither loses nor doubles
// anything. One reader serves one thread and reuses its buffer from file to
// file.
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
        resume,  // the same file, grown: read on from the stored offset
        restart, // new, replaced (another inode) or truncated below the offset: read from 0
    };

    struct Plan {
        Start start = Start::skip;
        std::uint64_t offset = 0; // where the pass begins
        File file;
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

    // `kind` names the file in a read error ("The transcript couldn't be read: …").
    // `padding` spaces follow every chunk in memory, for decoders that read
    // a little past a line.
    explicit IncrementalLogReader(std::string kind, std::size_t padding = 0);
    ~IncrementalLogReader();
    IncrementalLogReader(const IncrementalLogReader&) = delete;
    IncrementalLogReader& operator=(const IncrementalLogReader&) = delete;

    // The file's inode and size now; nothing when it is gone.
    static std::optional<File> examine(const std::string& path);
    // Where a pass over `file` begins, after the last pass stored `stored`.
    static Plan plan(const std::optional<FileState>& stored, File file);

    // Reads from the plan's offset up to the size it saw, `chunkSize` bytes at
    // a time; only a line longer than that makes one read grow, by doubling,
    // until the line fits. Fails when the file can't be opened or read, or
    // with the first failure of `take`; the chunks taken before stay taken.
    // `stopRequested`, when given, is asked before each chunk: once it answers
    // true the read ends there without failing.
    Expected<void> read(const std::string& path, const Plan& plan, std::size_t chunkSize, const Take& take,
                        const std::function<bool()>& stopRequested = {});

private:
    char* buffer(std::size_t bytes, std::size_t chunkSize);

    std::string kind;
    std::size_t padding;
    std::unique_ptr<char[]> readBuffer;
    std::size_t readBufferSize = 0;
};

} // namespace harbex
