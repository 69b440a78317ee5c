/*
 * Checks how Codex requests, the per-file Codex flag and model, and the status of a data source
 * are stored and read back. Each test writes through the public methods of the `database` that the
 * fixture supplies, then compares what the reading methods return. The requests come from one
 * helper with fixed token counts, so the sum for a group follows from the number of its rows.
 * Temporary triggers play the part of a second writer where only the call's own inserts may be
 * counted.
 */
#include "ClaudeUsageDatabaseTests.h"

#include <algorithm>

using namespace harbex;

namespace {

using Database = ClaudeUsageDatabase;

// The counts are 100 input, 40 cached input, 20 output and 5 reasoning tokens, so two requests add
// up to 200, 80, 40 and 10. Passing std::nullopt makes a request without a model; leaving the
// argument out does not.
Database::CodexRequest codex(std::string id, double timestamp, std::optional<std::string> model = "gpt-5-codex") {
    return {std::move(id), Date(timestamp), std::move(model), 100, 40, 20, 5, std::string("session")};
}

} // namespace

TEST_F(UsageDatabaseTest, CodexRequestsAreInsertedOnceAndReadByRange) {
    EXPECT_EQ(*database->insert(std::vector<Database::CodexRequest>{}), 0);
    EXPECT_EQ(*database->insert({codex("a", 1000), codex("b", 2000), codex("c", 3000, std::nullopt)}), 3);
    // Same id as a stored request, but with a later time and a larger output. The stored row must
    // win, so only "d" is counted as inserted and the range below still finds the first "a".
    auto bigger = codex("a", 1500);
    bigger.output = 999;
    EXPECT_EQ(*database->insert({bigger, codex("d", 4000)}), 1);
    EXPECT_EQ(*database->codexRequestCount(), 4);

    // The start belongs to the range and the end does not: "a" at 1000 is in, "c" at 3000 is out.
    auto range = database->codexRequests(Date(1000), Date(3000));
    ASSERT_TRUE(range);
    EXPECT_EQ(*range, (std::vector<Database::CodexRequest>{codex("a", 1000), codex("b", 2000)}));
    EXPECT_EQ(database->codexRequests(Date(0), Date(1e300))->size(), 4u);
    // The first activity is strictly after the given instant: from 1000 the answer is the request
    // at 2000, and from 4000, the newest, there is none.
    EXPECT_EQ(*database->firstCodexActivity(Date(1000)), Date(2000));
    EXPECT_EQ(*database->firstCodexActivity(Date(4000)), std::nullopt);
}

// The count is what our own statements inserted: a row that something else
// adds meanwhile (here a trigger, standing in for the helper's connection)
// must not be counted as new.
TEST_F(UsageDatabaseTest, CodexInsertCountsOnlyItsOwnRows) {
    ASSERT_TRUE(database->execute("CREATE TEMP TRIGGER meanwhile AFTER INSERT ON codex_requests WHEN NEW.id = 'b' "
                                  "BEGIN INSERT INTO codex_requests (id, timestamp) VALUES ('elsewhere', 1); END"));
    // Of the three requests the second "a" is a repeat, so two rows are the call's own. The
    // trigger adds a third while "b" goes in, which shows in the table's count but not in the
    // call's.
    EXPECT_EQ(*database->insert({codex("a", 1000), codex("b", 2000), codex("a", 3000)}), 2);
    EXPECT_EQ(*database->codexRequestCount(), 3);
}

TEST_F(UsageDatabaseTest, CodexUsageByDayGroupsRequestsWithoutModel) {
    // The three requests lie within two minutes of each other, so the two groups expected below
    // come from the model and not from the day.
    const double noon = parseISO8601("2026-03-14T12:00:00Z")->secondsSince1970;
    ASSERT_TRUE(database->insert(
        {codex("a", noon, std::nullopt), codex("b", noon + 60, std::nullopt), codex("c", noon + 120)}));
    auto days = database->codexUsageByDay(Date(noon - 3600));
    ASSERT_TRUE(days);
    ASSERT_EQ(days->size(), 2u);
    auto unknown = std::find_if(days->begin(), days->end(), [](const auto& day) { return day.model == "unknown"; });
    ASSERT_NE(unknown, days->end());
    EXPECT_EQ(unknown->requests, 2);
    EXPECT_EQ(unknown->input, 200);
    EXPECT_EQ(unknown->cachedInput, 80);
    EXPECT_EQ(unknown->output, 40);
    EXPECT_EQ(unknown->reasoning, 10);
    EXPECT_EQ(unknown->cacheRead, 0);
    EXPECT_EQ(unknown->day.size(), 10u);
}

TEST_F(UsageDatabaseTest, CodexFileFlagAndModel) {
    // There are two kinds of nothing here: an outer nullopt for a path that was never recorded,
    // and a recorded file whose model is nullopt.
    EXPECT_EQ(*database->codexFile("/s/1.jsonl"), std::nullopt);
    ASSERT_TRUE(database->setCodexFile("/s/1.jsonl", true, std::nullopt));
    EXPECT_EQ(*database->codexFile("/s/1.jsonl"), (Database::CodexFile{true, std::nullopt}));
    ASSERT_TRUE(database->setCodexFile("/s/1.jsonl", false, std::string("gpt-5")));
    EXPECT_EQ(*database->codexFile("/s/1.jsonl"), (Database::CodexFile{false, std::string("gpt-5")}));
}

TEST_F(UsageDatabaseTest, SourceStatusKeepsSuccessAndNewestData) {
    const std::string source = "codex.sessions";
    using Status = Database::SourceStatus;

    ASSERT_TRUE(database->recordAttempt("claude-desktop.plan-usage", Date(10), std::string("missing"), std::nullopt));
    ASSERT_TRUE(database->recordAttempt(source, Date(100), std::nullopt, Date(90)));
    ASSERT_TRUE(database->recordAttempt(source, Date(200), std::string("unreadable"), std::nullopt));
    auto statuses = *database->sourceStatuses();
    // The failed attempt at 200 moves the time of the last attempt and sets the error, but leaves
    // the last success at 100 and the newest data at 90.
    EXPECT_EQ(statuses.at(source), (Status{source, Date(200), Date(100), Date(90), std::string("unreadable")}));
    EXPECT_EQ(statuses.at("claude-desktop.plan-usage"),
              (Status{"claude-desktop.plan-usage", Date(10), std::nullopt, std::nullopt, std::string("missing")}));

    ASSERT_TRUE(database->recordAttempt(source, Date(300), std::nullopt, Date(50))); // older data: kept at 90
    // A success clears the error and moves both the attempt and the success to 300.
    EXPECT_EQ(database->sourceStatuses()->at(source), (Status{source, Date(300), Date(300), Date(90), std::nullopt}));

    // A source updated without ever bringing data holds 0, which reads as none.
    ASSERT_TRUE(database->recordAttempt("claude-desktop.plan-usage", Date(20), std::nullopt, std::nullopt));
    EXPECT_EQ(database->sourceStatuses()->at("claude-desktop.plan-usage").lastData, std::nullopt);
}
