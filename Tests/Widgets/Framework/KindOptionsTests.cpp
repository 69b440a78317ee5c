/*
 * Checks which extra settings sections a widget kind and style get, and the lists behind two of
 * them: the world clock's cities and the markets watchlist. Section tests go through the shared
 * KindOptions registry with in-memory defaults, so a builder registered by a test has to be taken
 * out again before it ends. Zone tests pass plain strings and lists and compare the
 * comma-separated string that would be stored. The watchlist test replaces the store with closures
 * over local vectors, which lets it compare both the list written and the order of the calls.
 */
#include "Foundation/MainQueue.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WorldClockZones.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using Choice = KindOptions::Choice;
using Part = KindOptions::Part;

TEST(KindOptionsTests, TheKindsOwnRowsByKindAndStyle) {
    struct Case {
        DockWidgetKind kind;
        std::optional<WidgetStyle> style;
        Choice choice;
    };
    // The clock's choice turns on its style: the timer has no rows of its own, pomodoro has its
    // own set, and the other three styles share the world clock. The system and network kinds meet
    // in one choice. The rows with nullopt check that a choice is found without any style.
    const std::vector<Case> cases{
        {DockWidgetKind::clock, WidgetStyle::timer, Choice::none},
        {DockWidgetKind::clock, WidgetStyle::pomodoro, Choice::pomodoro},
        {DockWidgetKind::clock, WidgetStyle::digital, Choice::worldClock},
        {DockWidgetKind::clock, WidgetStyle::analog, Choice::worldClock},
        {DockWidgetKind::clock, WidgetStyle::timeOnly, Choice::worldClock},
        {DockWidgetKind::calendar, WidgetStyle::day, Choice::none},
        {DockWidgetKind::system, WidgetStyle::overview, Choice::network},
        {DockWidgetKind::system, WidgetStyle::memory, Choice::network},
        {DockWidgetKind::network, WidgetStyle::network, Choice::network},
        {DockWidgetKind::cpu, WidgetStyle::cpu, Choice::none},
        {DockWidgetKind::battery, std::nullopt, Choice::battery},
        {DockWidgetKind::currency, std::nullopt, Choice::markets},
        {DockWidgetKind::search, std::nullopt, Choice::search},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOptions::specificChoice(c.kind, c.style), c.choice) << rawValue(c.kind);
}

TEST(KindOptionsTests, OnlyAIUsageHasAppearanceAndAdvancedRows) {
    std::vector<Part> asked;
    // One builder serves all three parts and notes which part it was asked for, so the vector
    // shows both who reached it and in what order.
    for (auto part : {Part::specific, Part::appearance, Part::advanced})
        KindOptions::shared().registerOptions(Choice::aiUsage, part, [&asked](const KindOptions::Context& c) {
            asked.push_back(c.part);
            return std::vector<FormSection>{FormSection{"AI"}};
        });
    auto defaults = UserDefaults::inMemory("test");
    for (auto kind : DockWidgetKinds::allCases)
        for (auto part : {Part::appearance, Part::advanced}) {
            const auto sections = KindOptions::shared().sections({kind, true, std::nullopt, part, defaults});
            // A kind without rows for a part gives an empty list, not a section with no rows.
            EXPECT_EQ(sections.size(), kind == DockWidgetKind::aiUsage ? 1u : 0u) << rawValue(kind);
        }
    KindOptions::shared().sections({DockWidgetKind::aiUsage, true, std::nullopt, Part::specific, defaults});
    // The loop asks for appearance and then advanced, and the call above adds specific. A further
    // entry would mean that another kind had reached this builder.
    EXPECT_EQ(asked, (std::vector<Part>{Part::appearance, Part::advanced, Part::specific}));
    // The registry outlives the test while the builder refers to a local vector, so one left
    // behind would write to a dead object at the next request for these sections. EXPECT does not
    // return early, so this also runs after a failed check.
    for (auto part : {Part::specific, Part::appearance, Part::advanced})
        KindOptions::shared().registerOptions(Choice::aiUsage, part, nullptr);
}

