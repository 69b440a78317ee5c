#include "Foundation/FileSystem.h"
#include "Foundation/Sqlite/SqliteConnection.h"
#include "Foundation/Sqlite/SqliteStatement.h"
#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudeTranscriptIngestor.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace harbex;

namespace claudetranscriptingestortests {

std::string assistantLine(const std::string& id, std::int64_t output = 20, const std::string& padding = "") {
    return R"({"type":"assistant","sessionId":"s","requestId":"r-)" + id +
           R"(","timestamp":"2025-06-01T10:00:00Z","message":{"id":")" + id +
           R"(","model":"claude-opus-4","content":[{"type":"text","text":")" + padding +
           R"("}],"usage":{"input_tokens":10,"output_tokens":)" + std::to_string(output) + "}}}\n";
}

std::string userLine(std::size_t textLength = 40) {
    return R"({"type":"user","message":{"content":")" + std::string(textLength, 'x') + "\"}}\n";
}

class ClaudeTranscriptIngestorTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto opened = ClaudeUsageDatabase::open(paths.database());
        ASSERT_TRUE(opened) << opened.error().message;
        database = std::move(*opened);
        ingestor = std::make_unique<ClaudeTranscriptIngestor>(*database, paths, [] { return Date(1750000000); });
    }

    std::string transcript(const std::string& project, const std::string& name) const {
        const std::string folder = paths.projects() + "/" + project;
        EXPECT_TRUE(FileSystem::createDirectories(folder));
        return folder + "/" + name;
    }

    static void write(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(FileSystem::writeAtomically(path, bytes));
    }
    static void append(const std::string& path, const std::string& bytes) {
        ASSERT_TRUE(FileSystem::appendToFile(path, bytes));
    }
    // Writes over the start of the file in place: same inode, same size.
    static void overwriteInPlace(const std::string& path, const std::string& bytes) {
        const int file = ::open(path.c_str(), O_WRONLY);
        ASSERT_GE(file, 0);
        ASSERT_EQ(::pwrite(file, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        ::close(file);
    }

    std::vector<ClaudeRequest> stored() {
        auto requests = database->requests(Date(0), Date(1e12));
        EXPECT_TRUE(requests);
        return requests ? *requests : std::vector<ClaudeRequest>{};
    }
    std::optional<ClaudeUsageDatabase::FileState> state(const std::string& path) {
        auto found = database->fileState(path);
        EXPECT_TRUE(found);
        return found ? *found : std::nullopt;
    }

    harbex::testing::TemporaryHome home;
    ClaudePaths paths{home.path};
    std::unique_ptr<ClaudeUsageDatabase> database;
    std::unique_ptr<ClaudeTranscriptIngestor> ingestor;
};

TEST_F(ClaudeTranscriptIngestorTest, ReadsANewFileInChunksAndLeavesItAloneOnceRead) {
    const std::string path = transcript("-Users-me-app", "session.jsonl");
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += userLine(100 + i) + assistantLine("m" + std::to_string(i));
    bytes += "not json\n";
    write(path, bytes);
    ingestor->chunkSize = 4096; // many chunks from a small file

    const auto first = ingestor->ingestAll();
    EXPECT_EQ(first, (ClaudeTranscriptIngestor::Report{1, 100, 1, 0}));
    const auto requests = stored();
    ASSERT_EQ(requests.size(), 100u);
    EXPECT_EQ(requests.front().project, "-Users-me-app");
    EXPECT_EQ(requests.front().session, "s");
    EXPECT_EQ(state(path)->offset, bytes.size());
    EXPECT_EQ(state(path)->size, bytes.size());

    // Same inode, same size: the file is not opened, so even different bytes go unseen.
    overwriteInPlace(path, assistantLine("unseen") + "garbage\n");
    EXPECT_EQ(ingestor->ingestAll(), ClaudeTranscriptIngestor::Report{});
    EXPECT_EQ(stored().size(), 100u);
}

// A stop asked for while a pass reads (the helper being told to end) ends the
// pass after the chunk at hand: later chunks and later files wait, and the
// next pass resumes from the committed position without doubling anything.
TEST_F(ClaudeTranscriptIngestorTest, AStopBetweenChunksEndsThePassWithinAChunk) {
    std::string bytes;
    for (int i = 0; i < 100; ++i)
        bytes += userLine(100) + assistantLine("m" + std::to_string(i));
    const std::vector<std::string> files = {transcript("a", "one.jsonl"), transcript("b", "two.jsonl")};
    for (const auto& file : files)
        write(file, bytes);
    ingestor->chunkSize = 4096;
    // Asked for as soon as the first chunk of either file is committed.
    ingestor->stopRequested = [&] { return !database->fileStates().valueOr({}).empty(); };

    const auto stopped = ingestor->ingestAll();
    EXPECT_EQ(stopped.filesRead, 1);
    const auto states = database->fileStates().valueOr({});
    ASSERT_EQ(states.size(), 1u) << "the second file was not started";
    const auto offset = states.begin()->second.offset;
    EXPECT_GT(offset, 0u);
    EXPECT_LE(offset, ingestor->chunkSize) << "one chunk and no more";
    EXPECT_EQ(stored().size(), std::size_t(stopped.requestsFound));
    EXPECT_LT(stopped.requestsFound, 100);

    ingestor->stopRequested = nullptr;
    ingestor->ingestAll();
    EXPECT_EQ(stored().size(), 100u); // both files hold the same requests
    for (const auto& file : files)
        EXPECT_EQ(state(file)->offset, bytes.size());
}

TEST_F(ClaudeTranscriptIngestorTest, AnUnfinishedLastLineWaitsForItsLineFeed) {
    const std::string path = transcript("p", "s.jsonl");
    const std::string a = assistantLine("a");
    const std::string b = assistantLine("b");
    write(path, a + b.substr(0, 60));

    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 1, 0, 0}));
    const auto afterA = state(path);
    EXPECT_EQ(afterA->offset, a.size());

    // Opened again, nothing taken, row untouched.
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 0, 0, 0}));
    EXPECT_EQ(state(path), afterA);

    append(path, b.substr(60));
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 1, 0, 0}));
    EXPECT_EQ(state(path)->offset, a.size() + b.size());
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(ClaudeTranscriptIngestorTest, ALineLongerThanTheChunkIsReadWhole) {
    const std::string path = transcript("p", "s.jsonl");
    ingestor->chunkSize = 1024;
    const std::string bytes = assistantLine("short-1") + assistantLine("long", 20, std::string(10'000, 'y')) +
                              userLine(5000) + assistantLine("short-2");
    write(path, bytes);
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 3, 0, 0}));
    EXPECT_EQ(state(path)->offset, bytes.size());
}

