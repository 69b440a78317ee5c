/*
 * Checks the functions of ProfileRules that need no clock or system state: matching a trigger
 * against a context, writing out times and weekdays, and turning rules into JSON and back.
 * Weekdays run from 1 for Sunday to 7 for Saturday, and minutes count from midnight. Contexts are
 * built by hand, so each case fixes exactly the moment, displays and network it needs. Decoding
 * comes in two forms: decodeList() fails as a whole on one bad rule, while decodeEach() keeps the
 * readable ones and collects the errors.
 */
#include "Dock/Profiles/ProfileRules.h"

#include <gtest/gtest.h>

namespace harbex {
namespace profilerulestests {

constexpr int sunday = 1, monday = 2, tuesday = 3, friday = 6, saturday = 7;

// A context with no external display and no network; other tests start from it and fill in what
// they need.
ProfileContext at(int weekday, int minute) { return ProfileContext{weekday, minute, {}, std::nullopt}; }

struct ScheduleCase {
    const char* name;
    ScheduleTrigger trigger;
    int weekday;
    int minute;
    bool applies;
};

TEST(ProfileRulesTests, SchedulesApplyInTheirWeeklyWindow) {
    // The start, 1320 (22:00), is later than the end, 360 (6:00), so the window crosses midnight.
    // It belongs to the day on which it opens: Saturday at 300 matches through Friday, while
    // Friday at 300 would need Thursday in the list.
    const ScheduleTrigger fridayNight{{friday}, 1320, 360};
    const ScheduleTrigger office{{monday, tuesday}, 540, 1020};
    // Equal start and end mean the whole listed day, whatever the value: Monday at minute 0
    // matches although it is before 600.
    const ScheduleTrigger wholeMonday{{monday}, 600, 600};
    // Covers the step back from Sunday to the day before, which must give 7 and not 0.
    const ScheduleTrigger saturdayNight{{saturday}, 1320, 360};
    const ScheduleCase cases[] = {
        {"Friday 22:00 opens the night", fridayNight, friday, 1320, true},
        {"Friday 23:59", fridayNight, friday, 1439, true},
        {"Saturday early hours belong to Friday", fridayNight, saturday, 300, true},
        {"Saturday 06:00 is past the end", fridayNight, saturday, 360, false},
        {"Friday 05:00 belongs to Thursday", fridayNight, friday, 300, false},
        {"Saturday 22:00 is not listed", fridayNight, saturday, 1320, false},
        {"Sunday early hours after a Saturday night wrap the week", saturdayNight, sunday, 10, true},
        {"start minute included", office, monday, 540, true},
        {"end minute excluded", office, monday, 1020, false},
        {"before start", office, tuesday, 539, false},
        {"unlisted day", office, friday, 600, false},
        {"start equal to end is the whole day", wholeMonday, monday, 0, true},
        {"whole day until the last minute", wholeMonday, monday, 1439, true},
        {"whole day only on listed days", wholeMonday, tuesday, 600, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileRules::applies(c.trigger, at(c.weekday, c.minute)), c.applies) << c.name;
}

TEST(ProfileRulesTests, WeekdayOrderMattersForEqualityButNotForMatching) {
    // The lists hold the same days in a different order. Equality compares the order too, while
    // matching only asks whether the day is listed.
    const ScheduleTrigger a{{monday, friday}, 540, 1020}, b{{friday, monday}, 540, 1020};
    EXPECT_NE(ProfileTrigger(a), ProfileTrigger(b));
    EXPECT_EQ(ProfileRules::applies(a, at(friday, 600)), ProfileRules::applies(b, at(friday, 600)));
}

TEST(ProfileRulesTests, DisplaysMatchWithoutCaseAndAnyNeedsOneExternal) {
    ProfileContext none = at(monday, 0);
    ProfileContext studio = none;
    studio.externalDisplays = {"Studio Display"};
    EXPECT_FALSE(ProfileRules::applies(DisplayTrigger{}, none));
    EXPECT_TRUE(ProfileRules::applies(DisplayTrigger{}, studio));
    EXPECT_TRUE(ProfileRules::applies(DisplayTrigger{"studio DISPLAY"}, studio));
    // The name of a display is compared without trimming, unlike that of a network, so one leading
    // space prevents a match.
    EXPECT_FALSE(ProfileRules::applies(DisplayTrigger{" Studio Display"}, studio));
    EXPECT_FALSE(ProfileRules::applies(DisplayTrigger{""}, studio));
    // No name means any external display, while an empty name is still a name, and one that studio
    // does not have. The two must stay distinct.
    EXPECT_NE(ProfileTrigger(DisplayTrigger{}), ProfileTrigger(DisplayTrigger{""}));
}

TEST(ProfileRulesTests, WifiTrimsTheRuleNameAndIgnoresCase) {
    ProfileContext office = at(monday, 0);
    office.network = "Office Net";
    // Tabs, spaces and no-break spaces are trimmed from the ends of the rule's name; the next case
    // shows that a newline is not.
    EXPECT_TRUE(ProfileRules::applies(WifiTrigger{"\t office net\u00A0 "}, office));
    EXPECT_FALSE(ProfileRules::applies(WifiTrigger{"office net\n"}, office));
    EXPECT_FALSE(ProfileRules::applies(WifiTrigger{"Office"}, office));
    // Without a network no rule applies, not even one with an empty name.
    EXPECT_FALSE(ProfileRules::applies(WifiTrigger{""}, at(monday, 0)));
    EXPECT_FALSE(ProfileRules::applies(WifiTrigger{"Office Net"}, at(monday, 0)));
}

TEST(ProfileRulesTests, TimesAndDaysFormat) {
    EXPECT_EQ(ProfileRules::time(0, false), "0:00");
    EXPECT_EQ(ProfileRules::time(0, true), "12:00 AM");
    // 545 = 9 * 60 + 5: the minutes are padded to two digits, the hour is not.
    EXPECT_EQ(ProfileRules::time(545, false), "9:05");
    EXPECT_EQ(ProfileRules::time(750, true), "12:30 PM");
    EXPECT_EQ(ProfileRules::time(1439, false), "23:59");
    // 1440 is one past the last minute of the day and wraps to midnight.
    EXPECT_EQ(ProfileRules::time(1440, false), "0:00");
    const std::vector<std::string> names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    EXPECT_EQ(ProfileRules::days({7, 3, 1, 2, 6, 5, 4}, names), "Every day");
    EXPECT_EQ(ProfileRules::days({2, 3, 4, 5, 6}, names), "Weekdays");
    EXPECT_EQ(ProfileRules::days({7, 1}, names), "Weekends");
    EXPECT_EQ(ProfileRules::days({}, names), "No days");
    EXPECT_EQ(ProfileRules::days({6, 2}, names), "Mon, Fri");
    // Days are listed from Monday, so Sunday comes last although its number is the lowest.
    EXPECT_EQ(ProfileRules::days({1, 3}, names), "Tue, Sun");
    // With one name given, day 1 gets "S", day 3 falls back to its number, and 9 is dropped
    // because it is no weekday.
    EXPECT_EQ(ProfileRules::days({1, 3, 9}, {"S"}), "3, S");
}

TEST(ProfileRulesTests, RulesRoundTripThroughJson) {
    // The days in 6, 2 order, the display without a name and the rule that is off would each show
    // a loss on the way through JSON.
    const std::vector<ProfileRule> rules{
        {UUID::random(), UUID::random(), ScheduleTrigger{{6, 2}, 1320, 360}, true},
        {UUID::random(), UUID::random(), DisplayTrigger{}, false},
        {UUID::random(), UUID::random(), DisplayTrigger{"LG"}, true},
        {UUID::random(), UUID::random(), WifiTrigger{"Home"}, true},
    };
    const std::string text = ProfileRules::encodeList(rules);
    // A display trigger without a name is written as an empty object, not with an empty or null
    // name.
    EXPECT_NE(text.find("\"display\":{}"), std::string::npos);
    auto decoded = ProfileRules::decodeList(text);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, rules);
}

TEST(ProfileRulesTests, TriggerObjectsNeedExactlyOneCaseKey) {
    auto wifi = ProfileRules::decodeTrigger(Json::parse(R"({"wifi":{"name":"Home"},"extra":1})"));
    ASSERT_TRUE(wifi);
    EXPECT_EQ(*wifi, ProfileTrigger(WifiTrigger{"Home"}));
    // Two known keys, only an unknown key and no key at all give the same error. An unknown key
    // beside one known key is ignored, as above.
    for (const char* text : {R"({"wifi":{"name":"Home"},"display":{}})", R"({"other":{}})", "{}"}) {
        auto failed = ProfileRules::decodeTrigger(Json::parse(text));
        ASSERT_FALSE(failed) << text;
        EXPECT_EQ(failed.error().message, "Invalid number of keys found, expected one.") << text;
    }
}

TEST(ProfileRulesTests, StrictListFailsOnOneBadRuleWhileEntryByEntryKeepsTheOthers) {
    const std::string good =
        R"({"id":"7D444840-9DC0-11D1-B245-5FFDCE74FAD2","profile":"7d444840-9dc0-11d1-b245-5ffdce74fad3","trigger":{"wifi":{"name":"A"}},"isOn":true})";
    // Lacks isOn and is otherwise complete, so the error must come from that key.
    const std::string noIsOn =
        R"({"id":"7D444840-9DC0-11D1-B245-5FFDCE74FAD4","profile":"7D444840-9DC0-11D1-B245-5FFDCE74FAD3","trigger":{"display":{}}})";
    const std::string text = "[" + good + "," + noIsOn + "]";
    auto strict = ProfileRules::decodeList(text);
    ASSERT_FALSE(strict);
    EXPECT_NE(strict.error().message.find("isOn"), std::string::npos);
    auto lenient = ProfileRules::decodeEach(text);
    ASSERT_EQ(lenient.rules.size(), 1u);
    // The text has this ID in lower case; it is read regardless of case and written in upper case.
    EXPECT_EQ(lenient.rules[0].profile.uuidString(), "7D444840-9DC0-11D1-B245-5FFDCE74FAD3");
    EXPECT_EQ(lenient.errors.size(), 1u);
}

} // namespace profilerulestests
} // namespace harbex
