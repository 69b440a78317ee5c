/*
 * Checks how menu-bar item kinds, their options and the store of order and enabled kinds turn
 * stored settings into what the strip shows. Kinds map to popup widgets and back, options share
 * one JSON value keyed by the kind's raw value, and the store reads two string arrays, drops
 * strings it doesn't know and adds the kinds that are missing. What is shown is the enabled set
 * taken in the order of the full list, so a change to either key can change it. Each test builds
 * its own UserDefaults, writes through it or the store, then looks at the other side. The last
 * test resolves options to the parts of a segment.
 */
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "Widgets/MenuBar/MenuBarItemKind.h"
#include "Widgets/MenuBar/MenuBarItemOptions.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"

#include <functional>
#include <gtest/gtest.h>

using namespace harbex;

namespace {

MenuBarItemKind kind(DockWidgetKind k) { return MenuBarItemKind{k}; }

// Keeps the order of the kinds, so comparing the result checks order as well as content.
std::vector<std::string> raws(const std::vector<MenuBarItemKind>& kinds) {
    std::vector<std::string> out;
    for (const auto& k : kinds)
        out.emplace_back(k.rawValue());
    return out;
}

} // namespace

TEST(MenuBarItemKindIDs, DerivedFromTheRawValueAndReversible) {
    struct Row {
        DockWidgetKind kind;
        const char* uuid;
    };
    // The ids are written out in full because the round trip alone would still pass if the way
    // they are derived changed.
    for (const Row& row : {Row{DockWidgetKind::clock, "6D656E75-6261-722D-636C-6F636B000000"},
                           Row{DockWidgetKind::screenshots, "A2AFC575-6261-722D-7363-7265656E7368"}}) {
        const auto popup = kind(row.kind).popupWidget();
        EXPECT_EQ(popup.id.uuidString(), row.uuid);
        EXPECT_EQ(MenuBarItemKind::fromPopupWidgetID(popup.id), kind(row.kind));
    }
    // Passing for every listed kind also shows that no two of them share a popup id, since one id
    // can map back to one kind only.
    for (const auto& k : MenuBarItemKind::allCases())
        EXPECT_EQ(MenuBarItemKind::fromPopupWidgetID(k.popupWidget().id), k) << k.rawValue();
    // An id that belongs to no kind gives nullopt, not some fallback kind.
    EXPECT_EQ(MenuBarItemKind::fromPopupWidgetID(UUID::random()), std::nullopt);
}

TEST(MenuBarItemKindIDs, PopupWidgetSizes) {
    EXPECT_EQ(kind(DockWidgetKind::search).popupWidget().size, WidgetSize::small);
    EXPECT_EQ(kind(DockWidgetKind::aiUsage).popupWidget().size, WidgetSize::large);
    EXPECT_EQ(kind(DockWidgetKind::memory).popupWidget().size, WidgetSize::medium);
    EXPECT_EQ(kind(DockWidgetKind::memory).popupWidget().layoutVersion, 2);
}

TEST(MenuBarItemKindTable, AlphabeticalOrderAndShortNames) {
    std::vector<std::string> titles;
    for (const auto& k : MenuBarItemKind::alphabetical())
        titles.emplace_back(title(k.widgetKind));
    // The sort ignores case: "CPU Usage" comes after "Clock", while a bytewise sort would put it
    // before "Calendar".
    EXPECT_EQ(titles, (std::vector<std::string>{"Activity",    "AI Usage",        "Calendar",      "Clipboard",
                                                "Clock",       "CPU Temperature", "CPU Usage",     "Currency & Markets",
                                                "Devices",     "Disk Usage",      "Memory Usage",  "Network",
                                                "Notes",       "Now Playing",     "Quick Toggles", "Reminders",
                                                "Screenshots", "Search",          "Shelf",         "System",
                                                "Weather"}));
    EXPECT_EQ(kind(DockWidgetKind::cpuTemperature).shortName(), "CPU");
    EXPECT_EQ(kind(DockWidgetKind::aiUsage).shortName(), "5h");
    EXPECT_TRUE(kind(DockWidgetKind::aiUsage).showsNameByDefault());
    EXPECT_FALSE(kind(DockWidgetKind::aiUsage).showsSymbolByDefault());
    EXPECT_TRUE(kind(DockWidgetKind::screenshots).showsSymbolByDefault());
}

