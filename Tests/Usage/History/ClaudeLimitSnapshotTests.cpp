/*
 * Checks how limit readings from a status payload are merged into a stored snapshot, shown as text
 * and written as JSON, how samples are compared, and how reset times are worded. The snapshot
 * tests start from an empty snapshot and call merging, which leaves the stored one untouched and
 * returns a new one, so a test can compare the two. Times are fixed offsets from one shared
 * instant, which keeps the results independent of the clock.
 */
#include "Usage/History/ClaudeCountdown.h"
#include "Usage/History/ClaudeLimitSample.h"
#include "Usage/History/ClaudeLimitSnapshot.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace harbex;

namespace claudelimitsnapshottests {

const Date now(1765800000);
const Date fiveHourReset = now + 3600;
const Date weeklyReset = now + 3 * 86400;

// A nullopt percentage leaves that window out of the payload altogether, which is how the tests
// express a missing reading. Only the five-hour reset time can be varied; the weekly one stays
// three days after now.
ClaudeStatusPayload payload(std::optional<double> fiveHour, std::optional<double> weekly,
                            Date fiveHourResetsAt = fiveHourReset) {
    ClaudeStatusPayload p;
    if (fiveHour)
        p.fiveHour = ClaudeStatusPayload::Window{*fiveHour, fiveHourResetsAt};
    if (weekly)
        p.weekly = ClaudeStatusPayload::Window{*weekly, weeklyReset};
    return p;
}

// The reset time decides which window is newer, with a tolerance of 60 seconds. A reset 61 seconds
// before the stored one marks the reading as outdated, while one exactly 60 seconds before still
// replaces the window, so the bound is inclusive.
TEST(ClaudeLimitSnapshot, OlderResetBeyondAMinuteKeepsTheStoredWindow) {
    const auto stored = ClaudeLimitSnapshot().merging(payload(20, 50), now);
    struct Case {
        double resetShift; // seconds relative to the stored reset
        bool replaces;
    };
    for (const Case c : {Case{-61, false}, Case{-60, true}, Case{-59, true}, Case{+3600, true}}) {
        const Date later = now + 30;
        const auto merged = stored.merging(payload(80, std::nullopt, fiveHourReset + c.resetShift), later);
        ASSERT_TRUE(merged.fiveHour);
        if (c.replaces) {
            EXPECT_EQ(merged.fiveHour->usedPercentage, 80) << c.resetShift;
            EXPECT_EQ(merged.fiveHour->observedAt, later) << c.resetShift;
        } else {
            // Comparing the whole window also covers observedAt: a rejected reading must leave it
            // at now, not move it to later.
            EXPECT_EQ(merged.fiveHour, stored.fiveHour) << c.resetShift;
        }
        // A reading did arrive, whether or not it was kept.
        EXPECT_EQ(merged.updatedAt, later) << c.resetShift;
        EXPECT_EQ(merged.weekly, stored.weekly) << c.resetShift;
    }
}

TEST(ClaudeLimitSnapshot, MergeKeepsWhatThePayloadDoesNotCarry) {
    auto first = payload(20, 50);
    first.model = "claude-opus-4-5";
    const auto stored = ClaudeLimitSnapshot().merging(first, now);

    const auto weeklyOnly = stored.merging(payload(std::nullopt, 60), now + 10);
    EXPECT_EQ(weeklyOnly.fiveHour, stored.fiveHour);
    EXPECT_EQ(weeklyOnly.weekly->usedPercentage, 60);
    EXPECT_EQ(weeklyOnly.model, "claude-opus-4-5");

    // With neither window present the merge returns the snapshot unchanged, so even the model
    // "other" and the new time are ignored.
    auto noLimits = payload(std::nullopt, std::nullopt);
    noLimits.model = "other";
    EXPECT_EQ(stored.merging(noLimits, now + 10), stored);
}

TEST(ClaudeLimitSnapshot, StatusText) {
    struct Case {
        std::optional<double> fiveHour;
        std::optional<double> weekly;
        Date at;
        const char* expected;
    };
    // Percentages round to the nearest whole number, halves upwards: 42.4 gives 42 and 42.5 gives
    // 43. A window that is absent drops out of the text, and with both absent a plain name
    // remains.
    const Case cases[] = {
        {42.4, 87.5, now, "5h 42% \u00B7 wk 88%"},
        {42.5, std::nullopt, now, "5h 43%"},
        {std::nullopt, 87.4, now, "wk 87%"},
        {42.4, 87.5, fiveHourReset + 3600, "5h 0% \u00B7 wk 88%"}, // the five-hour window reset an hour ago
        {std::nullopt, std::nullopt, now, "Claude"},
    };
    for (const auto& c : cases) {
        const auto snapshot = ClaudeLimitSnapshot().merging(payload(c.fiveHour, c.weekly), now);
        // The time passed here is separate from the merge time, so a window can expire without a
        // new reading. In the fourth case it is two hours after now: the five-hour window shows
        // 0%, while the weekly one, three days out, keeps its 88%.
        EXPECT_EQ(snapshot.statusText(c.at), c.expected);
    }
}

TEST(ClaudeLimitSnapshot, JsonRoundTripAndStrictMembers) {
    auto p = payload(42.4, 87.5);
    p.model = "m";
    const auto snapshot = ClaudeLimitSnapshot().merging(p, now);
    // Going through dump and parse tests the text form, so a value that changed while being
    // printed would show up as a difference.
    EXPECT_EQ(ClaudeLimitSnapshot::decode(nlohmann::json::parse(snapshot.json().dump())), snapshot);
    EXPECT_EQ(ClaudeLimitSnapshot::decode(nlohmann::json::object()), ClaudeLimitSnapshot());
    // This window has no observation time. One incomplete window makes the whole decode fail
    // instead of yielding a snapshot without it, whereas an empty object decodes to an empty
    // snapshot.
    EXPECT_FALSE(
        ClaudeLimitSnapshot::decode(nlohmann::json::parse(R"({"fiveHour": {"usedPercentage": 1, "resetsAt": 2}})")));
    EXPECT_FALSE(ClaudeLimitSnapshot::decode(nlohmann::json::parse(R"({"updatedAt": "yesterday"})")));
}

TEST(ClaudeLimitSample, SameReadingIgnoresOnlyTheTimestamp) {
    auto p = payload(42, 87);
    p.sessionCost = 1.5;
    const ClaudeLimitSample a(p, now);
    EXPECT_TRUE(a.sameReading(ClaudeLimitSample(p, now + 500)));

    auto withModel = p;
    withModel.model = "m";
    // The model counts as part of the reading, so the same percentages under a different model are
    // a new one.
    EXPECT_FALSE(a.sameReading(ClaudeLimitSample(withModel, now)));
    EXPECT_FALSE(a.sameReading(ClaudeLimitSample(payload(42, std::nullopt), now)));

    const auto decoded = ClaudeLimitSample::decode(nlohmann::json::parse(a.json().dump()));
    EXPECT_EQ(decoded, a);
    EXPECT_FALSE(a.json().contains("model")); // absent members are left out
}

TEST(ClaudeCountdown, RemainingText) {
    struct Case {
        double seconds;
        std::optional<std::string> expected;
    };
    // Seconds round up to a full minute, so 1 second gives "1m" and 3541 seconds become 60
    // minutes, shown as "1h 00m". From one day on, minutes are dropped and zero hours are left
    // out. Zero or negative time has no text.
    const Case cases[] = {
        {0, std::nullopt},
        {-5, std::nullopt},
        {1, "1m"},
        {45 * 60, "45m"},
        {59 * 60 + 1, "1h 00m"},
        {3 * 3600 + 5 * 60, "3h 05m"},
        {86400, "1d"},
        {2 * 86400 + 3 * 3600 + 59, "2d 3h"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClaudeCountdown::remaining(now + c.seconds, now), c.expected) << c.seconds;
}

TEST(ClaudeCountdown, ResetDayNamesTheDay) {
    // The calendar and locale are passed in so that the expected words and hours don't depend on
    // the machine's settings.
    const Calendar utc(TimeZone::utc());
    const Date monday(1765800000); // Monday 2025-12-15 12:00 UTC
    EXPECT_EQ(ClaudeCountdown::resetDay(monday + 3600, monday, utc, "en_GB"), "today at 13:00");
    EXPECT_EQ(ClaudeCountdown::resetDay(monday + 86400, monday, utc, "en_GB"), "tomorrow at 12:00");
    EXPECT_EQ(ClaudeCountdown::resetDay(monday + 4 * 86400, monday, utc, "en_GB"), "Friday at 12:00");
    // A week or more away the date joins the weekday, punctuated as the locale's data says.
    const auto later = ClaudeCountdown::resetDay(monday + 10 * 86400, monday, utc, "en_GB");
    // Searching backwards from position 0 can only match at the start, so this means "begins with
    // Thursday". The text between weekday and date is left unchecked because it comes from the
    // locale data.
    EXPECT_EQ(later.rfind("Thursday", 0), 0u) << later;
    EXPECT_NE(later.find("25 Dec at 12:00"), std::string::npos) << later;
}

} // namespace claudelimitsnapshottests
