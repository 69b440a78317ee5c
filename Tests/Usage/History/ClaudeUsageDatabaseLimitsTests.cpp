/*
 * Checks how readings of the usage limits become stored samples and windows, and what is later
 * derived from them. A limit sample or a direct `record` feeds a window, one row per type and
 * rounded reset time, which keeps the peak and the span of its observations. Plan samples are kept
 * apart by source, and from them come the reset checkpoints and, together with the requests, the
 * first activity after an instant. Times are plain seconds, or ISO texts turned into seconds where
 * the minute matters.
 */
#include "ClaudeUsageDatabaseTests.h"
#include "Foundation/Date.h"

#include <algorithm>

using namespace harbex;

namespace {

// Fills only the five-hour values and the model; a test that needs weekly values sets them on the
// result. What is passed as nullopt stays unset, which differs from a percentage of 0.
ClaudeLimitSample sample(double timestamp, std::optional<double> fiveHour, std::optional<double> fiveHourResetsAt,
                         std::optional<std::string> model = std::nullopt) {
    ClaudeLimitSample made;
    made.timestamp = Date(timestamp);
    made.fiveHourPercentage = fiveHour;
    if (fiveHourResetsAt)
        made.fiveHourResetsAt = Date(*fiveHourResetsAt);
    made.model = std::move(model);
    return made;
}

// The parsed result is dereferenced without a check, so the text must be a valid ISO 8601 time.
double at(const char* isoTime) { return parseISO8601(isoTime)->secondsSince1970; }

const std::string desktop = "claude-desktop.plan-usage";

} // namespace

TEST_F(UsageDatabaseTest, DuplicateSamplesAreSkippedButStillUpdateWindows) {
    const double noon = at("2026-03-14T12:00:00Z");
    auto weekly = sample(100, std::nullopt, std::nullopt, "claude-opus-5");
    weekly.weeklyPercentage = 12;
    weekly.weeklyResetsAt = Date(noon + 86400);
    ASSERT_TRUE(database->insert(std::vector<ClaudeLimitSample>{
        sample(100, 20, noon), sample(100, 60, noon), weekly,
        sample(200, 30, std::nullopt), // a percentage without a reset time: no window
    }));
    // Four samples go in and three stay. The second one at 100 without a model repeats the first,
    // while the one at 100 with a model is a row of its own.
    EXPECT_EQ(*database->sampleCount(), 3);
    auto windows = database->windows("five_hour");
    ASSERT_EQ(windows->size(), 1u);
    // The 60 comes from the sample that was skipped as a repeat: a skipped row must still raise
    // the peak of its window from 20.
    EXPECT_EQ(windows->front().peakPercentage, 60);
    EXPECT_EQ(database->windows("weekly")->size(), 1u);
    EXPECT_TRUE(database->insert(std::vector<ClaudeLimitSample>{}));
}

TEST_F(UsageDatabaseTest, WindowResetTimesRoundToTheMinute) {
    struct Case {
        const char* resetsAt;
        const char* row;
    };
    // Seconds below 30 round down and from 30 on round up. The first two cases meet at 12:00 from
    // either side and the third goes to 12:01, so three readings leave two rows.
    const Case cases[] = {
        {"2026-03-14T12:00:29Z", "2026-03-14T12:00:00Z"},
        {"2026-03-14T11:59:31Z", "2026-03-14T12:00:00Z"},
        {"2026-03-14T12:00:30Z", "2026-03-14T12:01:00Z"},
    };
    for (const auto& item : cases)
        ASSERT_TRUE(database->record({10, Date(at(item.resetsAt)), Date(1)}, "five_hour"));
    auto rows = database->windows("five_hour");
    ASSERT_EQ(rows->size(), 2u);
    for (const auto& item : cases) {
        const Date row(at(item.row));
        EXPECT_TRUE(std::any_of(rows->begin(), rows->end(), [&](const auto& window) { return window.resetsAt == row; }))
            << item.resetsAt;
    }
}

