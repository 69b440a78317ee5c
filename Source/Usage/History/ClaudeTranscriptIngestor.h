#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/IncrementalLogReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace harbex {

// Keeps the usage database current with Claude Code's transcripts. Each file
// is read from where the last pass stopped, in bounded chunks that end at a
// line feed; a chunk's requests and the file's new position are written
// together (one savepoint, many chunks to a transaction), so an interrupted
// pass neither loses nor doubles anything.
// A pass reads and decodes several files at once, on worker threads of its
// own, while the calling thread alone writes to the database, in the order
// that one reader going file by file and chunk by chunk would: the database
// ends the same, whatever the number of workers. Used by one thread at a
// time, together with its database; `now` and `stopRequested` are only asked
// on that thread.
class ClaudeTranscriptIngestor {
public:
    struct Report {
        std::int64_t filesRead = 0;     // files that had unread bytes and were read without failure
        std::int64_t requestsFound = 0; // a message written several times counts each time
        std::int64_t malformedLines = 0;
        std::int64_t failedFiles = 0;
        bool operator==(const Report&) const = default;
    };

    struct FileResult {
        bool read = false; // new bytes were there and the file was opened
        std::int64_t requests = 0;
        std::int64_t malformed = 0;
        bool operator==(const FileResult&) const = default;
    };

    static constexpr std::size_t defaultChunkSize = IncrementalLogReader::defaultChunkSize;

    // `database` must outlive the ingestor. `now` stamps the rows written.
    ClaudeTranscriptIngestor(ClaudeUsageDatabase& database, ClaudePaths paths,
                             std::function<Date()> now = &Date::systemNow);
    ~ClaudeTranscriptIngestor();
    ClaudeTranscriptIngestor(const ClaudeTranscriptIngestor&) = delete;
    ClaudeTranscriptIngestor& operator=(const ClaudeTranscriptIngestor&) = delete;

    // Bytes per read. Only a line longer than this makes one read grow, by
    // doubling, until the line fits; the next read is this size again.
    std::size_t chunkSize = defaultChunkSize;
    // Asked before each file and each chunk; once it answers true the pass
    // ends there, with every committed chunk kept for the next pass to resume.
    std::function<bool()> stopRequested;
    // Threads that read and decode during a pass with more than a chunk to
    // read, while the calling thread writes; 0 reads on the calling thread
    // alone. Each holds one chunk's buffer.
    std::size_t workers = defaultWorkers();
    // A pass with this much to read into a history without requests writes
    // it as the database's first fill (ClaudeUsageDatabase::beginFirstFill).
    std::uint64_t firstFillAbove = 32 * 1024 * 1024; // bytes

    static std::size_t defaultWorkers();

    const ClaudePaths& paths() const { return paths_; }

    // Every transcript below the projects folder.
    std::vector<std::string> transcripts() const;
    // Every file named *.jsonl below `folder`, hidden files and folders left
    // out, in the order of the walk. Empty when the folder can't be walked.
    static std::vector<std::string> transcriptFiles(const std::string& folder);

    // One pass over every transcript; a file that fails is counted and the
    // pass goes on.
    Report ingestAll();
    Expected<FileResult> ingest(const std::string& path);

private:
    struct Pending;
    struct Parsed;
    struct ParallelPass;
    std::vector<Pending> planned(const std::vector<std::string>& changed);
    void ingestOneByOne(const std::vector<std::string>& changed, Report& report);
    Report ingestInParallel(std::vector<Pending>& pending);
    Expected<FileResult> ingestFile(const std::string& path);
    // The chunk's requests with each message written several times folded
    // into its first record, as the database's upsert would fold them.
    static Parsed parseChunk(const IncrementalLogReader::Lines& lines, const std::optional<std::string>& project);
    // Writes the chunk in the pass's open batch, which it begins when none
    // is, and commits the batch once it holds `batchTarget` bytes.
    Expected<void> commit(const std::string& path, const Parsed& chunk);
    void beginFirstFill();
    // Commits the open batch. Files counted since it began are recounted as
    // failed when it is lost instead, as they will be read again.
    void endBatch();
    void loseBatch();
    void counted(const FileResult& file);
    Report settled(Report report);

    ClaudeUsageDatabase& database;
    ClaudePaths paths_;
    std::function<Date()> now;
    IncrementalLogReader reader;
    std::uint64_t batchBytes = 0;  // of transcript lines written in the open batch
    std::uint64_t batchTarget = 0; // the size at which it is committed
    Report batchCounted;           // the files finished in the open batch
    Report lost;                   // what lost batches had counted
};

} // namespace harbex
