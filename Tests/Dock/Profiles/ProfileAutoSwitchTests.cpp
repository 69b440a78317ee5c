/*
 * Checks when ProfileAutoSwitch activates a profile, with the context, the profile list and the
 * activation supplied by the fixture. A test edits world or the rules and then calls evaluate(),
 * calls setRules() or advances the clock by the poll interval. A switch follows a change of the
 * matching outcome, not the outcome itself, so a choice made by hand lasts while the match stays
 * the same. The rules are kept in defaults as encoded JSON, which lets a second switcher read them
 * back.
 */
#include "Dock/Profiles/ProfileAutoSwitch.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

constexpr int monday = 2, tuesday = 3;

// A small world: the situation, the profiles that exist and the active one.
class ProfileAutoSwitchTests : public ::testing::Test {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("ProfileAutoSwitchTests");
    // 9 * 60 + 10 = 550 lies between 540 and 1020 on a Monday, so officeHours() matches from the
    // start.
    ProfileContext world{monday, 9 * 60 + 10, {}, std::nullopt};
    UUID home = UUID::random(), work = UUID::random(), studio = UUID::random();
    std::vector<UUID> profiles{home, work, studio};
    UUID active = home;
    int contextReads = 0;

    ~ProfileAutoSwitchTests() override { MainQueue::shared().removeAllWork(); }

    // Can be called again on the same defaults, which is how the tests check what was stored.
    std::unique_ptr<ProfileAutoSwitch> makeSwitcher() {
        return std::make_unique<ProfileAutoSwitch>(
            defaults, ProfileSwitchServices{[this] {
                                                ++contextReads;
                                                return world;
                                            },
                                            [this] { return profiles; }, [this](const UUID& id) { active = id; }});
    }

    // Monday to Friday from 540 (9:00) up to but not including 1020 (17:00), under a new rule ID
    // on each call.
    static ProfileRule officeHours(const UUID& profile) {
        return ProfileRule{UUID::random(), profile, ScheduleTrigger{{2, 3, 4, 5, 6}, 540, 1020}, true};
    }
};

TEST_F(ProfileAutoSwitchTests, SwitchesOnlyWhenTheMatchChanges) {
    auto switcher = makeSwitcher();
    switcher->setRules({officeHours(work)});
    EXPECT_EQ(active, work); // a new matching rule takes effect at once
    switcher->start();
    active = home; // picked by hand
    clock.advance(ProfileAutoSwitch::pollInterval * 3);
    EXPECT_EQ(active, home);
    world.minute = 17 * 60; // the window closes: nothing to activate
    clock.advance(ProfileAutoSwitch::pollInterval);
    EXPECT_EQ(active, home);
    // Minute 540 is the start and counts as inside. The outcome goes from nothing to work, so the
    // switcher acts again.
    world = {tuesday, 9 * 60, {}, std::nullopt};
    clock.advance(ProfileAutoSwitch::pollInterval);
    EXPECT_EQ(active, work);
}

TEST_F(ProfileAutoSwitchTests, NarrowingNeverSwitchesAndEnablingAMatchingRuleDoes) {
    auto switcher = makeSwitcher();
    ProfileRule rule = officeHours(work);
    ProfileRule display{UUID::random(), studio, DisplayTrigger{}, true};
    world.externalDisplays = {"Studio"};
    // Both rules match; the first in the list wins.
    switcher->setRules({rule, display});
    EXPECT_EQ(active, work);
    // Moving the later rule to the top only reorders: no switch.
    switcher->setRules({display, rule});
    EXPECT_EQ(active, work);
    // The reorder was taken over as the known match, so a later evaluation does not catch up and
    // switch to studio.
    switcher->evaluate();
    EXPECT_EQ(active, work);
    rule.isOn = false;
    display.isOn = false;
    switcher->setRules({display, rule});
    EXPECT_EQ(active, work);
    // Turning both rules off had left no match, so this is a change to studio and does switch.
    display.isOn = true;
    switcher->setRules({display, rule});
    EXPECT_EQ(active, studio);
}

TEST_F(ProfileAutoSwitchTests, ARuleWhoseProfileIsGoneIsSkippedAndKept) {
    auto switcher = makeSwitcher();
    const UUID gone = UUID::random();
    switcher->setRules({officeHours(gone), officeHours(studio)});
    EXPECT_EQ(active, studio);
    EXPECT_EQ(switcher->rules().size(), 2u);
    // Now both rules name a missing profile, so neither can match.
    profiles = {home, work};
    world.externalDisplays = {"Studio"};
    active = home;
    switcher->evaluate(); // outcome now "nothing": no switch to a missing profile
    EXPECT_EQ(active, home);
}

TEST_F(ProfileAutoSwitchTests, WithoutRulesAndClosedSettingsNoContextIsRead) {
    auto switcher = makeSwitcher();
    switcher->start();
    clock.advance(ProfileAutoSwitch::pollInterval * 2);
    EXPECT_EQ(contextReads, 0);
    EXPECT_EQ(switcher->context(), ProfileContext{});
    // While the rules are on show, the context is read even though there are none to evaluate.
    switcher->isShowingRules = true;
    switcher->evaluate();
    EXPECT_EQ(switcher->context(), world);
}

TEST_F(ProfileAutoSwitchTests, RulesPersistAndAWriteToTheSettingsIsHandledAsAChange) {
    auto switcher = makeSwitcher();
    switcher->start();
    const auto rules = std::vector<ProfileRule>{officeHours(work)};
    const std::string text = ProfileRules::encodeList(rules);
    // Written past the switcher. The checks below pass without running the clock, so the change is
    // handled during this call.
    defaults->set(DockSettings::profileRules.name, PlistValue::Data(text.begin(), text.end()));
    EXPECT_EQ(switcher->rules(), rules);
    EXPECT_EQ(active, work);
    EXPECT_EQ(makeSwitcher()->rules(), rules);
}

TEST_F(ProfileAutoSwitchTests, OneUnreadableStoredRuleKeepsTheOthersAndTheRawListAside) {
    const auto good = officeHours(work);
    std::string text = ProfileRules::encodeList({good});
    // Inserts before the closing bracket, so the text stays a valid JSON array and only its second
    // entry is unreadable.
    text.insert(text.size() - 1, R"(,{"id":"nonsense","isOn":true})");
    defaults->set(DockSettings::profileRules.name, PlistValue::Data(text.begin(), text.end()));
    auto switcher = makeSwitcher();
    EXPECT_EQ(switcher->rules(), std::vector<ProfileRule>{good});
    auto aside = defaults->data(DockSettings::profileRulesUnreadable.name);
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), text);
    // Saving a new list must leave the copy set aside untouched, since it still holds the entry
    // that could not be read.
    switcher->setRules({});
    aside = defaults->data(DockSettings::profileRulesUnreadable.name);
    ASSERT_TRUE(aside);
    EXPECT_EQ(std::string(aside->begin(), aside->end()), text);
}

} // namespace
} // namespace harbex