TEST_F(ClaudeTranscriptIngestorTest, ALineOfTwelveMegabytesAtTheDefaultChunkSize) {
    const std::string path = transcript("p", "s.jsonl");
    const std::string bytes =
        assistantLine("huge", 20, std::string(12 * 1024 * 1024, 'y')) + userLine() + assistantLine("after");
    write(path, bytes);
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 2, 0, 0}));
    EXPECT_EQ(state(path)->offset, bytes.size());
}

TEST_F(ClaudeTranscriptIngestorTest, TruncatedAndReplacedFilesAreReadAgainWithoutDuplicates) {
    const std::string path = transcript("p", "s.jsonl");
    write(path, assistantLine("a", 5) + assistantLine("b", 5) + assistantLine("c", 5));
    ingestor->ingestAll();
    ASSERT_EQ(stored().size(), 3u);

    // Truncated below the stored offset (same inode): read from 0 again.
    const std::string shorter = assistantLine("a", 7);
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);
    append(path, shorter);
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 1, 0, 0}));
    EXPECT_EQ(state(path)->offset, shorter.size());

    // Replaced by another file (another inode), longer than before.
    const std::uint64_t before = state(path)->inode;
    write(path, assistantLine("a", 3) + assistantLine("b", 9) + assistantLine("d", 1) + userLine(500));
    ASSERT_NE(FileSystem::fileInfo(path)->inode, before);
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 3, 0, 0}));

    auto requests = stored();
    ASSERT_EQ(requests.size(), 4u);
    std::sort(requests.begin(), requests.end(),
              [](const ClaudeRequest& x, const ClaudeRequest& y) { return x.messageID < y.messageID; });
    EXPECT_EQ(requests[0].outputTokens, 7); // the largest count seen wins
    EXPECT_EQ(requests[1].outputTokens, 9);
    EXPECT_EQ(requests[3].messageID, "d");

    // Replaced by an empty file: nothing read, the old row stays.
    const auto kept = state(path);
    write(path, "");
    EXPECT_EQ(ingestor->ingestAll(), ClaudeTranscriptIngestor::Report{});
    EXPECT_EQ(state(path), kept);
}

