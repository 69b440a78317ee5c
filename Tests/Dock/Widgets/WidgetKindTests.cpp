/*
 * Pins down the lookups behind the dock's widget kinds: which kinds can be offered for adding, how
 * stored names decode, which sizes and styles a kind has, and that the descriptor table agrees
 * with the functions beside it. The tests call these lookups directly, with no fixture and no
 * state carried between them, so they can run in any order. The expected list of titles is written
 * out in full, so a kind that becomes addable has to be entered there too.
 */
#include "Dock/Widgets/DockWidgetKind.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Dock/Widgets/WidgetKindDescriptor.h"

#include <gtest/gtest.h>
#include <set>

namespace harbex {
namespace {

TEST(DockWidgetKindTests, AddableIsOrderedByTitleAndNeverOffersSearch) {
    std::vector<std::string_view> titles;
    for (auto kind : DockWidgetKinds::addable())
        titles.push_back(title(kind));
    const std::vector<std::string_view> expected{
        "Activity",           "AI Usage",  "Calendar",    "Clipboard",    "Clock",   "CPU Temperature", "CPU Usage",
        "Currency & Markets", "Devices",   "Disk Usage",  "Memory Usage", "Network", "Notes",           "Now Playing",
        "Quick Toggles",      "Reminders", "Screenshots", "Shelf",        "System",  "Weather"};
    EXPECT_EQ(titles, expected);
}

TEST(DockWidgetKindTests, AddableBesideExistingWidgetsKeepsMultiFaceKindsAndHonoursExcept) {
    WidgetConfiguration clock;
    clock.kind = DockWidgetKind::clock;
    WidgetConfiguration battery;
    battery.kind = DockWidgetKind::battery;
    battery.isEnabled = false; // disabled widgets count as present too

    // Presence alone does not withhold a kind: clock stays on offer, battery is dropped, and
    // notes, which is not in the list, is offered as usual.
    auto offered = DockWidgetKinds::addable({clock, battery});
    auto has = [&](DockWidgetKind kind) { return std::find(offered.begin(), offered.end(), kind) != offered.end(); };
    EXPECT_TRUE(has(DockWidgetKind::clock));
    EXPECT_FALSE(has(DockWidgetKind::battery));
    EXPECT_TRUE(has(DockWidgetKind::notes));

    // Naming battery as the exception brings it back, although the same battery widget is still in
    // the list.
    offered = DockWidgetKinds::addable({clock, battery}, DockWidgetKind::battery);
    EXPECT_TRUE(has(DockWidgetKind::battery));
}

TEST(DockWidgetKindTests, DecodingAcceptsLegacyNamesAndRejectsOthersByName) {
    EXPECT_EQ(*decodeDockWidgetKind("batteries"), DockWidgetKind::battery);
    EXPECT_EQ(*decodeDockWidgetKind("batteryLevel"), DockWidgetKind::battery);
    EXPECT_EQ(*decodeDockWidgetKind("quickToggles"), DockWidgetKind::quickToggles);
    // Matching is case-sensitive, and the error repeats the input as it was given. The ASSERT
    // stops the test before error() is read from a result that succeeded.
    auto wrongCase = decodeDockWidgetKind("Clock");
    ASSERT_FALSE(wrongCase);
    EXPECT_EQ(wrongCase.error().message, "Unknown widget kind Clock");
}

TEST(DockWidgetKindTests, SizesStylesAndSteppingDown) {
    EXPECT_EQ(sizes(DockWidgetKind::search), std::vector<WidgetSize>{WidgetSize::small});
    EXPECT_EQ(defaultSize(DockWidgetKind::aiUsage), WidgetSize::large);
    EXPECT_EQ(styles(DockWidgetKind::clock).front(), WidgetStyle::digital);
    EXPECT_TRUE(styles(DockWidgetKind::notes).empty());
    // dateOnly and battery still have a title and a name lookup, checked below, but no kind may
    // list them among its styles.
    for (auto kind : DockWidgetKinds::allCases) {
        for (auto style : styles(kind))
            EXPECT_TRUE(style != WidgetStyle::dateOnly && style != WidgetStyle::battery) << rawValue(kind);
    }
    EXPECT_EQ(title(WidgetStyle::battery), "Battery Health");
    EXPECT_EQ(widgetStyleNamed("dateOnly"), WidgetStyle::dateOnly);

    EXPECT_EQ(smaller(WidgetSize::small), std::nullopt);
    // Two steps down from large reach small, so exactly one size lies between them.
    EXPECT_EQ(smaller(*smaller(WidgetSize::large)), WidgetSize::small);
}

TEST(DockWidgetKindTests, EachKindIsReadFromItsOwnDescriptor) {
    // The loop below indexes the table by enum value, so a table of the wrong length has to end
    // the test first.
    ASSERT_EQ(DockWidgetKinds::descriptors().size(), DockWidgetKinds::count);
    std::set<std::string_view> names;
    for (auto kind : DockWidgetKinds::allCases) {
        const WidgetKindDescriptor& descriptor = DockWidgetKinds::descriptor(kind);
        EXPECT_EQ(descriptor.kind, kind) << descriptor.raw;
        // Comparing addresses checks two things: the table is in enum order, and descriptor()
        // returns that very element rather than a copy.
        EXPECT_EQ(&DockWidgetKinds::descriptors()[static_cast<std::size_t>(kind)], &descriptor);
        // insert() reports false in second when the name is already in the set, so two kinds
        // sharing a raw name fail here.
        EXPECT_TRUE(names.insert(descriptor.raw).second) << descriptor.raw;
        EXPECT_EQ(dockWidgetKindNamed(descriptor.raw), kind);
        EXPECT_FALSE(descriptor.galleryText.empty()) << descriptor.raw;
        EXPECT_FALSE(descriptor.menuBar.shortName.empty()) << descriptor.raw;
    }
    const auto& clock = DockWidgetKinds::descriptor(DockWidgetKind::clock);
    EXPECT_EQ(clock.title, "Clock");
    EXPECT_EQ(std::vector<WidgetStyle>(clock.styles.begin(), clock.styles.end()), styles(DockWidgetKind::clock));
    EXPECT_EQ(clock.menuBar.details.front().id, "time");
}

} // namespace
} // namespace harbex
