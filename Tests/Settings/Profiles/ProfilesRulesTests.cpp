/*
 * Checks the texts, orderings and validity rules behind the profiles and widgets settings without
 * building a view. The tests seed a shared profile store, the dock's entries or the stored widget
 * list, call static page functions, and compare the returned values or read the shared state back.
 * Widgets exist in two places, a configuration list in defaults and entries in the dock, and the
 * two meet only by widget id, so a test that needs both seeds both.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Settings/Profiles/ProfileRulesTexts.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/Profiles/WidgetsPage.h"
#include "Settings/Window/SettingsSections.h"
#include "Widgets/Framework/WidgetCardLook.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

class ProfilesPagesTest : public DockModelWorld {
protected:
    // Open sections live in a shared object and addWidget opens one, so they are forgotten here;
    // otherwise a row opened by one test would still be open in the next.
    void TearDown() override {
        SettingsSections::shared().forget();
        DockModelWorld::TearDown();
    }
    DockProfileStore& store() { return DockProfileStore::shared(); }
    // Replaces the whole stored list: the encoded text is saved as raw bytes under the key that
    // WidgetsPage::storedWidgets reads. It puts nothing in the dock, so tests about dock places
    // also call setEntries.
    void storeWidgets(const std::vector<WidgetConfiguration>& list) {
        const std::string text = WidgetConfiguration::encodeList(list);
        defaults->set(WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(text.begin(), text.end())));
    }
    // The random id keeps two widgets of one kind apart. Size is left at its default, which the
    // subtitle test expects to read as Medium for a clock.
    WidgetConfiguration widget(DockWidgetKind kind) {
        WidgetConfiguration c;
        c.id = UUID::random();
        c.kind = kind;
        c.layoutVersion = 2;
        return c;
    }
};

TEST_F(ProfilesPagesTest, RowSubtitlesCountPathsAndNameTheHotKey) {
    DockProfile profile{UUID::random(), "Work", "briefcase.fill", ProfileColor::blue, {}};
    for (int i = 0; i < 7; ++i)
        profile.pinnedPaths.push_back("/Applications/App" + std::to_string(i) + ".app");
    // The trash item and the separator bring the list to nine entries, yet the subtitle must still
    // say 7, because only paths count as apps.
    profile.pinnedPaths.push_back("item:trash");
    profile.pinnedPaths.push_back(DockEntry::newSeparator());
    EXPECT_EQ(ProfilesPage::subtitle(profile, 0, true, true), "In the Dock \u00B7 7 apps \u00B7 \u2303\u23251");
    // A path counts even when it is not an .app, so Documents gives 1, and the singular "app" is
    // used. Row index 1 shows key 2, as the key is the index plus one.
    profile.pinnedPaths = {"/Users/me/Documents", "item:trash"};
    EXPECT_EQ(ProfilesPage::subtitle(profile, 1, false, true), "1 app \u00B7 \u2303\u23252");
    // A folder made by DockEntry::folder is not a path and adds nothing to the count, unlike the
    // plain Documents path above.
    profile.pinnedPaths = {"item:trash", DockEntry::folder(UUID::random())};
    // Index 8 is the last row with a key, since 8 + 1 = 9 is the last single digit.
    EXPECT_EQ(ProfilesPage::subtitle(profile, 8, false, true), "0 apps \u00B7 \u2303\u23259");
    EXPECT_EQ(ProfilesPage::subtitle(profile, 9, false, true), "0 apps") << "no hot key from the tenth row";
    EXPECT_EQ(ProfilesPage::subtitle(profile, 0, false, false), "0 apps") << "hot keys off";
    profile.name = "";
    EXPECT_EQ(ProfilesPage::title(profile), "Untitled");
}

TEST_F(ProfilesPagesTest, DraggingTheThirdProfileToTheTopKeepsTheActiveOne) {
    const UUID active = store().activeID.get();
    const auto b = store().add("B", "star.fill", ProfileColor::pink, {});
    const auto c = store().add("C", "star.fill", ProfileColor::green, {});
    // The first argument holds the rows to move and the second the place to insert them. The list
    // active, B, C becomes C, active, B; the active profile is known by its id, so its shift from
    // place 0 to 1 must not change activeID.
    ProfilesPage::move({2}, 0);
    const auto& list = store().profiles.get();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].id, c.id);
    EXPECT_EQ(list[1].id, active);
    EXPECT_EQ(list[2].id, b.id);
    EXPECT_EQ(store().activeID.get(), active);
}

TEST_F(ProfilesPagesTest, ScheduleDescriptionsFollowTheClock) {
    const std::vector<std::string> names{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    // Days count from 1 for Sunday, so 2 to 6 is Monday to Friday and a day's name is names[day -
    // 1]. Times are minutes after midnight: 540 / 60 = 9:00 and 1020 / 60 = 17:00.
    const ProfileTrigger weekdays = ScheduleTrigger{{2, 3, 4, 5, 6}, 540, 1020};
    EXPECT_EQ(ProfileRulesTexts::describe(weekdays, false, names), "Weekdays, 9:00\u201317:00");
    EXPECT_EQ(ProfileRulesTexts::describe(weekdays, true, names), "Weekdays, 9:00 AM\u20135:00 PM");
    // Equal start and end times mean the whole day, not an empty span. Days that do not form the
    // weekday set are listed by name.
    EXPECT_EQ(ProfileRulesTexts::describe(ScheduleTrigger{{2, 7}, 600, 600}, false, names), "Mon, Sat, all day");
    EXPECT_EQ(ProfileRulesTexts::describe(DisplayTrigger{}, false, names), "While an external display is connected");
    EXPECT_EQ(ProfileRulesTexts::describe(DisplayTrigger{"DELL U2720Q"}, false, names),
              "While \u201CDELL U2720Q\u201D is connected");
    EXPECT_EQ(ProfileRulesTexts::describe(WifiTrigger{"Home"}, false, names), "On Wi-Fi \u201CHome\u201D");
}

TEST_F(ProfilesPagesTest, TheLocaleDecidesTheClock) {
    EXPECT_TRUE(ProfileRulesTexts::twelveHour("en_US"));
    EXPECT_FALSE(ProfileRulesTexts::twelveHour("de_DE"));
    // Same language as en_US but another answer, so the region has to be taken into account, not
    // just the language code.
    EXPECT_FALSE(ProfileRulesTexts::twelveHour("en_GB"));
}

TEST_F(ProfilesPagesTest, TheStatusLineNamesTheNetworkAndDisplays) {
    EXPECT_EQ(ProfileRulesTexts::nowText(ProfileContext{}), "Now: Wi-Fi network unknown, no external display.");
    ProfileContext context;
    context.network = "Home";
    context.externalDisplays = {"DELL U2720Q", "LG UltraFine"};
    EXPECT_EQ(ProfileRulesTexts::nowText(context),
              "Now: Wi-Fi \u201CHome\u201D, \u201CDELL U2720Q\u201D, \u201CLG UltraFine\u201D.");
}

TEST_F(ProfilesPagesTest, TheRuleEditorBuildsItsTrigger) {
    const std::vector<UUID> profiles{store().activeID.get()};
    auto draft = ProfileRuleDraft::load(ProfileRulesTexts::newRule(profiles[0]), profiles, profiles[0]);
    // A schedule without any day could never apply, so the draft must refuse it even though its
    // profile is valid.
    draft.weekdays = {};
    EXPECT_FALSE(draft.isValid(profiles));
    // The days are toggled in descending order but the trigger lists them ascending, because the
    // draft keeps them in a std::set. Rules that mean the same days therefore compare equal
    // whatever the click order.
    draft.toggleDay(7);
    draft.toggleDay(2);
    EXPECT_EQ(std::get<ScheduleTrigger>(draft.trigger()).weekdays, (std::vector<int>{2, 7}));
    draft.weekdays = {};
    draft.toggleDay(2);
    draft.toggleDay(1);
    EXPECT_EQ(std::get<ScheduleTrigger>(draft.trigger()).weekdays, (std::vector<int>{1, 2}));
    EXPECT_EQ(ProfileRuleDraft::minutes(7, 5), 425);

    // Validity depends on the chosen kind: from here the network name is what counts. It is
    // trimmed first, so three spaces are as good as no name, and the saved trigger holds "Home"
    // without its padding.
    draft.kind = ProfileRuleDraft::Kind::wifi;
    draft.network = "   ";
    EXPECT_FALSE(draft.isValid(profiles));
    draft.network = "  Home  ";
    EXPECT_TRUE(draft.isValid(profiles));
    EXPECT_EQ(std::get<WifiTrigger>(draft.saved().trigger).name, "Home");

    // A rule whose profile is gone points at the active one.
    const ProfileRule orphan{UUID::random(), UUID::random(), WifiTrigger{"Cafe"}, true};
    // The third argument is the fallback for a profile id that is not in the list. The draft holds
    // fields for every kind at once, and only those of the loaded trigger are filled from the
    // rule.
    const auto reopened = ProfileRuleDraft::load(orphan, profiles, profiles[0]);
    EXPECT_EQ(reopened.rule.profile, profiles[0]);
    EXPECT_EQ(reopened.kind, ProfileRuleDraft::Kind::wifi);
    EXPECT_EQ(reopened.weekdays, (std::set<int>{2, 3, 4, 5, 6})) << "other kinds keep their first values";
}

TEST_F(ProfilesPagesTest, SavedRulesKeepTheirPlaceAndNewOnesGoLast) {
    const UUID p = store().activeID.get();
    const auto a = ProfileRulesTexts::newRule(p);
    const auto b = ProfileRulesTexts::newRule(p);
    // Each helper returns the resulting list, so the result has to be assigned back. Saving looks
    // for the rule's id: a and b differ by id, so b is appended instead of replacing a.
    auto rules = ProfileRulesTexts::saving({}, a);
    rules = ProfileRulesTexts::saving(rules, b);
    auto edited = a;
    edited.trigger = WifiTrigger{"Home"};
    // The edited copy keeps a's id, so it replaces the rule at index 0 and the size stays 2.
    rules = ProfileRulesTexts::saving(rules, edited);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0], edited);
    rules = ProfileRulesTexts::switching(rules, b.id, false);
    EXPECT_FALSE(rules[1].isOn);
    rules = ProfileRulesTexts::removing(rules, a.id);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0].id, b.id);
}

// Adds nothing to its base; GoogleTest names a suite after its fixture class, so this gives the
// widget tests a suite of their own.
class WidgetsPageTest : public ProfilesPagesTest {};

TEST_F(WidgetsPageTest, MovingWidgetsTradesOnlyTheirPlaces) {
    const auto a = widget(DockWidgetKind::clock), b = widget(DockWidgetKind::weather),
               c = widget(DockWidgetKind::battery);
    storeWidgets({a, b, c});
    const auto wa = DockEntry::widget(a.id), wb = DockEntry::widget(b.id), wc = DockEntry::widget(c.id);
    // The widgets sit at 2, 5 and 9 with runs of two and three apps between them. Moving an entry
    // the ordinary way would shift those apps, so the test can tell it from a trade of places.
    setEntries({"item:profile", "item:launcher", wa, "/A.app", "/B.app", wb, "/C.app", "/D.app", "/E.app", wc,
                "item:recents", "item:trash"});
    const auto before = entries();
    ASSERT_EQ(before[2], wa);
    ASSERT_EQ(before[5], wb);
    ASSERT_EQ(before[9], wc);
    // The numbers are places among the widgets, not dock slots. Moving 2 to 0 turns a, b, c into
    // c, a, b, and that order is then dealt out to the slots 2, 5 and 9.
    WidgetsPage::moveWidgets({2}, 0);
    const auto after = entries();
    EXPECT_EQ(after[2], wc);
    EXPECT_EQ(after[5], wa);
    EXPECT_EQ(after[9], wb);
    for (std::size_t i : {3, 4, 6, 7, 8})
        EXPECT_EQ(after[i], before[i]) << "no app moved";
    const auto shown = WidgetsPage::widgetsInDockOrder(WidgetsPage::storedWidgets(),
                                                       WidgetsPage::dockOrder(WidgetsPage::storedWidgets()));
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[0].id, c.id);
}

TEST_F(WidgetsPageTest, AnUnchangedMoveWritesNothingAndALockedOneIsRefusedOnce) {
    const auto a = widget(DockWidgetKind::clock), b = widget(DockWidgetKind::weather);
    storeWidgets({a, b});
    setEntries({DockProfile::finderPath(), DockEntry::widget(a.id), DockEntry::widget(b.id), "item:trash"});
    int writes = 0;
    auto subscription = store().profiles.observeDidChange([&](const auto&) { ++writes; });
    // The target is counted before the row is taken out, so moving row 0 to 1 leaves it where it
    // was. Moving it to 2, as below, would put it after the second widget and is a real change.
    WidgetsPage::moveWidgets({0}, 1);
    EXPECT_EQ(writes, 0);

    lock(true);
    const auto before = entries();
    WidgetsPage::moveWidgets({0}, 2);
    // Repeats the refused move at once: it must add no second notice. After settle(1.6) the same
    // move is announced again, so the silence is only temporary.
    WidgetsPage::moveWidgets({0}, 2);
    EXPECT_EQ(entries(), before);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].text, "Layout is locked");
    settle(1.6);
    WidgetsPage::moveWidgets({0}, 2);
    EXPECT_EQ(notices.size(), 2u);
}

TEST_F(WidgetsPageTest, SearchWidgetsAreLeftOutAndSubtitlesNameFaceAndSize) {
    const auto search = widget(DockWidgetKind::search);
    auto clock = widget(DockWidgetKind::clock);
    auto battery = widget(DockWidgetKind::battery);
    battery.size = WidgetSize::small;
    storeWidgets({search, clock, battery});
    // Three widgets are stored but two are listed, because search is dropped. The test gives none
    // of them a dock entry, so a widget does not need one to be listed.
    const auto shown = WidgetsPage::widgetsInDockOrder(WidgetsPage::storedWidgets(),
                                                       WidgetsPage::dockOrder(WidgetsPage::storedWidgets()));
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_EQ(WidgetsPage::subtitle(battery), "Small");
    EXPECT_NE(WidgetsPage::subtitle(clock).find(" \u00B7 Medium"), std::string::npos);

    // Adding appends to the stored list and opens the new row's section. Afterwards notes is no
    // longer offered while clock still is, although one is stored, so only some kinds are limited
    // to one.
    const auto added = WidgetsPage::addWidget(DockWidgetKind::notes);
    EXPECT_TRUE(SettingsSections::shared().isOpen(WidgetsPage::sectionKey(added.id)));
    EXPECT_EQ(WidgetsPage::storedWidgets().back().id, added.id);
    const auto offered = WidgetsPage::offeredKinds(WidgetsPage::storedWidgets());
    EXPECT_EQ(std::find(offered.begin(), offered.end(), DockWidgetKind::notes), offered.end());
    EXPECT_NE(std::find(offered.begin(), offered.end(), DockWidgetKind::clock), offered.end());
}

TEST_F(WidgetsPageTest, TheCardLookStartsAtItsDefaults) {
    EXPECT_TRUE(WidgetCardLook::isDefault());
    std::vector<std::string> texts;
    for (const auto& slider : WidgetCardLook::sliders())
        texts.push_back(WidgetCardLook::valueText(slider.defaultValue));
    EXPECT_EQ(texts, (std::vector<std::string>{"70%", "5%", "5%", "50%"}));
    // 0.703 shows as 70%, so the row, which is compared with 0.7, counts as default. The look as a
    // whole still sees a changed value, which keeps the two checks from being interchangeable.
    defaults->set("widgetCardTint", 0.703);
    EXPECT_EQ(WidgetCardLook::valueText(0.703), "70%");
    EXPECT_TRUE(WidgetCardLook::rowIsDefault(0.703, 0.7));
    EXPECT_FALSE(WidgetCardLook::isDefault());
    // Both the tint and the style now differ, so reset has to clear both for the next check to
    // hold.
    defaults->set("widgetCardStyle", std::string("plain"));
    WidgetCardLook::reset();
    EXPECT_TRUE(WidgetCardLook::isDefault());
    defaults->set("widgetCardStyle", std::string("velvet"));
    EXPECT_TRUE(WidgetCardLook::isDefault()) << "an unknown style reads as glass";
    // Half a percent rounds up: 0.005 * 100 = 0.5 becomes 1, not 0.
    EXPECT_EQ(WidgetCardLook::valueText(0.005), "1%");
}

TEST_F(WidgetsPageTest, TheAIAdvancedDeepLinkOpensTheFirstAIRowOrOnlyTheGroup) {
    const auto clock = widget(DockWidgetKind::clock);
    storeWidgets({clock});
    // The result tells whether the target was one this page follows. Another target, or none, must
    // return false and leave the stored flag unwritten.
    EXPECT_FALSE(WidgetsPage::followDeepLink(std::string("widgets.cardLook"), WidgetsPage::storedWidgets()));
    EXPECT_FALSE(WidgetsPage::followDeepLink(std::nullopt, WidgetsPage::storedWidgets()));
    EXPECT_FALSE(defaults->object("aiAdvancedExpanded")) << "another target does nothing";

    // The group's flag is stored even when there is no row to open: the list holds only a clock,
    // so no section may be opened in its place.
    EXPECT_TRUE(WidgetsPage::followDeepLink(std::string("widgets.aiAdvanced"), WidgetsPage::storedWidgets()));
    EXPECT_TRUE(defaults->boolValue("aiAdvancedExpanded"));
    EXPECT_TRUE(SettingsSections::shared().open.get().empty()) << "no AI-usage widget: no row opens";
}

} // namespace
} // namespace harbex::testing