TEST(MenuBarItemOptionsStore, DefaultsDetailsAndSettingKeepsOtherEntries) {
    auto defaults = UserDefaults::inMemory("test.menubar");
    // A kind with nothing stored reads as default-constructed options, yet detailOf still supplies
    // the kind's own default, such as "time" for clock and "used" for AI usage.
    EXPECT_EQ(MenuBarItemOptions::of(kind(DockWidgetKind::clock), *defaults), MenuBarItemOptions{});
    EXPECT_EQ(MenuBarItemOptions::detailOf(kind(DockWidgetKind::clock), *defaults), "time");
    EXPECT_EQ(MenuBarItemOptions::detailOf(kind(DockWidgetKind::aiUsage), *defaults), "used");
    EXPECT_EQ(MenuBarItemOptions::detailOf(kind(DockWidgetKind::weather), *defaults), "");

    MenuBarItemOptions seconds;
    seconds.detail = "seconds";
    seconds.name = true;
    MenuBarItemOptions::set(seconds, kind(DockWidgetKind::clock), *defaults);
    MenuBarItemOptions noSymbol;
    noSymbol.symbol = false;
    // This second set has to merge into what is stored: the clock entry written just before must
    // outlive it.
    MenuBarItemOptions::set(noSymbol, kind(DockWidgetKind::weather), *defaults);
    EXPECT_EQ(MenuBarItemOptions::of(kind(DockWidgetKind::clock), *defaults), seconds);
    EXPECT_EQ(MenuBarItemOptions::of(kind(DockWidgetKind::weather), *defaults), noSymbol);
    auto data = *defaults->data(WidgetSettings::menuBarItemOptions.name);
    // Fields left unset are not written, so clock has no "symbol" and weather has nothing else.
    // Comparing the exact text pins the key order too.
    EXPECT_EQ(std::string(data.begin(), data.end()),
              R"({"clock":{"name":true,"detail":"seconds"},"weather":{"symbol":false}})");

    // A stored detail that names no choice is handed back as it is.
    MenuBarItemOptions odd;
    odd.detail = "sideways";
    MenuBarItemOptions::set(odd, kind(DockWidgetKind::clock), *defaults);
    EXPECT_EQ(MenuBarItemOptions::detailOf(kind(DockWidgetKind::clock), *defaults), "sideways");
}

TEST(MenuBarItemOptionsStore, UnreadableDataIsEmptyAndTheNextSetReplacesIt) {
    // Broken JSON, an array at the top level and a field of the wrong type each void the whole
    // value. In the third text a string where a bool belongs is enough to lose the clock entry.
    for (std::string text : {"not json", "[1,2]", R"({"clock": {"name": "yes"}})"}) {
        auto defaults = UserDefaults::inMemory("test.menubar");
        defaults->set(WidgetSettings::menuBarItemOptions.name, PlistValue(PlistValue::Data(text.begin(), text.end())));
        EXPECT_TRUE(MenuBarItemOptions::all(*defaults).empty()) << text;
        MenuBarItemOptions options;
        options.symbol = true;
        MenuBarItemOptions::set(options, kind(DockWidgetKind::notes), *defaults);
        // One entry means the new one alone: nothing is carried over from the unreadable value.
        EXPECT_EQ(MenuBarItemOptions::all(*defaults).size(), 1u) << text;
    }
}

