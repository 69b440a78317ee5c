/*
 * Checks how per-day, per-model token rows become the figures for today, yesterday and the last 30
 * days, for Codex without costs and for Claude with them. Days are local ones, so the fixture
 * fixes a zone and a moment at which the UTC date differs from the local one. A separate test
 * follows requests from the database's daily sums to the three periods in zones where a day begins
 * at 01:00. The last test covers the short model names under which rows are merged.
 */
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/LocalUsage.h"
#include "Usage/History/ClaudePricing.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <gtest/gtest.h>
#include <time.h>

using namespace harbex;

namespace {

using Row = ClaudeUsageDatabase::ModelDayUsage;

// A row stands for one request; the cache counts keep their defaults unless a test sets them.
Row row(const std::string& day, const std::string& model, std::int64_t input, std::int64_t output = 0) {
    Row r(day, model);
    r.input = input;
    r.output = output;
    r.requests = 1;
    return r;
}

class LocalUsageTest : public ::testing::Test {
protected:
    Calendar calendar{*TimeZone::named("Europe/Paris")};
    // 2026-03-03 00:30 in Paris: still early on the local day, 23:30 of the day before in UTC.
    Date now = *calendar.date({2026, 3, 3, 0, 30, 0});
};

TEST_F(LocalUsageTest, DayBoundaries) {
    // The window has 30 days with today included, so it opens 29 days back: 3 March gives 2
    // February.
    EXPECT_EQ(LocalUsageBuilder::firstDay(now, calendar), *calendar.date({2026, 2, 2}));
    // Each valid day has its own power of ten, so a sum shows which rows were counted. The day
    // before the window, tomorrow, a date that doesn't exist and dates in another form must all
    // stay out.
    const auto usage =
        LocalUsageBuilder::codex({row("2026-03-03", "a", 1), row("2026-03-02", "a", 10), row("2026-02-02", "a", 100),
                                  row("2026-02-01", "a", 1000), row("2026-03-04", "a", 10000), row("not a day", "a", 5),
                                  row("2026-02-30", "a", 5), row("2026-3-3", "a", 5)},
                                 now, calendar);
    EXPECT_EQ(usage.today.tokens, 1);
    EXPECT_EQ(usage.yesterday.tokens, 10);
    // 1 for today, 10 for yesterday and 100 for the first day of the window; today and yesterday
    // are part of the 30 days.
    EXPECT_EQ(usage.last30Days.tokens, 111);
    EXPECT_FALSE(usage.isEmpty());
    EXPECT_TRUE(LocalUsageBuilder::codex({}, now, calendar).isEmpty());
    EXPECT_EQ(LocalUsageBuilder::codex({}, now, calendar), LocalUsage{});
}

TEST_F(LocalUsageTest, CodexHasNoCostsAndSkipsEmptyRows) {
    auto zero = row("2026-03-03", "gpt-5", 0, 0);
    // Requests without tokens: the row must not add a model or raise the count of unpriced ones.
    zero.requests = 4;
    const auto usage = LocalUsageBuilder::codex(
        {row("2026-03-03", "gpt-5-codex", 5, 5), row("2026-03-03", "gpt-5", 3), zero}, now, calendar);
    EXPECT_FALSE(usage.today.cost);
    EXPECT_EQ(usage.today.unpricedModels, 2);
    // The model with more tokens comes first, 10 before 3.
    EXPECT_EQ(usage.today.models,
              (std::vector<LocalUsagePeriod::Model>{{"gpt-5-codex", 10, std::nullopt}, {"gpt-5", 3, std::nullopt}}));
    EXPECT_FALSE(usage.today.costShare(usage.today.models[0]));
    // A period without tokens gives a share of 0 instead of dividing by zero.
    EXPECT_EQ(LocalUsagePeriod{}.tokenShare(usage.today.models[0]), 0);
}

TEST_F(LocalUsageTest, ClaudeCostsMergeFamiliesAndCountUnpricedIdentifiers) {
    // The price starts at noon on 2 March, so rows of 3 March are priced and the one of 1 March is
    // not.
    const Date priceStart = *calendar.date({2026, 3, 2, 12, 0, 0});
    const ClaudePricing pricing({ClaudePrice{"claude-sonnet-4-5", priceStart, 3, 15, 3.75, 6, 0.3}});
    Row cached = row("2026-03-03", "claude-sonnet-4-5-20250929", 1'000'000, 0);
    // The one-hour writes are part of this number: of 300,000 tokens, 100,000 cost the one-hour
    // price and the other 200,000 the ordinary one.
    cached.cacheWrite = 300'000;
    cached.cacheWrite1h = 100'000;
    cached.cacheRead = 1'000'000;
    const auto usage = LocalUsageBuilder::claude({cached, row("2026-03-03", "claude-sonnet-4-5", 0, 1'000'000),
                                                  row("2026-03-01", "claude-sonnet-4-5", 1'000'000),
                                                  row("2026-03-03", "claude-opus-4-1", 500)},
                                                 pricing, now, calendar);

    // 3 + 0.2 × 3.75 + 0.1 × 6 + 0.3 for the first row, 15 for the second.
    ASSERT_EQ(usage.today.models.size(), 2u);
    // The dated and the undated identifier have the same display name and become one entry.
    EXPECT_EQ(usage.today.models[0].name, "Sonnet 4.5");
    // 1,000,000 input, 300,000 cache writes and 1,000,000 cache reads from the first row, plus
    // 1,000,000 output from the second. The one-hour writes aren't added a second time.
    EXPECT_EQ(usage.today.models[0].tokens, 3'300'000);
    EXPECT_DOUBLE_EQ(*usage.today.models[0].cost, 3 + 0.75 + 0.6 + 0.3 + 15);
    // A model without a price keeps its tokens and has no cost, which is not the same as a cost of
    // 0.
    EXPECT_EQ(usage.today.models[1], (LocalUsagePeriod::Model{"Opus 4.1", 500, std::nullopt}));
    EXPECT_EQ(usage.today.unpricedModels, 1);
    EXPECT_DOUBLE_EQ(*usage.today.cost, 19.65);
    // The share is taken of the priced cost, so the unpriced model doesn't lower it.
    EXPECT_DOUBLE_EQ(*usage.today.costShare(usage.today.models[0]), 1.0);

    // Rows before the first price: the tokens count, the cost covers the priced rows only.
    EXPECT_EQ(usage.last30Days.models[0].tokens, 4'300'000);
    EXPECT_DOUBLE_EQ(*usage.last30Days.models[0].cost, 19.65);
}

TEST_F(LocalUsageTest, EqualTokensSortByNameDescending) {
    const auto usage = LocalUsageBuilder::codex(
        {row("2026-03-03", "claude-opus-4-1", 5), row("2026-03-03", "claude-sonnet-4-5", 5)}, now, calendar);
    // Names are compared as displayed, and "Sonnet 4.5" sorts after "Opus 4.1", so in descending
    // order it leads.
    EXPECT_EQ(usage.today.models[0].name, "Sonnet 4.5");
}

// In these zones daylight saving time starts at midnight, so the day of the
// change has no 00:00 and begins at 01:00. Its requests must still count as
// that day's, from the database's per-day sums to all three periods.
TEST(LocalUsageSkippedMidnight, TheDayOfTheChangeCountsFromItsFirstHour) {
    const struct {
        const char* zone;
        DateComponents day;
        const char* dayText;
        const char* previousText;
    } cases[] = {
        {"America/Havana", {2026, 3, 8}, "2026-03-08", "2026-03-07"},
        {"America/Santiago", {2026, 9, 6}, "2026-09-06", "2026-09-05"},
        {"Asia/Beirut", {2026, 3, 29}, "2026-03-29", "2026-03-28"},
    };
    // Each round sets TZ for its own scope. The tzset after the loop makes the C library read the
    // variable again once the last round is over.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        // SQLite's local time follows TZ; the calendar is given the same zone.
        harbex::testing::ScopedEnvironment zone("TZ", c.zone);
        ::tzset();
        const Calendar calendar(*TimeZone::named(c.zone));
        // Noon exists on each of these days, while midnight doesn't, so the day is reached from
        // noon.
        DateComponents noonComponents = c.day;
        noonComponents.hour = 12;
        const Date noon = *calendar.date(noonComponents);
        const Date dayStart = calendar.startOfDay(noon);
        // Makes sure the zone data has the change at midnight; otherwise the rest would test an
        // ordinary day.
        ASSERT_EQ(calendar.component(Calendar::Component::hour, dayStart), 1);

        harbex::testing::TemporaryFolder folder;
        auto opened = ClaudeUsageDatabase::open(folder / "AI Usage.sqlite");
        ASSERT_TRUE(opened);
        auto& database = **opened;
        // One request with input tokens alone, under an identifier of its own so that none is
        // taken for a repeat.
        const auto request = [](const std::string& id, Date at, std::int64_t input) {
            ClaudeRequest made;
            made.messageID = id;
            made.timestamp = at;
            made.model = "claude-sonnet-4-5";
            made.inputTokens = input;
            return made;
        };
        // The last second of the day before and the first of the day lie in
        // neighbouring quarter hours, which the database sums apart.
        ASSERT_TRUE(database.insert({request("late", dayStart - 1, 1), request("first", dayStart, 10),
                                     request("same quarter", dayStart + 600, 100),
                                     request("afternoon", dayStart + 11 * 3600, 1000)},
                                    std::nullopt, noon));
        // The day before still has 24 hours, so going back 86400 seconds lands on its midnight and
        // takes in the late request.
        const auto rows = database.claudeUsageByDay(dayStart - 86400);
        ASSERT_TRUE(rows);
        ASSERT_EQ(rows->size(), 2u);
        for (const auto& day : *rows) {
            // The three requests of the day add up to 10 + 100 + 1000 = 1110; the late one stays
            // alone with 1.
            EXPECT_EQ(day.input, day.day == c.dayText ? 1110 : 1) << day.day;
            EXPECT_EQ(day.requests, day.day == c.dayText ? 3 : 1) << day.day;
            EXPECT_TRUE(day.day == c.dayText || day.day == c.previousText) << day.day;
        }

        // On the day itself the window still opens at a midnight, 29 days before.
        const Date windowStart = LocalUsageBuilder::firstDay(noon, calendar);
        EXPECT_EQ(windowStart, calendar.startOfDay(calendar.addingDays(-29, noon)));
        EXPECT_EQ(calendar.component(Calendar::Component::hour, windowStart), 0);
        auto withFirstDay = *rows;
        // Adds usage on the very first day of the window. Its 10,000 tokens make the sum 11,111 if
        // that day is counted.
        withFirstDay.emplace_back(calendar.format(windowStart, "yyyy-MM-dd"), "claude-sonnet-4-5");
        withFirstDay.back().input = 10000;

        // Without prices, as this part is about tokens.
        const ClaudePricing pricing;
        const auto onTheDay = LocalUsageBuilder::claude(withFirstDay, pricing, noon, calendar);
        EXPECT_EQ(onTheDay.today.tokens, 1110);
        EXPECT_EQ(onTheDay.yesterday.tokens, 1);
        EXPECT_EQ(onTheDay.last30Days.tokens, 11111);
        // Seen from the next day, the short day must become yesterday as a whole, and its late
        // neighbour remains in the 30 days: 1110 + 1.
        const auto dayAfter = LocalUsageBuilder::claude(*rows, pricing, calendar.addingDays(1, noon), calendar);
        EXPECT_EQ(dayAfter.today.tokens, 0);
        EXPECT_EQ(dayAfter.yesterday.tokens, 1110);
        EXPECT_EQ(dayAfter.last30Days.tokens, 1111);
        // Still the first day of the 30-day window four weeks later; the day before is out.
        const Date monthLater = calendar.addingDays(29, noon);
        // The window now opens on the short day itself, so its start is 01:00 and not a midnight.
        EXPECT_EQ(LocalUsageBuilder::firstDay(monthLater, calendar), dayStart);
        EXPECT_EQ(LocalUsageBuilder::claude(*rows, pricing, monthLater, calendar).last30Days.tokens, 1110);
    }
    ::tzset();
}

// A name is built from the words after "claude", capitalized, followed by the numbers joined with
// dots, wherever they stood; a date of eight digits is dropped. Identifiers with no word left
// besides "claude" stay as they are, and so do those of other makers, apart from a version after
// an @ sign.
TEST(ModelName, Display) {
    const std::pair<const char*, const char*> cases[] = {
        {"claude-opus-4-1-20250805", "Opus 4.1"},
        {"claude-3-5-sonnet-20241022", "Sonnet 3.5"},
        {"claude-sonnet-4", "Sonnet 4"},
        {"claude-3-opus-20240229", "Opus 3"},
        {"claude-3-5-sonnet-latest", "Sonnet Latest 3.5"},
        {"claude", "claude"},
        {"claude-3-5", "claude-3-5"},
        {"gpt-5-codex", "gpt-5-codex"},
        {"claude-sonnet-4-5@20250929", "Sonnet 5@20250929 4"},
        {"gemini-2.5-pro@001", "gemini-2.5-pro"},
        {"unknown", "unknown"},
        {"@@", "@@"},
        {"", ""},
    };
    for (const auto& [id, name] : cases)
        EXPECT_EQ(ModelName::display(id), name) << id;
}

} // namespace