TEST(KindOptionsTests, BuiltInSectionsAndTheirFooters) {
    auto defaults = UserDefaults::inMemory("test");
    // Joins header and footer with a bar, so one comparison covers both and also shows when a
    // footer is absent.
    auto headers = [&](DockWidgetKind kind, std::optional<WidgetStyle> style = std::nullopt) {
        std::vector<std::string> result;
        for (const auto& s : KindOptions::shared().sections({kind, true, style, Part::specific, defaults}))
            result.push_back(s.header + (s.footer ? " | " + *s.footer : ""));
        return result;
    };
    EXPECT_EQ(headers(DockWidgetKind::weather), std::vector<std::string>{"Weather"});
    EXPECT_EQ(
        headers(DockWidgetKind::network),
        std::vector<std::string>{"Network | Used for the live rates and the speed test, including a shared result. "
                                 "Changing it never repeats a test."});
    EXPECT_EQ(headers(DockWidgetKind::battery),
              std::vector<std::string>{"Battery Health | What the battery's popup shows about its health. Only what "
                                       "this computer reports is listed."});
    // Nothing is stored yet, so this section rests on the default cities.
    EXPECT_EQ(headers(DockWidgetKind::clock, WidgetStyle::digital), std::vector<std::string>{"World Clock"});
    EXPECT_TRUE(headers(DockWidgetKind::clock, WidgetStyle::timer).empty());
    // This splits into one unknown name and two empty pieces, which leaves no city to list.
    defaults->set(WidgetSettings::worldClockZones.name, std::string("Mars/Base,,"));
    EXPECT_TRUE(headers(DockWidgetKind::clock, WidgetStyle::digital).empty()) << "no valid zone: no section at all";
}

TEST(WorldClockZonesTests, StoredListsKeepOnlyZonesTheDatabaseKnows) {
    // Of the four pieces, the empty one and the unknown one are dropped, and the others keep their
    // order.
    EXPECT_EQ(WorldClockZones::zones("Europe/London,,Mars/Base,Asia/Tokyo"),
              (std::vector<std::string>{"Europe/London", "Asia/Tokyo"}));
    // Pieces are not trimmed: with its leading space the first name is unknown and falls out.
    // Duplicates are kept.
    EXPECT_EQ(WorldClockZones::zones(" Europe/London,Asia/Tokyo,Asia/Tokyo"),
              (std::vector<std::string>{"Asia/Tokyo", "Asia/Tokyo"}));
    EXPECT_TRUE(WorldClockZones::zones("").empty());
    // Removal starts from the filtered list, so the string it returns has also lost the pieces
    // that were not valid.
    EXPECT_EQ(WorldClockZones::removing(WorldClockZones::zones("Europe/London,,Mars/Base,Asia/Tokyo"), "Asia/Tokyo"),
              "Europe/London");
}

