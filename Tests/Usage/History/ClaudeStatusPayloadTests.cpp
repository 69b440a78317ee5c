/*
 * Checks how the JSON text of a status line becomes a payload. The helpers for numbers, windows
 * and reset times are tested on single values first, then parse on whole objects. They accept
 * several spellings of a value and return nothing for one they can't use. In parse, an unusable
 * member is simply left out, while text that is not a valid JSON object gives no payload at all.
 */
#include "Usage/History/ClaudeStatusPayload.h"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace harbex;

namespace {

// The value needs a name because window takes its address.
std::optional<ClaudeStatusPayload::Window> windowOf(const std::string& json) {
    const auto value = nlohmann::json::parse(json);
    return ClaudeStatusPayload::window(&value);
}

} // namespace

TEST(ClaudeStatusPayload, NumbersAreReadLeniently) {
    struct Case {
        const char* json;
        std::optional<double> expected;
    };
    // Text counts as a number only if all of it is one: a single leading plus is accepted, but
    // spaces, a percent sign or a second sign are not. Booleans are refused rather than read as 1
    // or 0.
    const Case cases[] = {
        {"42.5", 42.5},
        {"\"42.5\"", 42.5},
        {"\"1e2\"", 100},
        {"\"+7\"", 7},
        {"\" 42\"", std::nullopt},
        {"\"42 \"", std::nullopt},
        {"\"42%\"", std::nullopt},
        {"\"\"", std::nullopt},
        {"true", std::nullopt},
        {"false", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
        {"{}", std::nullopt},
        {"\"+-5\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = nlohmann::json::parse(c.json);
        EXPECT_EQ(ClaudeStatusPayload::number(&value), c.expected) << c.json;
    }
    // A null pointer is a valid argument and gives no number, just as a JSON null does.
    EXPECT_EQ(ClaudeStatusPayload::number(nullptr), std::nullopt);
}

TEST(ClaudeStatusPayload, WindowsClampOrDropTheirPercentage) {
    struct Case {
        const char* json;
        std::optional<double> percentage;
    };
    // Too high a value is clamped, so 150 becomes 100, but a negative or non-finite one drops the
    // window. Without a usable reset time the window is dropped as well, even if its percentage is
    // fine.
    const Case cases[] = {
        {R"({"used_percentage": "42.5", "resets_at": 1765800000})", 42.5},
        {R"({"used_percentage": 150, "resets_at": 1765800000})", 100},
        {R"({"used_percentage": 0, "resets_at": 1765800000})", 0},
        {R"({"used_percentage": -1, "resets_at": 1765800000})", std::nullopt},
        {R"({"used_percentage": "inf", "resets_at": 1765800000})", std::nullopt},
        {R"({"used_percentage": "nan", "resets_at": 1765800000})", std::nullopt},
        {R"({"used_percentage": true, "resets_at": 1765800000})", std::nullopt},
        {R"({"resets_at": 1765800000})", std::nullopt},
        {R"({"used_percentage": 10})", std::nullopt},
        {R"({"used_percentage": 10, "resets_at": 0})", std::nullopt},
        {R"({"used_percentage": 10, "resets_at": -5})", std::nullopt},
        {R"({"used_percentage": 10, "resets_at": "soon"})", std::nullopt},
        {R"([10, 1765800000])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto window = windowOf(c.json);
        // Stops the test on a mismatch, so that below a window implies an expected percentage and
        // both can be read.
        ASSERT_EQ(window.has_value(), c.percentage.has_value()) << c.json;
        if (window) {
            EXPECT_EQ(window->usedPercentage, *c.percentage) << c.json;
        }
    }
}

TEST(ClaudeStatusPayload, ResetTimesInSecondsMillisecondsAndISO8601) {
    const Date noon(1765800000); // 2025-12-15T12:00:00Z
    struct Case {
        const char* json;
        std::optional<Date> expected;
    };
    // The size of a number decides its unit: up to and including 1e11 it is seconds, above that
    // milliseconds, so 100000000001 becomes 100000000.001 seconds. ISO text needs a time as well
    // as a date, and its offset is applied: 14:00 at +02:00 is noon UTC. Text too large for a
    // double, such as "1e999", gives no date.
    const Case cases[] = {
        {"1765800000", noon},
        {"1765800000000", noon},               // milliseconds
        {"\"1765800000000\"", noon},           // milliseconds as text
        {"100000000000", Date(1e11)},          // 1e11 itself is still seconds
        {"100000000001", Date(100000000.001)}, // above it, milliseconds
        {"\"2025-12-15T12:00:00Z\"", noon},
        {"\"2025-12-15T12:00:00.000Z\"", noon},
        {"\"2025-12-15T12:00:00.250Z\"", Date(1765800000.25)},
        {"\"2025-12-15T14:00:00+02:00\"", noon},
        {"\"2025-12-15\"", std::nullopt},
        {"0", std::nullopt},
        {"true", std::nullopt},
        {"\"inf\"", std::nullopt},
        {"\"1e999\"", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = nlohmann::json::parse(c.json);
        const auto date = ClaudeStatusPayload::resetDate(&value);
        ASSERT_EQ(date.has_value(), c.expected.has_value()) << c.json;
        if (date) {
            // A small tolerance is needed because fractions such as .001 have no exact binary
            // form.
            EXPECT_NEAR(date->secondsSince1970, c.expected->secondsSince1970, 1e-6) << c.json;
        }
    }
}

TEST(ClaudeStatusPayload, ParsesAWholeStatusLineObject) {
    // The two windows use different forms for their reset time and the cost is given as text, so
    // the lenient reading is tested through parse too.
    const auto payload = ClaudeStatusPayload::parse(R"({
        "session_id": "abc",
        "model": {"id": "claude-opus-4-5", "display_name": "Opus"},
        "cost": {"total_cost_usd": "1.25"},
        "rate_limits": {
            "five_hour": {"used_percentage": 42.4, "resets_at": 1765800000},
            "seven_day": {"used_percentage": 87.5, "resets_at": "2025-12-20T00:00:00Z"}
        }
    })");
    ASSERT_TRUE(payload);
    EXPECT_TRUE(payload->hasLimits());
    EXPECT_EQ(payload->fiveHour, (ClaudeStatusPayload::Window{42.4, Date(1765800000)}));
    ASSERT_TRUE(payload->weekly);
    EXPECT_EQ(payload->weekly->usedPercentage, 87.5);
    EXPECT_EQ(payload->model, "claude-opus-4-5");
    EXPECT_EQ(payload->sessionCost, 1.25);
    EXPECT_EQ(payload->sessionID, "abc");
}

TEST(ClaudeStatusPayload, DropsOnlyWhatIsUnusable) {
    const auto onlyFiveHour = ClaudeStatusPayload::parse(
        R"({"rate_limits": {"five_hour": {"used_percentage": 5, "resets_at": 1765800000}}})");
    ASSERT_TRUE(onlyFiveHour);
    EXPECT_TRUE(onlyFiveHour->fiveHour);
    EXPECT_FALSE(onlyFiveHour->weekly);

    // A bad window must not take the good one down with it: the five-hour reading survives a
    // weekly percentage that is a boolean.
    const auto badWeekly = ClaudeStatusPayload::parse(R"({"rate_limits": {
        "five_hour": {"used_percentage": 5, "resets_at": 1765800000},
        "seven_day": {"used_percentage": true, "resets_at": 1765800000}}})");
    ASSERT_TRUE(badWeekly);
    EXPECT_TRUE(badWeekly->fiveHour);
    EXPECT_FALSE(badWeekly->weekly);

    // Members of the wrong type are treated as absent. The array leaves no limits and the number 7
    // gives no session ID, yet there is still a payload.
    const auto noLimits = ClaudeStatusPayload::parse(R"({"rate_limits": [1, 2], "session_id": 7})");
    ASSERT_TRUE(noLimits);
    EXPECT_FALSE(noLimits->hasLimits());
    EXPECT_FALSE(noLimits->sessionID);

    for (const char* notAnObject : {"", "   ", "[]", "42", "\"text\"", "{\"a\":", "null"})
        EXPECT_FALSE(ClaudeStatusPayload::parse(notAnObject)) << notAnObject;
}

// Only the members read are kept while parsing; everything around them, and
// look-alikes at other depths, are checked as JSON but change nothing.
TEST(ClaudeStatusPayload, MembersAmongManyOthersReadAsAlone) {
    std::string filler;
    // Each filler member hides a "rate_limits" one level too deep, so matching by name without
    // regard to depth would pick up the wrong value.
    for (int i = 0; i < 2000; ++i)
        filler += "\"k" + std::to_string(i) + "\": [1, {\"rate_limits\": 5}, \"x\"], ";
    // Where a member is repeated, the last one counts: 42.4 replaces the earlier 1, and the model
    // object replaces the array before it. The decoys inside "workspace" and "nested" share names
    // with members that are read, but sit at other depths.
    const auto payload = ClaudeStatusPayload::parse("{" + filler + R"(
        "workspace": {"model": "decoy", "session_id": "decoy", "cost": {"total_cost_usd": 99}},
        "rate_limits": {"five_hour": {"used_percentage": 1, "resets_at": 1765800000, "extra": {"used_percentage": 9}},
                        "other": {"used_percentage": 9, "resets_at": 1765800000}},
        "rate_limits": {"five_hour": {"used_percentage": 42.4, "resets_at": 1765800000}},
        "model": ["decoy"], "model": {"id": "claude-opus-4-5", "nested": {"id": "decoy"}},
        "cost": {"total_cost_usd": 1.25, "lines": [2]}, "session_id": "abc"})");
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->fiveHour, (ClaudeStatusPayload::Window{42.4, Date(1765800000)}))
        << "the last of a repeated member";
    EXPECT_FALSE(payload->weekly);
    EXPECT_EQ(payload->model, "claude-opus-4-5");
    EXPECT_EQ(payload->sessionCost, 1.25);
    EXPECT_EQ(payload->sessionID, "abc");

    // The stray comma comes at the very end, after a usable session ID, so nothing read earlier
    // may be returned once the text proves invalid.
    EXPECT_FALSE(ClaudeStatusPayload::parse("{" + filler + R"("session_id": "abc", "bad": [1,})"))
        << "invalid JSON anywhere is no payload";
}

TEST(ClaudeStatusPayload, ModelFromIdDisplayNameOrText) {
    struct Case {
        const char* model;
        std::optional<std::string> expected;
    };
    // The id comes first if it is text, then the display name, so an id of 7 falls through to "X".
    // A plain string is taken as it is, and an empty one stays an empty model rather than becoming
    // a missing one.
    const Case cases[] = {
        {R"({"id": "claude-x", "display_name": "X"})", "claude-x"},
        {R"({"display_name": "X"})", "X"},
        {R"({"id": 7, "display_name": "X"})", "X"},
        {R"("claude-y")", "claude-y"},
        {R"("")", ""},
        {R"(12)", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto payload = ClaudeStatusPayload::parse(std::string("{\"model\": ") + c.model + "}");
        // A model that can't be used still leaves a payload, just without a model.
        ASSERT_TRUE(payload) << c.model;
        EXPECT_EQ(payload->model, c.expected) << c.model;
    }
}