TEST_F(ClaudeTranscriptIngestorTest, DuplicatesAcrossFilesAreStoredOnceWithTheLargestCounts) {
    write(transcript("one", "a.jsonl"), assistantLine("same", 5) + assistantLine("only-one", 1));
    write(transcript("two", "b.jsonl"), assistantLine("same", 50));
    write(transcript("two", "c.jsonl"), assistantLine("same", 20));

    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{3, 4, 0, 0}));
    auto requests = stored();
    ASSERT_EQ(requests.size(), 2u);
    const auto same =
        std::find_if(requests.begin(), requests.end(), [](const ClaudeRequest& r) { return r.messageID == "same"; });
    ASSERT_NE(same, requests.end());
    EXPECT_EQ(same->outputTokens, 50);
}

TEST_F(ClaudeTranscriptIngestorTest, FindsOnlyVisibleJsonlFilesAndCountsFailures) {
    write(transcript("p", "a.jsonl"), assistantLine("a"));
    write(transcript("p", "b.JSONL"), assistantLine("b"));
    write(transcript("p", "c.json"), assistantLine("c"));
    write(transcript(".hidden", "d.jsonl"), assistantLine("d"));
    write(transcript("p/sub", "e.jsonl"), assistantLine("e"));
    write(transcript("p", ".f.jsonl"), assistantLine("f"));
    // A folder with the extension is listed too; reading it fails.
    ASSERT_TRUE(FileSystem::createDirectories(paths.projects() + "/p/folder.jsonl"));

    auto files = ClaudeTranscriptIngestor::transcriptFiles(paths.projects());
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{paths.projects() + "/p/a.jsonl", paths.projects() + "/p/folder.jsonl",
                                               paths.projects() + "/p/sub/e.jsonl"}));
    EXPECT_TRUE(ClaudeTranscriptIngestor::transcriptFiles(home.path + "/missing").empty());

    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{2, 2, 0, 1}));
    for (const auto& request : stored())
        EXPECT_EQ(request.project, request.messageID == "e" ? "sub" : "p");

    // A file that vanished after the listing is neither read nor failed.
    const auto gone = ingestor->ingest(paths.projects() + "/p/gone.jsonl");
    ASSERT_TRUE(gone);
    EXPECT_EQ(*gone, ClaudeTranscriptIngestor::FileResult{});
}

TEST_F(ClaudeTranscriptIngestorTest, PathsAreStandardizedForTheStoredState) {
    const std::string path = transcript("p", "s.jsonl");
    write(path, assistantLine("a"));
    const auto result = ingestor->ingest(paths.projects() + "/p/../p/./s.jsonl");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->read);
    EXPECT_TRUE(state(path));
    EXPECT_EQ(stored().front().project, "p");
}

// Every stored row of the requests and of the file positions, as text.
std::string contents(const std::string& databasePath) {
    auto opened = SqliteConnection::open(databasePath);
    EXPECT_TRUE(opened);
    if (!opened)
        return {};
    std::string rows;
    for (const char* query :
         {"SELECT quote(id) || ' ' || quote(message_id) || ' ' || quote(request_id) || ' ' || quote(timestamp) || ' ' "
          "|| "
          "quote(model) || ' ' || input_tokens || ' ' || output_tokens || ' ' || cache_write_tokens || ' ' || "
          "cache_write_1h_tokens || ' ' || cache_read_tokens || ' ' || quote(session) || ' ' || quote(project) || ' ' "
          "|| "
          "quote(source_file) FROM requests ORDER BY id",
          "SELECT path || ' ' || offset || ' ' || inode || ' ' || size || ' ' || quote(fingerprint) FROM "
          "ingested_files "
          "ORDER BY path"}) {
        auto statement = (*opened)->prepare(query);
        while (statement.step())
            rows += statement.text(0) + "\n";
    }
    return rows;
}