TEST(WorldClockZonesTests, CityNamesAndAbbreviations) {
    // The name is what follows the slash, with underscores turned into spaces; a zone without a
    // slash is returned whole.
    EXPECT_EQ(WorldClockZones::cityName("America/New_York"), "New York");
    EXPECT_EQ(WorldClockZones::cityName("Asia/Hong_Kong"), "Hong Kong");
    EXPECT_EQ(WorldClockZones::cityName("UTC"), "UTC");
    const Date january(1'767'225'600); // 2026-01-01
    const Date july(1'782'864'000);    // 2026-07-01
    // The date matters because of daylight saving: the same zone reads EST at the January moment
    // and EDT at the July one.
    EXPECT_EQ(WorldClockZones::abbreviation("America/New_York", january), "EST");
    EXPECT_EQ(WorldClockZones::abbreviation("America/New_York", july), "EDT");
    EXPECT_EQ(WorldClockZones::abbreviation("Europe/Paris", january), "GMT+1");
    EXPECT_EQ(WorldClockZones::abbreviation("Mars/Base", january), "");
}

TEST(WorldClockZonesTests, AddRemoveAndMoveRewriteTheWholeSetting) {
    const auto zones = WorldClockZones::zones(WorldClockZones::defaultValue);
    const auto offered = WorldClockZones::addableSuggestions(zones);
    // ASSERT, because front() and back() on an empty vector would be undefined.
    ASSERT_EQ(offered.size(), 27u);
    EXPECT_EQ(offered.front(), "America/Los_Angeles");
    EXPECT_EQ(offered.back(), "Pacific/Auckland");
    EXPECT_EQ(WorldClockZones::adding(zones, "Europe/Paris"),
              "Europe/London,America/New_York,Asia/Tokyo,Asia/Dubai,Europe/Paris");
    // The target index counts positions in the list before the move. Moving 0 to 2 puts London
    // before Tokyo, which was at 2, so it lands second; moving 0 to 4, the list's size, puts it
    // last.
    EXPECT_EQ(WorldClockZones::moving(zones, {2}, 0), "Asia/Tokyo,Europe/London,America/New_York,Asia/Dubai");
    EXPECT_EQ(WorldClockZones::moving(zones, {0}, 4), "America/New_York,Asia/Tokyo,Asia/Dubai,Europe/London");
    EXPECT_EQ(WorldClockZones::moving(zones, {0}, 2), "America/New_York,Europe/London,Asia/Tokyo,Asia/Dubai");
    EXPECT_EQ(WorldClockZones::removing({"Asia/Tokyo"}, "Asia/Tokyo"), "");
    EXPECT_EQ(WorldClockZones::addableSuggestions(WorldClockZones::suggestions()).size(), 0u);
}

} // namespace
} // namespace harbex

#include "Widgets/Framework/MarketsOptions.h"

namespace harbex {
namespace {

TEST(MarketsOptionsTests, RowsNamesResetAndMoves) {
    std::vector<std::string> stored{"EURUSD=X", "AAPL", "^GSPC"};
    std::vector<std::string> calls;
    MarketsOptions options;
    options.symbols = stored;
    options.quoteName = [](const std::string& s) -> std::optional<std::string> {
        if (s == "AAPL")
            return std::string("Apple Inc.");
        return std::nullopt;
    };
    // Writes only to the local store; options.symbols keeps its three entries until the test
    // changes it.
    options.setSymbols = [&](const std::vector<std::string>& s) {
        stored = s;
        calls.push_back("set");
    };
    options.defaultSymbols = [] { return std::vector<std::string>{"EURUSD=X", "BTC-EUR"}; };
    options.refresh = [&] { calls.push_back("refresh"); };

    EXPECT_EQ(MarketsOptions::shortForm("EURUSD=X"), "EURUSD");
    // The fallback is the full symbol, not the short form checked above.
    EXPECT_EQ(options.displayName("EURUSD=X"), "EURUSD=X") << "before any quote, the symbol itself";
    EXPECT_EQ(options.displayName("AAPL"), "Apple Inc.");
    const auto section = options.section();
    EXPECT_EQ(section.header, "Watchlist");
    EXPECT_EQ(section.rows.size(), 3u);

    options.move({2}, 0);
    EXPECT_EQ(stored, (std::vector<std::string>{"^GSPC", "EURUSD=X", "AAPL"}));
    options.reset();
    EXPECT_EQ(stored, (std::vector<std::string>{"EURUSD=X", "BTC-EUR"}));
    // The move accounts for the first "set"; the reset writes the default list and only then
    // refreshes, so the refresh can already see the new symbols.
    EXPECT_EQ(calls, (std::vector<std::string>{"set", "set", "refresh"}));

    options.symbols.clear();
    const auto empty = options.section();
    EXPECT_TRUE(empty.rows.empty());
    EXPECT_EQ(empty.header, "Watchlist") << "an empty watchlist still shows its header and footer";
    EXPECT_TRUE(empty.footer);
}

} // namespace
} // namespace harbex
