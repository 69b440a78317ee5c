#include "Widgets/AIUsage/Claude/ClaudeTranscriptIngestor.h"

#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/AIUsage/Claude/ClaudeUsageDatabase.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

using namespace harbex;

namespace {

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

} // namespace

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
    const auto same = std::find_if(requests.begin(), requests.end(),
                                   [](const ClaudeRequest& r) { return r.messageID == "same"; });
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
