/*
 * Exercises the gallery's rules, its state and its open and close logic without drawing anything.
 * The state calls back into lambdas that record what was added, and the controller drives a fake
 * panel that records frames and visibility. Timed behaviour runs on a manual clock: the tests move
 * it just short of a limit and then just past it, so they don't wait in real time.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Widgets/Gallery/GalleryRules.h"
#include "Widgets/Gallery/WidgetAddMode.h"
#include "Widgets/Gallery/WidgetGalleryController.h"
#include "Widgets/Gallery/WidgetGalleryState.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

std::vector<std::string> titles(const std::vector<DockWidgetKind>& kinds) {
    std::vector<std::string> out;
    for (auto k : kinds)
        out.emplace_back(title(k));
    return out;
}

// Implements the panel interface in memory, so that the controller's decisions can be read from
// visible and frames. The point handed to present is dropped.
struct FakePanel : GalleryPanel {
    bool visible = false;
    std::vector<Rect> frames;
    bool isVisible() const override { return visible; }
    void present(Rect frame, Point) override {
        visible = true;
        frames.push_back(frame);
    }
    void dismiss() override { visible = false; }
};

} // namespace

TEST(WidgetAddModeCurrent, OnlyExactlyMenuGivesTheMenu) {
    struct Row {
        std::optional<std::string> stored;
        WidgetAddMode mode;
    };
    // The match is exact: another case or a trailing blank falls back to the gallery, as a missing
    // value does.
    for (const Row& row : {Row{std::nullopt, WidgetAddMode::gallery}, Row{"gallery", WidgetAddMode::gallery},
                           Row{"menu", WidgetAddMode::menu}, Row{"Menu", WidgetAddMode::gallery},
                           Row{"menu ", WidgetAddMode::gallery}}) {
        auto defaults = UserDefaults::inMemory("test.gallery");
        if (row.stored)
            defaults->set(WidgetSettings::widgetAddMode.name, PlistValue(*row.stored));
        EXPECT_EQ(WidgetAddModes::current(*defaults), row.mode) << row.stored.value_or("(absent)");
    }
}

TEST(GallerySearch, ByTitleAndBlurbInAddableOrder) {
    // Activity and System don't have cpu in their titles, so they are found by their blurbs; case
    // is ignored.
    EXPECT_EQ(titles(GalleryRules::kinds("cpu")),
              (std::vector<std::string>{"Activity", "CPU Temperature", "CPU Usage", "System"}));
    EXPECT_EQ(titles(GalleryRules::kinds("  clock\t")), (std::vector<std::string>{"Clock"}));
    // A query of blanks counts as no query and gives the whole list of addable kinds.
    EXPECT_EQ(GalleryRules::kinds("  "), DockWidgetKinds::addable());
    EXPECT_TRUE(GalleryRules::kinds("zzz").empty());
}

TEST(GallerySearch, SelectionFollowsTheListButAnEmptyListKeepsIt) {
    ManualClock clock;
    WidgetGalleryState state({});
    state.selected = DockWidgetKind::notes;
    // Notes isn't among the matches, so the selection moves to the first one, activity.
    state.setQuery("cpu");
    EXPECT_EQ(state.selected.get(), DockWidgetKind::activity);
    state.setQuery("nothing matches this");
    EXPECT_EQ(state.selected.get(), DockWidgetKind::activity);
    state.setQuery("");
    EXPECT_EQ(state.selected.get(), DockWidgetKind::activity);
}

TEST(GalleryPreviews, KeysHelpTextsAndSizes) {
    // The key joins kind, style and size with bars; without a style the middle part is empty, but
    // both bars stay.
    EXPECT_EQ(GalleryRules::previewKey(DockWidgetKind::aiUsage, std::nullopt, WidgetSize::large), "aiUsage||large");
    EXPECT_EQ(GalleryRules::helpText(DockWidgetKind::aiUsage, std::nullopt, WidgetSize::large),
              "Add AI Usage, Large, to the Dock");
    EXPECT_EQ(GalleryRules::helpText(DockWidgetKind::clock, WidgetStyle::pomodoro, WidgetSize::small),
              "Add Clock (Pomodoro), Small, to the Dock");
    EXPECT_DOUBLE_EQ(GalleryRules::previewCardSize(WidgetSize::small).height, 57.9375);
    EXPECT_DOUBLE_EQ(GalleryRules::previewCardSize(WidgetSize::large).width, 259.5375);
    EXPECT_EQ(GalleryRules::previewSizes(DockWidgetKind::search).size(), 1u);
    // 26 comes off at each side: 1000 − 52 = 948 and 700 − 52 = 648.
    EXPECT_EQ(GalleryRules::panelFrame(Rect{{0, 0}, {1000, 700}}), (Rect{{26, 26}, {948, 648}}));
}

TEST(GalleryPresence, TheDefaultListCountsAndFacedKindsAreNeverPresent) {
    const auto defaults = WidgetConfiguration::list(std::nullopt);
    EXPECT_TRUE(GalleryRules::isPresent(DockWidgetKind::aiUsage, defaults));
    EXPECT_FALSE(GalleryRules::isPresent(DockWidgetKind::clock, defaults));
    EXPECT_FALSE(GalleryRules::isPresent(DockWidgetKind::weather, defaults));
    EXPECT_FALSE(GalleryRules::isPresent(DockWidgetKind::notes, defaults));
    auto withDisabledNotes = defaults;
    WidgetConfiguration notes;
    notes.kind = DockWidgetKind::notes;
    notes.isEnabled = false;
    // The default list was just seen to lack notes, so this disabled entry alone makes the kind
    // present.
    withDisabledNotes.push_back(notes);
    EXPECT_TRUE(GalleryRules::isPresent(DockWidgetKind::notes, withDisabledNotes));
}

TEST(GalleryAdding, TheCheckStaysForOnePointTwoSecondsAndALaterAddKeepsItsOwn) {
    // Declared before the state and so destroyed after it; the reset of the check falls due as
    // this clock is advanced.
    ManualClock clock;
    std::vector<std::string> addedKinds;
    bool locked = false;
    int lockedNotices = 0;
    WidgetGalleryState state({[&](DockWidgetKind k, WidgetSize s, std::optional<WidgetStyle> style) {
                                  addedKinds.push_back(GalleryRules::previewKey(k, style, s));
                              },
                              [&] { return locked; }, [&] { ++lockedNotices; }});
    state.add(DockWidgetKind::clock, WidgetStyle::analog, WidgetSize::medium);
    EXPECT_EQ(addedKinds, (std::vector<std::string>{"clock|analog|medium"}));
    EXPECT_EQ(state.added.get(), "clock|analog|medium");
    clock.advance(1.19);
    EXPECT_EQ(state.added.get(), "clock|analog|medium");
    // Now 1.21 seconds after the add, just past the limit.
    clock.advance(0.02);
    EXPECT_EQ(state.added.get(), std::nullopt);

    state.add(DockWidgetKind::clock, WidgetStyle::digital, WidgetSize::small);
    clock.advance(1.0);
    state.add(DockWidgetKind::notes, std::nullopt, WidgetSize::small);
    clock.advance(0.5); // the first add's reset falls due and leaves the second's check alone
    EXPECT_EQ(state.added.get(), "notes||small");
    // 0.5 + 0.71 = 1.21 seconds after the second add, and 2.21 after the first.
    clock.advance(0.71);
    EXPECT_EQ(state.added.get(), std::nullopt);

    locked = true;
    // A locked layout turns the add into a notice: the list still holds the three earlier adds and
    // no check appears.
    state.add(DockWidgetKind::disk, std::nullopt, WidgetSize::small);
    EXPECT_EQ(lockedNotices, 1);
    EXPECT_EQ(addedKinds.size(), 3u);
    EXPECT_EQ(state.added.get(), std::nullopt);
}

TEST(GalleryController, AToggleWithinAThirdOfASecondOfACloseIsIgnored) {
    ManualClock clock;
    FakePanel panel;
    WidgetGalleryController controller(panel);
    std::vector<bool> reports;
    controller.onVisibilityChange = [&](bool shown) { reports.push_back(shown); };

    const Date before = controller.lastClose();
    controller.close(); // closed already: nothing changes
    EXPECT_EQ(controller.lastClose(), before);
    EXPECT_TRUE(reports.empty());

    const Rect area{{0, 0}, {1000, 700}};
    controller.toggle(area);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.frames.back(), (Rect{{26, 26}, {948, 648}}));
    controller.mouseDownOutside(true); // a click in the gallery's own window
    EXPECT_TRUE(panel.visible);
    controller.mouseDownOutside(false); // the dock, the desktop, another app
    EXPECT_FALSE(panel.visible);
    // At 0.35 seconds after the close the toggle is dropped, and at 0.36 it opens the panel.
    // Without this pause, a press on the dock's item would close the gallery as an outside click
    // and then open it again with the same click.
    clock.advance(0.35);
    controller.toggle(area); // the click on the dock's own item, right after
    EXPECT_FALSE(panel.visible);
    clock.advance(0.01);
    controller.toggle(area);
    EXPECT_TRUE(panel.visible);
    clock.advance(1);
    controller.toggle(area);
    EXPECT_FALSE(panel.visible);
    // Open, outside click, open, toggle: the early close and the ignored toggle leave no report.
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
}