TEST_F(UsageDatabaseTest, WindowKeepsPeakAndObservationSpan) {
    const Date resets(at("2026-03-14T12:00:00Z"));
    ASSERT_TRUE(database->record({40, resets, Date(1000)}, "five_hour"));
    ASSERT_TRUE(database->record({70, resets, Date(2000)}, "five_hour"));
    ASSERT_TRUE(database->record({55, resets, Date(3000)}, "five_hour"));
    ASSERT_TRUE(database->record({5, resets, Date(500)}, "weekly"));

    // The peak is the middle reading, 70, not the last one, 55, while the span runs from the first
    // observation to the last. The estimated start is the reset time less the length of the
    // window, 18000 seconds or five hours.
    const Database::Window expected{"five_hour", resets, resets - 18000, 70, Date(1000), Date(3000)};
    EXPECT_EQ(*database->windows("five_hour"), std::vector<Database::Window>{expected});
    // A weekly window is 604800 seconds long, which is seven days. It shares its reset time with
    // the five-hour window and is still a separate row, because the type differs.
    EXPECT_EQ(database->windows("weekly")->front().estimatedStart, resets - 604800);
    // The latest window carries its peak of 70 along with the time of the last observation,
    // although the reading at that time was 55.
    EXPECT_EQ(*database->latestWindow("five_hour"), (ClaudeLimitWindow{70, resets, Date(3000)}));
    EXPECT_EQ(*database->latestWindow("monthly"), std::nullopt);
}

TEST_F(UsageDatabaseTest, PlanSamplesCountOnlyWhatEachInsertAdded) {
    const std::vector<ClaudePlanSample> samples{{Date(1000.0001), 10, std::nullopt}, {Date(2000), 20, 5}};
    EXPECT_EQ(*database->insert(samples, desktop), 2);
    EXPECT_EQ(*database->insert(samples, desktop), 0);
    // Less than half a millisecond apart: the same row, which keeps its values.
    EXPECT_EQ(*database->insert({{Date(1000.0003), 99, 99}}, desktop), 0);
    // The source is part of a row's identity, so the same instant under another source is new.
    EXPECT_EQ(*database->insert({{Date(1000), 1, 1}}, "other-source"), 1);
    EXPECT_EQ(*database->insert({}, desktop), 0);
    EXPECT_EQ(*database->planSampleCount(), 3);
    EXPECT_EQ(*database->latestPlanSample(desktop), (ClaudePlanSample{Date(2000), 20, 5}));
    EXPECT_EQ(*database->latestPlanSample("nobody"), std::nullopt);

    // Rows that another connection adds meanwhile are not ours to count.
    auto other = openDatabase(path);
    // The insert has to work inside a transaction that the caller already holds open, and its
    // count must be right before the commit.
    ASSERT_TRUE(database->execute("BEGIN IMMEDIATE"));
    // Only 3000 is new here, since 2000 was stored above.
    EXPECT_EQ(*database->insert({{Date(3000), 1, 1}, {Date(2000), 1, 1}}, desktop), 1);
    ASSERT_TRUE(database->execute("COMMIT"));
    // The other connection finds 3000 already committed and adds only 4000. The commit has to come
    // first, as the open transaction holds the write lock.
    EXPECT_EQ(*other->insert({{Date(4000), 1, 1}, {Date(3000), 1, 1}}, desktop), 1);
}

// As for Codex requests: rows added meanwhile by something else (a trigger
// here, standing in for another connection) are not counted as ours.
TEST_F(UsageDatabaseTest, PlanSampleInsertCountsOnlyItsOwnRows) {
    ASSERT_TRUE(
        database->execute("CREATE TEMP TRIGGER meanwhile AFTER INSERT ON plan_samples WHEN NEW.timestamp = 2000 "
                          "BEGIN INSERT INTO plan_samples (source, timestamp) VALUES ('elsewhere', 1); END"));
    // The repeated 1000 is skipped, so two rows are the call's own; the trigger's row brings the
    // table to three.
    EXPECT_EQ(*database->insert({{Date(1000), 10, 1}, {Date(2000), 20, 2}, {Date(1000), 30, 3}}, desktop), 2);
    EXPECT_EQ(*database->planSampleCount(), 3);
}