// Workers read and decode files at once, but the writes follow one reader's
// order: a message copied into several sessions keeps the first file's
// session, project and source, whichever worker decoded it first.
TEST_F(ClaudeTranscriptIngestorTest, AParallelPassStoresExactlyWhatASerialPassStores) {
    std::vector<std::string> files;
    for (int i = 0; i < 12; ++i) {
        std::string bytes;
        for (int line = 0; line < 40 + i * 15; ++line) {
            const std::string own = "f" + std::to_string(i) + "-" + std::to_string(line);
            bytes += userLine(static_cast<std::size_t>(50 + (line * 37) % 900));
            bytes += assistantLine(own, 10 + line); // streamed: written twice, larger the second time
            bytes += assistantLine(own, 500 + line);
            if (line % 7 == 0)
                bytes += assistantLine("shared-" + std::to_string(line % 21), 100 + i); // copied between sessions
            if (line % 29 == 0)
                bytes += "{broken\n";
        }
        if (i % 4 == 0)
            bytes += R"({"type":"assistant","unfinished)"; // no line feed yet
        files.push_back(transcript("project-" + std::to_string(i % 3), "session-" + std::to_string(i) + ".jsonl"));
        write(files.back(), bytes);
    }
    write(transcript("project-0", "empty.jsonl"), "");
    ASSERT_TRUE(FileSystem::createDirectories(paths.projects() + "/project-1/unreadable.jsonl"));

    const std::string serialPath = home.path + "/serial.sqlite";
    const std::string parallelPath = home.path + "/parallel.sqlite";
    const auto pass = [&](const std::string& databasePath, std::size_t workers) {
        auto opened = ClaudeUsageDatabase::open(databasePath);
        EXPECT_TRUE(opened);
        ClaudeTranscriptIngestor scanner(**opened, paths, [] { return Date(1750000000); });
        scanner.chunkSize = 2048; // many chunks per file
        scanner.workers = workers;
        return scanner.ingestAll();
    };

    const auto serial = pass(serialPath, 0);
    EXPECT_EQ(serial.failedFiles, 1);
    EXPECT_EQ(serial.filesRead, 12);
    EXPECT_EQ(pass(parallelPath, 5), serial);
    const auto stored = contents(serialPath);
    EXPECT_EQ(contents(parallelPath), stored);
    EXPECT_NE(stored.find("'shared-0'"), std::string::npos);

    // Appended turns and a finished line are taken from the stored positions.
    for (std::size_t i = 0; i < files.size(); i += 3)
        append(files[i],
               (i % 4 == 0 ? std::string(R"(,"x":1})") + "\n" : "") + assistantLine("late-" + std::to_string(i)));
    const auto serialAgain = pass(serialPath, 0);
    EXPECT_EQ(serialAgain.filesRead, 6); // the four grown, and two still waiting for a line feed
    EXPECT_EQ(pass(parallelPath, 5), serialAgain);
    EXPECT_EQ(contents(parallelPath), contents(serialPath));
    EXPECT_NE(contents(serialPath), stored);
}

