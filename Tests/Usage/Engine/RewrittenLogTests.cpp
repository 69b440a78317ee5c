// Claude Code's transcripts and Codex's session logs are read by one
// incremental reader, so a file written anew under the inode it had is the
// same hazard for both: the stored offset then points into unrelated bytes.
// Each case runs against both ingestors.

#include "CodexFixtures.h"
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/CodexIngestor.h"
#include "Usage/History/ClaudePaths.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace harbex;

namespace {

// A Claude Code line holding request `n`; lines of numbers with as many digits are as long.
std::string claudeLine(int n) {
    const std::string id = "m" + std::to_string(n);
    return R"({"type":"assistant","sessionId":"s","requestId":"r-)" + id +
           R"(","timestamp":"2025-06-01T10:00:00Z","message":{"id":")" + id +
           R"(","model":"claude-opus-4","content":[],"usage":{"input_tokens":10,"output_tokens":20}}})"
           "\n";
}

// A Codex line holding request `n` (the session's running total).
std::string codexLine(int n) { return codexfixture::tokenCount("2026-03-03T09:00:03Z", 10, 0, 5, 0, n); }

// How the file changes between the two passes; the inode stays in each.
enum class Change {
    append,          // lines added at the end, as the writer does
    rewrite,         // written anew at once (O_TRUNC), as a file deleted and made again
    truncateAndGrow, // cut to nothing, then grown line by line past the old offset
};

// Writes the file anew in place: same inode, whatever it held before gone.
void rewriteInPlace(const std::string& path, const std::string& bytes) {
    const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(file, 0);
    ASSERT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
}

std::uint64_t inodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_ino;
}

// One ingestor over a fresh home and database, with its one log file.
class Ingestion {
public:
    virtual ~Ingestion() = default;
    struct Pass {
        std::int64_t requests = 0;  // taken from the file in the pass
        std::int64_t malformed = 0; // lines that did not decode (Codex passes them over uncounted)
    };
    virtual Pass pass() = 0;
    virtual std::int64_t stored() = 0;
    virtual std::string line(int n) const = 0;
    const std::string& file() const { return path; }
    ClaudeUsageDatabase& database() { return *db; }

protected:
    explicit Ingestion(std::string relative) : path(home.path + "/" + relative) {
        auto opened = ClaudeUsageDatabase::open(home.path + "/AI Usage.sqlite");
        EXPECT_TRUE(opened);
        if (opened)
            db = std::move(*opened);
        EXPECT_TRUE(FileSystem::createDirectories(FileSystem::deletingLastPathComponent(path)));
    }

    harbex::testing::TemporaryHome home;
    std::string path;
    std::unique_ptr<ClaudeUsageDatabase> db;
};

class ClaudeIngestion : public Ingestion {
public:
    ClaudeIngestion()
        : Ingestion(".claude/projects/p/s.jsonl"), ingestor(*db, ClaudePaths(home.path), [] { return Date(1.75e9); }) {}
    Pass pass() override {
        const auto report = ingestor.ingestAll();
        return {report.requestsFound, report.malformedLines};
    }
    std::int64_t stored() override { return db->requestCount().valueOr(-1); }
    std::string line(int n) const override { return claudeLine(n); }

private:
    ClaudeTranscriptIngestor ingestor;
};

class CodexIngestion : public Ingestion {
public:
    CodexIngestion()
        : Ingestion(std::string(".codex/sessions/2026/03/03/rollout-2026-03-03T09-00-00-") + codexfixture::sessionID +
                    ".jsonl"),
          ingestor(*db, home.path + "/.codex/sessions", [] { return Date(1.8e9); }) {}
    Pass pass() override { return {ingestor.ingestAll().newRequests, 0}; }
    std::int64_t stored() override { return db->codexRequestCount().valueOr(-1); }
    std::string line(int n) const override { return codexLine(n); }

private:
    CodexIngestor ingestor;
};

} // namespace

TEST(RewrittenLog, AFileWrittenAnewUnderItsInodeIsReadAgainFromTheStart) {
    struct Case {
        const char* name;
        std::vector<int> first; // the requests of the first pass
        Change change;
        std::vector<int> then; // the requests of the file at the second pass (appended ones only, for `append`)
        bool storedBeforeFingerprints = false; // the first pass's row as an earlier version wrote it
    };
    const Case cases[] = {
        {"lines appended", {10, 11, 12}, Change::append, {13, 14}},
        {"recreated under the same inode, the old offset inside a line",
         {10, 11, 12},
         Change::rewrite,
         {1000, 1001, 1002, 1003}},
        // Lines as long as before: the old offset falls just after a line feed.
        {"recreated under the same inode, the old offset on a line boundary",
         {10, 11, 12},
         Change::rewrite,
         {20, 21, 22, 23}},
        {"truncated, then grown past the old offset",
         {1000, 1001, 1002},
         Change::truncateAndGrow,
         {10, 11, 12, 13, 14}},
        // Such a row can't vouch for the file: it is read again once.
        {"a row from before fingerprints, lines appended", {10, 11, 12}, Change::append, {13, 14}, true},
        {"a row from before fingerprints, recreated under the same inode",
         {10, 11, 12},
         Change::rewrite,
         {20, 21, 22, 23},
         true},
    };
    const std::vector<std::function<std::unique_ptr<Ingestion>()>> kinds = {
        [] { return std::unique_ptr<Ingestion>(new ClaudeIngestion); },
        [] { return std::unique_ptr<Ingestion>(new CodexIngestion); },
    };
    for (const auto& c : cases) {
        for (std::size_t kind = 0; kind < kinds.size(); ++kind) {
            const auto log = kinds[kind]();
            const std::string name = std::string(kind == 0 ? "Claude: " : "Codex: ") + c.name;
            const std::string& path = log->file();
            std::string first;
            for (int n : c.first)
                first += log->line(n);
            ASSERT_TRUE(FileSystem::writeAtomically(path, first)) << name;
            log->pass();
            ASSERT_EQ(log->stored(), std::int64_t(c.first.size())) << name;
            if (c.storedBeforeFingerprints) {
                ASSERT_TRUE(log->database().execute("UPDATE ingested_files SET fingerprint = NULL")) << name;
            }

            const std::uint64_t inode = inodeOf(path);
            std::string then;
            for (int n : c.then)
                then += log->line(n);
            switch (c.change) {
            case Change::append: ASSERT_TRUE(FileSystem::appendToFile(path, then)) << name; break;
            case Change::rewrite:
                ASSERT_GT(then.size(), first.size()) << name;
                rewriteInPlace(path, then);
                break;
            case Change::truncateAndGrow:
                ASSERT_EQ(::truncate(path.c_str(), 0), 0) << name;
                for (int n : c.then) {
                    ASSERT_TRUE(FileSystem::appendToFile(path, log->line(n))) << name;
                }
                ASSERT_GT(then.size(), first.size()) << name;
                break;
            }
            ASSERT_EQ(inodeOf(path), inode) << name;

            EXPECT_EQ(log->pass().malformed, 0) << name;
            EXPECT_EQ(log->stored(), std::int64_t(c.first.size() + c.then.size())) << name;

            // The pass stored a fingerprint of its own: the next one reads on
            // from where it stopped, and only the line appended since.
            ASSERT_TRUE(FileSystem::appendToFile(path, log->line(99))) << name;
            const auto next = log->pass();
            EXPECT_EQ(next.requests, 1) << name;
            EXPECT_EQ(next.malformed, 0) << name;
            EXPECT_EQ(log->stored(), std::int64_t(c.first.size() + c.then.size() + 1)) << name;
        }
    }
}