TEST_F(UsageDatabaseTest, ResetCheckpoints) {
    struct Point {
        const char* time;
        std::optional<double> fiveHour;
    };
    // A `checkpoint` of nullopt means that the points hold no reset.
    struct Case {
        const char* name;
        std::vector<Point> points;
        std::optional<const char*> checkpoint;
    };
    // A reset is seen as a fall between two neighbouring values, and it is dated from the last
    // sample before the fall: 31 at 09:20:10 followed by 5 gives 09:20:10. A fall to zero just
    // after a full minute is dated from that minute instead, so 10:00:01 gives 10:00:00 but
    // 10:00:04 does not. A fall of 0.4, from 30 to 29.6, is too small to count.
    const std::vector<Case> cases{
        {"a drop dates from the last sample before it",
         {{"2026-03-14T09:00:10Z", 10},
          {"2026-03-14T09:10:10Z", 30},
          {"2026-03-14T09:20:10Z", 31},
          {"2026-03-14T09:30:10Z", 5}},
         "2026-03-14T09:20:10Z"},
        {"a zero early in its minute dates from the minute",
         {{"2026-03-14T09:50:00Z", 30}, {"2026-03-14T10:00:01Z", 0}},
         "2026-03-14T10:00:00Z"},
        {"a zero late in its minute dates from the sample before",
         {{"2026-03-14T09:50:00Z", 30}, {"2026-03-14T10:00:04Z", 0}},
         "2026-03-14T09:50:00Z"},
        {"half a point is no reset", {{"2026-03-14T09:50:00Z", 30}, {"2026-03-14T10:00:00Z", 29.6}}, std::nullopt},
        {"NULLs do not break the chain",
         {{"2026-03-14T09:00:00Z", 30}, {"2026-03-14T09:10:00Z", std::nullopt}, {"2026-03-14T09:20:00Z", 10}},
         "2026-03-14T09:00:00Z"},
        {"the latest of several resets",
         {{"2026-03-14T09:00:00Z", 50},
          {"2026-03-14T09:10:00Z", 5},
          {"2026-03-14T11:00:00Z", 60},
          {"2026-03-14T11:10:00Z", 2}},
         "2026-03-14T11:00:00Z"},
    };
    int index = 0;
    for (const auto& item : cases) {
        // Each case gets a source of its own; under a shared one the samples of earlier cases
        // would join the chain and could change the latest reset.
        const std::string source = "source-" + std::to_string(index++);
        std::vector<ClaudePlanSample> samples;
        for (const auto& point : item.points)
            samples.push_back({Date(at(point.time)), point.fiveHour, 1});
        ASSERT_TRUE(database->insert(samples, source));
        const std::optional<Date> expected =
            item.checkpoint ? std::optional<Date>(Date(at(*item.checkpoint))) : std::nullopt;
        EXPECT_EQ(*database->latestResetCheckpoint("five_hour", source), expected) << item.name;
    }
    // source-0 does have a five-hour reset, so these two show that the answer depends on the type
    // asked for.
    EXPECT_EQ(*database->latestResetCheckpoint("model", "source-0"), std::nullopt);
    EXPECT_EQ(*database->latestResetCheckpoint("weekly", "source-0"), std::nullopt); // constant weekly values
}

TEST_F(UsageDatabaseTest, FirstClaudeActivityAfterAnInstant) {
    EXPECT_EQ(*database->firstClaudeActivity(Date(0), desktop), std::nullopt);
    ASSERT_TRUE(database->insert({{Date(150), 0, 50}, {Date(160), std::nullopt, 50}, {Date(300), 4, 1}}, desktop));
    // The samples at 150 and 160 lie after the instant but hold a five-hour value of 0 and none at
    // all, so they are no activity, whatever their weekly value of 50. The first that counts is
    // the 4 at 300.
    EXPECT_EQ(*database->firstClaudeActivity(Date(100), desktop), Date(300));
    ASSERT_TRUE(database->insert({request("m1", "r", 100), request("m2", "r", 200)}, std::nullopt, Date(1)));
    EXPECT_EQ(*database->firstClaudeActivity(Date(100), desktop), Date(200)); // the request at `after` is out
    // Both requests lie before 250, so the plan sample at 300 is the next activity; for a source
    // without samples nothing is left.
    EXPECT_EQ(*database->firstClaudeActivity(Date(250), desktop), Date(300));
    EXPECT_EQ(*database->firstClaudeActivity(Date(250), "other"), std::nullopt);
}