TEST(MenuBarWidgetStoreLoad, NothingStoredGivesTheAlphabeticalOrderAndNothingShown) {
    MenuBarWidgetStore store(UserDefaults::inMemory("test.menubar"));
    EXPECT_EQ(store.order.get(), MenuBarItemKind::alphabetical());
    EXPECT_TRUE(store.enabled->empty());
    EXPECT_TRUE(store.shown().empty());
}

TEST(MenuBarWidgetStoreLoad, UnknownStringsDropAndMissingKindsFollowAlphabetically) {
    auto defaults = UserDefaults::inMemory("test.menubar");
    // The two arrays name the same known kinds in opposite order, each with one unknown string, so
    // the result shows which array decides.
    defaults->set(WidgetSettings::menuBarItems.name, PlistValue(PlistValue::Array{"weather", "hologram", "clock"}));
    defaults->set(WidgetSettings::menuBarEnabled.name, PlistValue(PlistValue::Array{"clock", "futureKind", "weather"}));
    MenuBarWidgetStore store(defaults);
    auto order = raws(store.order.get());
    // There are 21 kinds: weather and clock come from the stored array, "hologram" is dropped and
    // the other 19 are appended.
    ASSERT_EQ(order.size(), 21u);
    EXPECT_EQ(order[0], "weather");
    EXPECT_EQ(order[1], "clock");
    std::vector<std::string> rest(order.begin() + 2, order.end());
    std::vector<std::string> expected;
    for (const auto& k : MenuBarItemKind::alphabetical())
        if (k.widgetKind != DockWidgetKind::weather && k.widgetKind != DockWidgetKind::clock)
            expected.emplace_back(k.rawValue());
    EXPECT_EQ(rest, expected);
    // Weather leads although the enabled array names clock first, because the position in the
    // order list counts.
    EXPECT_EQ(raws(store.shown()), (std::vector<std::string>{"weather", "clock"}));
}

TEST(MenuBarWidgetStoreSave, SetEnabledWithTheCurrentStateWritesNothing) {
    auto defaults = UserDefaults::inMemory("test.menubar");
    MenuBarWidgetStore store(defaults);
    int writes = 0;
    // Counts writes to show whether setEnabled touched the storage. The connection is kept in a
    // variable so that it lasts until the test ends.
    auto counting = defaults->changed.connect([&](const std::string&) { ++writes; });

    // Clock is already off in an empty store, so this call must not even create the key.
    store.setEnabled(kind(DockWidgetKind::clock), false);
    EXPECT_EQ(writes, 0);
    EXPECT_FALSE(defaults->contains(WidgetSettings::menuBarEnabled.name));

    // Enabled in strip order, not in the order they were switched on.
    store.setEnabled(kind(DockWidgetKind::weather), true);
    store.setEnabled(kind(DockWidgetKind::activity), true);
    EXPECT_EQ(*defaults->stringArray(WidgetSettings::menuBarEnabled.name),
              (std::vector<std::string>{"activity", "weather"}));
    // Switching a kind on also leaves the complete order in storage, all 21 kinds and not just the
    // two enabled ones.
    EXPECT_EQ(defaults->stringArray(WidgetSettings::menuBarItems.name)->size(), 21u);

    // Compared with the count so far and not a fixed number, since a change may write more than
    // one key.
    const int before = writes;
    store.setEnabled(kind(DockWidgetKind::weather), true);
    EXPECT_EQ(writes, before);
}

TEST(MenuBarWidgetStoreLoad, AnUnrelatedSettingPublishesNothing) {
    auto defaults = UserDefaults::inMemory("test.menubar");
    MenuBarWidgetStore store(defaults);
    int published = 0;
    // One counter serves both observables, so the single count after the second write also shows
    // that the unchanged order isn't published along with the enabled kinds.
    auto a = store.order.observeDidChange([&](const auto&) { ++published; });
    auto b = store.enabled.observeDidChange([&](const auto&) { ++published; });
    defaults->set("somethingElse", PlistValue(true));
    EXPECT_EQ(published, 0);
    defaults->set(WidgetSettings::menuBarEnabled.name, PlistValue(PlistValue::Array{"disk"}));
    EXPECT_EQ(published, 1);
    EXPECT_EQ(raws(store.shown()), (std::vector<std::string>{"disk"}));
}

