/*
 * Feeds hand-built Codex session files to the ingestor and checks the requests that end up in a
 * real database. The ingestor remembers for each file how far it has read and which model was last
 * in effect, and the tests probe that memory: appended, replaced, rewritten and half-read files.
 * Requests are identified by session and running total, which is why reading a file twice adds
 * nothing.
 */
#include "CodexFixtures.h"
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/CodexIngestor.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace harbex;
using namespace codexfixture;

namespace {

class CodexIngestorTest : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests can use database and
    // ingestor without checking them.
    void SetUp() override {
        auto opened = ClaudeUsageDatabase::open(home.path + "/AI Usage.sqlite");
        ASSERT_TRUE(opened) << opened.error().message;
        database = std::move(*opened);
        ingestor = std::make_unique<CodexIngestor>(*database, folder, [] { return Date(1'800'000'000); });
        file = folder + "/2026/03/03/rollout-2026-03-03T09-00-00-" + sessionID + ".jsonl";
        EXPECT_TRUE(FileSystem::createDirectories(folder + "/2026/03/03"));
    }

    // The range reaches far past the dates in the fixtures. A failed query looks like an empty
    // table, which the size checks then catch.
    std::vector<ClaudeUsageDatabase::CodexRequest> stored() {
        return database->codexRequests(Date(0), Date(4e9)).valueOr({});
    }

    harbex::testing::TemporaryHome home;
    std::string folder = home.path + "/.codex/sessions";
    std::string file;
    // Declared before the ingestor, which is built on it, so that it is destroyed after it.
    std::unique_ptr<ClaudeUsageDatabase> database;
    std::unique_ptr<CodexIngestor> ingestor;
};

TEST_F(CodexIngestorTest, ReadsTokenCountsWithTheModelInEffect) {
    ASSERT_TRUE(FileSystem::writeAtomically(
        file, sessionMeta() + emptyTokenCount() + turnContext("gpt-5-codex") + message("hi") +
                  tokenCount("2026-03-03T09:00:03.250Z", 1000, 600, 50, 20, 1050) +
                  // Codex repeats the event when only its rate limits changed.
                  tokenCount("2026-03-03T09:00:04.000Z", 1000, 600, 50, 20, 1050) + turnContext("gpt-5") +
                  tokenCount("2026-03-03T09:00:09.000Z", 2000, 1500, 100, 0, 3150)));
    const auto report = ingestor->ingestAll();
    // One file and two requests: the second event repeats the running total 1050 and doesn't count
    // again. The third reaches 3150, which is 1050 + 2000 + 100.
    EXPECT_EQ(report, (CodexIngestor::Report{1, 2, 0}));

    const auto requests = stored();
    ASSERT_EQ(requests.size(), 2u);
    // The identifier joins the session and the running total, and the model is the one named by
    // the turn context before the event.
    EXPECT_EQ(requests[0], (ClaudeUsageDatabase::CodexRequest{std::string(sessionID) + ":1050", Date(1772528403.25),
                                                              "gpt-5-codex", 1000, 600, 50, 20, sessionID}));
    EXPECT_EQ(requests[1].model, "gpt-5");
    EXPECT_EQ(requests[1].input, 2000);

    // Nothing has changed since, so the file isn't even counted as read.
    EXPECT_EQ(ingestor->ingestAll(), (CodexIngestor::Report{0, 0, 0}));
    // The last model is stored with the file, under its standardized path, for lines appended
    // later.
    EXPECT_EQ(database->codexFile(FileSystem::standardizedPath(file))->value(),
              (ClaudeUsageDatabase::CodexFile{true, "gpt-5"}));
}

TEST_F(CodexIngestorTest, AppendedLinesAreReadFromTheStoredPositionAndKeepTheModel) {
    ASSERT_TRUE(FileSystem::writeAtomically(file, sessionMeta() + turnContext("gpt-5-codex") +
                                                      tokenCount("2026-03-03T09:00:03Z", 10, 0, 5, 0, 15)));
    // A small chunk makes the model cross chunk boundaries too.
    ingestor->chunkSize = 64;
    // With 64 bytes to a chunk, each of these lines spans several chunks and has to be put
    // together again.
    EXPECT_EQ(ingestor->ingestAll().newRequests, 1);

    // A line still being written waits for its line feed.
    const std::string next = tokenCount("2026-03-03T09:01:00Z", 20, 0, 5, 0, 40);
    ASSERT_TRUE(FileSystem::appendToFile(file, next.substr(0, 30)));
    // The first 30 bytes have no line feed, so the stored position must stay before them; the rest
    // of the line then completes the request.
    EXPECT_EQ(ingestor->ingest(file)->newRequests, 0);
    ASSERT_TRUE(FileSystem::appendToFile(file, next.substr(30)));
    EXPECT_EQ(ingestor->ingest(file)->newRequests, 1);

    const auto requests = stored();
    ASSERT_EQ(requests.size(), 2u);
    // The appended part holds no turn context, so this model can come just from what was stored.
    EXPECT_EQ(requests[1].model, "gpt-5-codex");
}

TEST_F(CodexIngestorTest, AReplacedFileIsReadAgainWithoutDoubling) {
    const std::string lines = turnContext("gpt-5") + tokenCount("2026-03-03T09:00:03Z", 10, 0, 5, 0, 15);
    ASSERT_TRUE(FileSystem::writeAtomically(file, lines));
    EXPECT_EQ(ingestor->ingestAll().newRequests, 1);
    // Written anew (another inode) with one more request.
    ASSERT_TRUE(FileSystem::writeAtomically(file, lines + tokenCount("2026-03-03T09:02:00Z", 1, 0, 1, 0, 17)));
    // The new inode makes the ingestor start at the beginning. It meets the total 15 again, which
    // is already stored, and adds just the one for 17.
    EXPECT_EQ(ingestor->ingestAll(), (CodexIngestor::Report{1, 1, 0}));
    EXPECT_EQ(stored().size(), 2u);
}

TEST_F(CodexIngestorTest, AFileWrittenAnewUnderItsInodeLearnsItsModelAfresh) {
    ASSERT_TRUE(
        FileSystem::writeAtomically(file, turnContext("gpt-5") + tokenCount("2026-03-03T09:00:03Z", 10, 0, 5, 0, 15)));
    EXPECT_EQ(ingestor->ingestAll().newRequests, 1);

    // Rewritten in place, longer, with a request before its first turn context.
    const std::string anew = sessionMeta() + tokenCount("2026-03-03T10:00:00Z", 1, 0, 1, 0, 2) + turnContext("o3") +
                             tokenCount("2026-03-03T10:00:05Z", 1, 0, 1, 0, 4);
    // Opening with "w" empties the file but keeps its inode, unlike writeAtomically. As the new
    // content is also longer, neither inode nor size gives the change away.
    std::FILE* rewritten = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(rewritten);
    std::fwrite(anew.data(), 1, anew.size(), rewritten);
    // Closing flushes the buffer, so the ingestor sees the whole text.
    std::fclose(rewritten);
    EXPECT_EQ(ingestor->ingestAll().newRequests, 2);

    const auto requests = stored();
    // The request from the old content stays; the two new ones have other running totals, 2 and 4.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].model, std::nullopt) << "not the model of the file read before";
    EXPECT_EQ(requests[2].model, "o3");
}

TEST_F(CodexIngestorTest, AStopBetweenChunksEndsThePassWithinAChunk) {
    std::string lines = sessionMeta() + turnContext("gpt-5");
    // Ten requests that share a time and differ in their running total alone, 15 to 150, so they
    // stay ten separate rows.
    for (int total = 15; total <= 150; total += 15)
        lines += tokenCount("2026-03-03T09:00:03Z", 10, 0, 5, 0, total);
    ASSERT_TRUE(FileSystem::writeAtomically(file, lines));
    ingestor->chunkSize = 1024;
    // Asks for a stop as soon as the first chunk's requests are stored, which is before the file's
    // end.
    ingestor->stopRequested = [&] { return !stored().empty(); };

    const auto stopped = ingestor->ingestAll();
    EXPECT_EQ(stopped.filesRead, 1);
    EXPECT_GT(stopped.newRequests, 0);
    EXPECT_LT(stopped.newRequests, 10);
    const auto offset = database->fileState(FileSystem::standardizedPath(file))->value().offset;
    // The stored position lies within the first chunk, so the next pass goes on from there.
    EXPECT_LE(offset, ingestor->chunkSize);

    ingestor->stopRequested = nullptr;
    // The second pass finds exactly the remaining requests: none is lost and none is read twice.
    EXPECT_EQ(ingestor->ingestAll().newRequests, 10 - stopped.newRequests);
    EXPECT_EQ(stored().size(), 10u);
    EXPECT_EQ(stored().back().model, "gpt-5") << "the model carries over the stop";
}

TEST_F(CodexIngestorTest, AFileThatFailsIsCountedAndOthersGoOn) {
    ASSERT_TRUE(FileSystem::writeAtomically(folder + "/good.jsonl", tokenCount("2026-03-03T09:00:03Z", 1, 0, 1, 0, 2)));
    // A folder with the ending of a session file can't be read as one.
    EXPECT_TRUE(FileSystem::createDirectories(folder + "/2026/03/03/broken.jsonl"));
    ASSERT_TRUE(FileSystem::writeAtomically(folder + "/2026/03/03/broken.jsonl/x", "x"));
    const auto report = ingestor->ingestAll();
    EXPECT_EQ(report.newRequests, 1);
    EXPECT_EQ(report.failedFiles, 1);
    // This file has no session_meta line, so its name without the ending serves as the session.
    EXPECT_EQ(stored().front().session, "good");
}

} // namespace
