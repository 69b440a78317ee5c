#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/History/IncrementalLogReader.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// Keeps the usage database current with the Codex CLI's session logs
// (~/.codex/sessions/YYYY/MM/DD/rollout-…-<session id>.jsonl). Of their typed
// records it reads:
//   {"type":"turn_context","payload":{"model":…}}        the model of later requests
//   {"timestamp":…,"type":"event_msg","payload":{"type":"token_count","info":{
//       "last_token_usage":{"input_tokens","cached_input_tokens","output_tokens","reasoning_output_tokens"},
//       "total_token_usage":{"total_tokens",…}}}}       one request
// A request's identity is the session and the session's running total, so the
// token-count events that Codex repeats when only its rate limits changed
// collapse into one row, and a file read again from its start adds nothing.
// Read incrementally in chunks, like Claude Code's transcripts: each chunk's
// requests, the file's position and its remembered model commit together.
class CodexIngestor {
public:
    struct Report {
        std::int64_t filesRead = 0;
        std::int64_t newRequests = 0;
        std::int64_t failedFiles = 0;
        bool operator==(const Report&) const = default;
    };

    struct FileResult {
        bool read = false;
        std::int64_t newRequests = 0;
        bool operator==(const FileResult&) const = default;
    };

    static constexpr std::size_t defaultChunkSize = IncrementalLogReader::defaultChunkSize;

    // `database` must outlive the ingestor.
    CodexIngestor(ClaudeUsageDatabase& database, std::string folder, std::function<Date()> now = &Date::systemNow);

    std::size_t chunkSize = defaultChunkSize;
    // Asked before each file and each chunk; once it answers true the pass
    // ends there, with every committed chunk kept for the next pass to resume.
    std::function<bool()> stopRequested;
    const std::string& folder() const { return folder_; }

    Report ingestAll();
    Expected<FileResult> ingest(const std::string& path);

    // The session of a file: the identifier at the end of its name, else the name.
    static std::string sessionOf(const std::string& path);

private:
    ClaudeUsageDatabase& database;
    std::string folder_;
    std::function<Date()> now;
    IncrementalLogReader reader{"Codex session"};
};

} // namespace harbex