// A chunk whose commit fails stops its file where it is: none of the chunks
// its worker decoded ahead are written, and the other files go on.
TEST_F(ClaudeTranscriptIngestorTest, AFileWhoseFirstCommitFailsStoresNothingWhileTheOthersAreRead) {
    ASSERT_TRUE(database->execute("CREATE TRIGGER refuse BEFORE INSERT ON requests WHEN NEW.message_id = 'poison' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    std::string failing = assistantLine("before-poison") + assistantLine("poison");
    for (int i = 0; i < 200; ++i)
        failing += userLine(200) + assistantLine("after-" + std::to_string(i));
    const std::string bad = transcript("b", "bad.jsonl");
    write(bad, failing);
    std::string good;
    for (int i = 0; i < 50; ++i)
        good += userLine(300) + assistantLine("good-" + std::to_string(i));
    const std::vector<std::string> others = {transcript("a", "one.jsonl"), transcript("c", "two.jsonl")};
    for (const auto& file : others)
        write(file, good);
    ingestor->chunkSize = 4096;
    ingestor->workers = 3;

    const auto report = ingestor->ingestAll();
    EXPECT_EQ(report.failedFiles, 1);
    EXPECT_EQ(report.filesRead, 2);
    EXPECT_EQ(state(bad), std::nullopt);
    for (const auto& file : others)
        EXPECT_EQ(state(file)->offset, good.size());
    const auto requests = stored();
    EXPECT_EQ(requests.size(), 50u);
    EXPECT_TRUE(std::none_of(requests.begin(), requests.end(),
                             [](const ClaudeRequest& request) { return request.messageID.rfind("good-", 0) != 0; }));

    ASSERT_TRUE(database->execute("DROP TRIGGER refuse"));
    EXPECT_EQ(ingestor->ingestAll(), (ClaudeTranscriptIngestor::Report{1, 202, 0, 0}));
    EXPECT_EQ(stored().size(), 252u);
    EXPECT_EQ(state(bad)->offset, failing.size());
}

// Chunks are committed many to a transaction, each in a savepoint: a chunk
// refused halfway through a file undoes only itself, as when every chunk was
// committed alone. The chunks before it stay with the file's position after
// them, and the files after it are read.
TEST_F(ClaudeTranscriptIngestorTest, AChunkRefusedInsideABatchLeavesWhatCameBeforeIt) {
    std::string first;
    for (int i = 0; i < 60; ++i)
        first += userLine(300) + assistantLine("first-" + std::to_string(i));
    // The refused line comes after more requests of its chunk than one
    // statement takes: those were written before the refusal, and go with it.
    std::string failing;
    for (int i = 0; i < 130; ++i)
        failing += assistantLine("before-" + std::to_string(i));
    const std::size_t poisonAt = failing.size();
    failing += assistantLine("poison");
    for (int i = 0; i < 40; ++i)
        failing += userLine(300) + assistantLine("after-" + std::to_string(i));
    std::string last;
    for (int i = 0; i < 60; ++i)
        last += userLine(300) + assistantLine("last-" + std::to_string(i));
    const std::vector<std::pair<std::string, std::string>> files = {{transcript("a", "first.jsonl"), first},
                                                                    {transcript("b", "failing.jsonl"), failing},
                                                                    {transcript("c", "last.jsonl"), last}};
    for (const auto& [path, bytes] : files)
        write(path, bytes);

    for (const std::size_t workers : {0, 1, 3}) {
        SCOPED_TRACE(workers);
        const std::string databasePath = home.path + "/workers-" + std::to_string(workers) + ".sqlite";
        auto opened = ClaudeUsageDatabase::open(databasePath);
        ASSERT_TRUE(opened);
        auto& scanned = **opened;
        ASSERT_TRUE(scanned.execute("CREATE TRIGGER refuse BEFORE INSERT ON requests WHEN NEW.message_id = 'poison' "
                                    "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ClaudeTranscriptIngestor scanner(scanned, paths, [] { return Date(1750000000); });
        scanner.chunkSize = 16384;
        scanner.workers = workers;

        const auto report = scanner.ingestAll();
        EXPECT_EQ(report.failedFiles, 1);
        EXPECT_EQ(report.filesRead, 2);
        const auto failedState = scanned.fileState(files[1].first);
        ASSERT_TRUE(failedState && *failedState);
        const std::uint64_t kept = (*failedState)->offset;
        EXPECT_GT(kept, 0u);
        EXPECT_LE(kept, poisonAt) << "stored up to a chunk's end before the refused line";
        EXPECT_GT(kept + scanner.chunkSize, poisonAt) << "and no chunk before it was undone";
        EXPECT_EQ(scanned.fileState(files[2].first)->value().offset, last.size());
        const auto requests = scanned.requests(Date(0), Date(1e12));
        ASSERT_TRUE(requests);
        const auto count = [&](const std::string& prefix) {
            return std::count_if(requests->begin(), requests->end(),
                                 [&](const ClaudeRequest& request) { return request.messageID.rfind(prefix, 0) == 0; });
        };
        EXPECT_EQ(count("first-"), 60);
        EXPECT_EQ(count("last-"), 60);
        EXPECT_EQ(count("after-"), 0);
        const auto linesKept = std::count(failing.begin(), failing.begin() + static_cast<std::ptrdiff_t>(kept), '\n');
        EXPECT_EQ(count("before-"), linesKept);
    }
}

// A pass into a history without requests writes them as the database's first
// fill: plain rows, repeats folded by id, the indexes built at the end. What
// it stores, ids included, is what writing row by row stores, with a chunk
// refused in the middle undone alone in both, and the history keeps its
// indexes for the passes after it, which write row by row again.
TEST_F(ClaudeTranscriptIngestorTest, AFirstFillStoresExactlyWhatWritingRowByRowStores) {
    std::vector<std::string> files;
    for (int i = 0; i < 9; ++i) {
        std::string bytes;
        for (int line = 0; line < 50 + i * 20; ++line) {
            const std::string own = "f" + std::to_string(i) + "-" + std::to_string(line);
            bytes += userLine(static_cast<std::size_t>(80 + (line * 53) % 700));
            bytes += assistantLine(own, 10 + line); // streamed: larger the second time, smaller the third
            bytes += assistantLine(own, 500 + line);
            bytes += assistantLine(own, 5);
            if (line % 6 == 0) // copied between sessions, counts growing from file to file
                bytes += assistantLine("shared-" + std::to_string(line % 18), 100 + i);
            if (i == 4 && line == 30)
                bytes += assistantLine("poison");
        }
        // The last file read (by name) has the requests of the refused chunk
        // again: they were never stored, so here they are new.
        if (i == 8)
            for (int line = 20; line <= 40; ++line)
                bytes += assistantLine("f4-" + std::to_string(line), 700);
        files.push_back(transcript("project-" + std::to_string(i % 3), "session-" + std::to_string(i) + ".jsonl"));
        write(files.back(), bytes);
    }

    const auto pass = [&](const std::string& databasePath, bool firstFill) {
        auto opened = ClaudeUsageDatabase::open(databasePath);
        EXPECT_TRUE(opened);
        EXPECT_TRUE((*opened)->execute("CREATE TRIGGER refuse BEFORE INSERT ON requests "
                                       "WHEN NEW.message_id = 'poison' BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        ClaudeTranscriptIngestor scanner(**opened, paths, [] { return Date(1750000000); });
        scanner.chunkSize = 4096; // many chunks per file, repeats across them
        scanner.workers = 3;
        scanner.firstFillAbove = firstFill ? 0 : UINT64_MAX;
        const auto report = scanner.ingestAll();
        // The file opens again only without it: no history of ours holds a trigger.
        EXPECT_TRUE((*opened)->execute("DROP TRIGGER refuse"));
        return report;
    };
    const std::string rowByRow = home.path + "/row-by-row.sqlite";
    const std::string filled = home.path + "/filled.sqlite";
    const auto expected = pass(rowByRow, false);
    EXPECT_EQ(expected.failedFiles, 1);
    EXPECT_EQ(pass(filled, true), expected);
    const auto stored = contents(rowByRow);
    EXPECT_EQ(contents(filled), stored);
    EXPECT_NE(stored.find("'shared-0'"), std::string::npos);

    const auto indexes = [](const std::string& databasePath) {
        auto opened = SqliteConnection::open(databasePath);
        EXPECT_TRUE(opened);
        auto statement = (*opened)->prepare(
            "SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_master WHERE type = 'index' AND "
            "tbl_name = 'requests' AND sql IS NOT NULL ORDER BY name)");
        return statement.step() ? statement.text(0) : std::string();
    };
    EXPECT_EQ(indexes(filled), "requests_identity requests_time");

    // The next pass finds requests: it reads the refused file again, and the
    // lines appended since, row by row, into the indexes the fill built.
    for (std::size_t i = 0; i < files.size(); i += 2)
        append(files[i], assistantLine("late-" + std::to_string(i)) + assistantLine("f0-3", 9000));
    const auto again = pass(rowByRow, false);
    EXPECT_EQ(pass(filled, true), again);
    EXPECT_EQ(contents(filled), contents(rowByRow));
    EXPECT_NE(contents(filled), stored);
}

} // namespace claudetranscriptingestortests