// The store hears its two keys only: another key's write leaves it unread, while
// a write of either key, or a reload of the file another program changed, loads it.
TEST(MenuBarWidgetStoreLoad, OnlyItsOwnKeysAndAReloadReachIt) {
    harbex::testing::TemporaryFolder folder;
    // Two UserDefaults on one file play two programs: what other writes is picked up by mine
    // through reload().
    auto mine = UserDefaults::persistent("test.menubar", folder / "menubar.plist");
    auto other = UserDefaults::persistent("test.menubar", folder / "menubar.plist");
    MenuBarWidgetStore store(mine);
    struct Case {
        const char* what;
        std::function<void()> write;
        std::vector<std::string> shown; // empty: the store is not read at all
    };
    // The cases run in turn on one store and build on each other. The third leaves the order as
    // clock, disk, so the last one shows clock first although its enabled array says disk, clock.
    const Case cases[] = {
        {"another key", [&] { mine->set("somethingElse", PlistValue(true)); }, {}},
        {"the shown kinds",
         [&] { WidgetSettings::menuBarEnabled.set(*mine, PlistValue(PlistValue::Array{"disk"})); },
         {"disk"}},
        {"the order",
         [&] {
             WidgetSettings::menuBarItems.set(*mine, PlistValue(PlistValue::Array{"clock", "disk"}));
         },
         {"disk"}},
        {"a reload",
         [&] {
             WidgetSettings::menuBarEnabled.set(*other, PlistValue(PlistValue::Array{"disk", "clock"}));
             mine->reload();
         },
         {"clock", "disk"}},
    };
    for (const auto& c : cases) {
        // Created after the store's first load and just before the write, so a read of the order
        // key recorded here means the store loaded again.
        UserDefaults::ReadKeys read;
        c.write();
        const bool loaded = read.keys().count(WidgetSettings::menuBarItems.name) != 0;
        EXPECT_EQ(loaded, !c.shown.empty()) << c.what;
        if (!c.shown.empty()) {
            EXPECT_EQ(raws(store.shown()), c.shown) << c.what;
        }
    }
}

#include "Widgets/MenuBar/MenuBarSegmentParts.h"

// An unset option first becomes the kind's default, then the symbol goes either to the kind or to
// the value. The last flag follows the resolved symbol setting in each row; the first does too,
// except for weather and battery, where it stays false. With nothing set, AI usage resolves to a
// name without a symbol, giving {false, true, false}.
TEST(MenuBarSegmentPartsTable, SymbolNameAndTheValuesOwnSymbol) {
    struct Row {
        DockWidgetKind kind;
        // nullopt leaves the choice to the kind, while true or false overrides it.
        std::optional<bool> symbol, name;
        MenuBarSegmentParts parts;
    };
    for (const Row& row : {
             Row{DockWidgetKind::clock, std::nullopt, std::nullopt, {true, false, true}},
             Row{DockWidgetKind::aiUsage, std::nullopt, std::nullopt, {false, true, false}},
             Row{DockWidgetKind::aiUsage, true, false, {true, false, true}},
             // Weather and battery draw their own symbol in place of the kind's.
             Row{DockWidgetKind::weather, std::nullopt, std::nullopt, {false, false, true}},
             Row{DockWidgetKind::battery, false, std::nullopt, {false, false, false}},
             Row{DockWidgetKind::search, false, false, {false, false, false}},
         }) {
        MenuBarItemOptions options;
        options.symbol = row.symbol;
        options.name = row.name;
        EXPECT_EQ(MenuBarSegmentParts::of(MenuBarItemKind{row.kind}, options), row.parts) << rawValue(row.kind);
    }
}
