/*
 * Checks the dock's view by building it from plain inputs and then measuring, pressing or
 * fingerprinting the result. Helpers make slots and a `DockRootInputs` whose layout comes from the
 * real engine; a test changes some fields and passes the inputs to `DockRootView`, through an
 * `Inspector`, a `Scene` or a Qt `Host`. The layout is computed once, so a test that changes slots
 * or magnification afterwards must bring `in.layout` into line itself. The cache tests build
 * through a `DockTileViewCache`, then again with `tileViews` null, and expect both to draw the
 * same.
 */
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Views/DockRootView.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/State.h"

#include <QAccessible>
#include <QApplication>

#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>

using namespace harbex;
using namespace harbex::ui;

namespace dockrootviewtests {

// The id doubles as the item's url, so tests can name a tile by one string everywhere: in
// `hoveredID`, in `draggingID` and in test ids such as `slot:/a`. The content is that of an app
// whatever the id says, so `appSlot("trash", "Trash")` is still an app tile.
DockSlot appSlot(const std::string& id, const std::string& name, double length = 64) {
    DizeDoem item;
    item.id = id;
    item.url = id;
    item.name = name;
    return DockSlot{id, DockSlotContent::app(item), length, true};
}

// At the icon size of 64 that `bottomDock` sets, the separator takes 0.42 × 64 = 26.88 points
// along the bar. It has no name, which the hover label tests rely on.
DockSlot separatorSlot(const std::string& id) { return DockSlot{id, DockSlotContent::separator(), 0.42 * 64, true}; }

// A bottom dock of `slots` at icon size 64 in a 1000 × 200 view, laid out by the engine.
DockRootInputs bottomDock(std::vector<DockSlot> slots, double width = 1000) {
    // The slots are moved into `in` first, so the layout has to be computed from `in.slots`; the
    // parameter is spent by then. Frames and slots run in parallel: `layout.frames[i]` belongs to
    // `slots[i]`.
    DockRootInputs in;
    in.slots = std::move(slots);
    in.metrics.iconSize = 64;
    in.geo = {DockPlacement::bottom, {width, 200}};
    in.layout = DockLayoutEngine::layout(in.slots, in.metrics, width, std::nullopt, 0, std::nullopt);
    // By default each app reports a running dot and no icon. Tests about dots, icons, badges or
    // dimming replace this callback before they build the view.
    in.tileState = [](const DizeDoem&) {
        DockTileState state;
        state.showsDot = true;
        return state;
    };
    return in;
}

// The frame is in the coordinates of the whole view, which is why tests can subtract it from the
// view's height of 200 to get a distance from the screen edge.
Rect frameOf(Inspector& inspector, const std::string& id) { return inspector.frame(inspector.get(TestId{id})); }

// Compares origin and size to within a few units in the last place, so expected values must
// already be snapped where the view snaps. The checks are non-fatal: one wrong rectangle reports
// all of its differing numbers, labelled with `what`.
void expectRect(const Rect& actual, const Rect& expected, const std::string& what) {
    EXPECT_DOUBLE_EQ(actual.minX(), expected.minX()) << what;
    EXPECT_DOUBLE_EQ(actual.minY(), expected.minY()) << what;
    EXPECT_DOUBLE_EQ(actual.size.width, expected.size.width) << what;
    EXPECT_DOUBLE_EQ(actual.size.height, expected.size.height) << what;
}

TEST(DockPlaced, SnapsToHalfPointsWithTiesAwayFromZero) {
    struct Case {
        Rect in, out;
    };
    // The two edges are snapped, and the size is what lies between them. For x = 1.2 and width 2.2
    // the minimum goes to 1 and the maximum 3.4 to 3.5, giving 2.5, though the width snapped by
    // itself would be 2. In the last case 7.1 and 7.2 both go to 7, so the width vanishes.
    const Case cases[] = {
        {{10.25, 0.74, 10, 10}, {10.5, 0.5, 10, 10}},   // 10.25 → 10.5, 0.74 → 0.5
        {{-0.25, -0.75, 0.5, 0.5}, {-0.5, -1, 1, 0.5}}, // halfway below zero goes further below
        {{1.2, 3.3, 2.2, 1.1}, {1, 3.5, 2.5, 1}},
        {{5, 5, -3, -1}, {5, 5, 0, 0}}, // a maximum below the minimum: no size
        {{7.1, 2, 0.1, 0}, {7, 2, 0, 0}},
    };
    for (const auto& c : cases)
        expectRect(snappedToHalfPoints(c.in), c.out, "snap");
}

TEST(DockPlaced, PutsAViewIntoItsSnappedRectangle) {
    // The same rule seen through a built view: the box's x edges 10.25 and 40.75 become 10.5 and
    // 41, so the width stays 30.5, while its y edges 20.3 and 28.5 become 20.5 and 28.5, so the
    // height falls from 8.2 to 8. The flat one keeps its origin and height and loses its negative
    // width.
    Inspector inspector(ZStack(Alignment::topLeading, {placed(Rectangle().testId("box"), {10.25, 20.3, 30.5, 8.2}),
                                                       placed(Rectangle().testId("flat"), {40, 40, -5, 10})}),
                        {200, 100});
    expectRect(frameOf(inspector, "box"), {10.5, 20.5, 30.5, 8}, "box");
    expectRect(frameOf(inspector, "flat"), {40, 40, 0, 10}, "flat");
}

TEST(DockRootView, DrawsTheBarWhereTheLayoutPutsIt) {
    DockRootInputs in = bottomDock({appSlot("/Applications/Mail.app", "Mail"), appSlot("trash", "Trash")});
    const DockLengths d = DockLengths::of(in.metrics);
    Inspector inspector(DockRootView(in), in.geo.size);
    const Rect bar = frameOf(inspector, "dock.bar");
    // The engine gives positions along the bar only. Across it, the bar's top is the view height
    // less the edge gap and the thickness, since y grows downwards.
    expectRect(bar,
               snappedToHalfPoints({in.layout.barStart, 200 - d.edgeGap - d.thickness,
                                    in.layout.barEnd - in.layout.barStart, d.thickness}),
               "bar");
    for (std::size_t i = 0; i < in.slots.size(); ++i) {
        const Rect tile = frameOf(inspector, "slot:" + in.slots[i].id);
        // A tile is as deep as it is long, so its frame's length serves for both sides. Its lower
        // edge stands `inset` above the screen edge, and a longer tile therefore grows away from
        // that edge.
        const auto& f = in.layout.frames[i];
        expectRect(tile, snappedToHalfPoints({f.start, 200 - d.inset - f.length, f.length, f.length}), in.slots[i].id);
    }

    // Other edges: the bar's outer side is the edge gap from the screen edge.
    for (auto placement : {DockPlacement::left, DockPlacement::right, DockPlacement::top}) {
        // A layout without frames is enough here, because the bar's rectangle depends on its start
        // and end: from 100 to 400 it is 300 long. The view is 300 wide, so the right dock's gap
        // is measured back from 300.
        DockGeometry geo{placement, {300, 800}};
        const Rect r = dockBarRect(geo, {{}, 100, 400}, in.metrics);
        const double outer = placement == DockPlacement::left    ? r.minX()
                             : placement == DockPlacement::right ? 300 - r.maxX()
                                                                 : r.minY();
        EXPECT_NEAR(outer, d.edgeGap, 1e-9);
        // The 300 points run along the screen edge, which is the width for a dock at the top and
        // the height for one at the side.
        EXPECT_DOUBLE_EQ(placement == DockPlacement::top ? r.size.width : r.size.height, 300);
    }
}

TEST(DockRootView, AnEmptyDockDrawsOnlyTheBar) {
    DockRootInputs in = bottomDock({});
    Inspector inspector(DockRootView(in), in.geo.size);
    // With no slots there is nothing to iterate over, but the engine still yields a bar start and
    // end, and the bar is drawn from those.
    EXPECT_TRUE(inspector.find(TestId{"dock.bar"}));
    EXPECT_FALSE(inspector.find(TestId{"dock.label"}));
}

TEST(DockRootView, HidingSlidesTheBarAndTilesButNotTheToasts) {
    DockRootInputs in = bottomDock({appSlot("/a", "Alpha")});
    in.notice = DockNotice{UUID(), "The layout is locked", std::nullopt};
    // Two separate inspectors give two independent builds, so the hidden one is at its final place
    // at once and no slide has to be waited for.
    Inspector shown(DockRootView(in), in.geo.size);
    in.isRevealed = false;
    Inspector hidden(DockRootView(in), in.geo.size);
    const DockLengths d = DockLengths::of(in.metrics);
    // Moving by the edge gap and the thickness brings the bar's top exactly to the screen edge;
    // the further 12 points take it clear of the edge. Tiles must travel the same distance or they
    // would come loose from the bar.
    EXPECT_DOUBLE_EQ(frameOf(hidden, "dock.bar").minY() - frameOf(shown, "dock.bar").minY(),
                     d.edgeGap + d.thickness + 12);
    EXPECT_DOUBLE_EQ(frameOf(hidden, "slot:/a").minY() - frameOf(shown, "slot:/a").minY(),
                     d.edgeGap + d.thickness + 12);
    expectRect(frameOf(hidden, "dock.noticeToast"), frameOf(shown, "dock.noticeToast"), "notice");
}

TEST(DockRootView, HidingAndShowingSlideTheBarRatherThanJump) {
    DockRootInputs in = bottomDock({appSlot("/a", "Alpha")});
    // The scene builds from `in` by reference. Changing `in` does nothing by itself: `invalidate`
    // marks the view for building again and `update` carries it out, which is when the animation
    // starts.
    Scene scene([&] { return DockRootView(in); }, in.geo.size);
    Inspector inspector(scene);
    scene.update();
    const double shown = frameOf(inspector, "dock.bar").minY();
    const DockLengths d = DockLengths::of(in.metrics);
    const double travel = d.edgeGap + d.thickness + 12;

    // Hiding has to come first, because the scene starts with the dock shown. The second pass then
    // starts from where the first one settled, one `travel` lower.
    for (const bool revealed : {false, true}) {
        in.isRevealed = revealed;
        scene.invalidate();
        scene.update();
        const double from = revealed ? shown + travel : shown;
        const double to = revealed ? shown : shown + travel;
        // After 0.06 s the bar must have left its start by more than a point and still be more
        // than a point from its goal. A jump would fail one of these two checks, whichever end it
        // landed on.
        inspector.advance(0.06);
        const double early = frameOf(inspector, "dock.bar").minY();
        EXPECT_GT(std::abs(early - from), 1) << "moving after 0.06 s (revealed " << revealed << ")";
        EXPECT_GT(std::abs(to - early), 1) << "not there yet after 0.06 s (revealed " << revealed << ")";
        inspector.advance(1);
        EXPECT_NEAR(frameOf(inspector, "dock.bar").minY(), to, 0.01) << "settled (revealed " << revealed << ")";
    }
}

TEST(DockRootView, BulkChangeStaggersFromTheMiddleOut) {
    // The expected delays follow 0.32 × |i − m| / m with m = (count − 1) / 2. For slot 1 of 5, m
    // is 2, so the delay is 0.32 × 1 / 2 = 0.16. A lone slot has m = 0 and must give 0 instead of
    // a division by zero.
    EXPECT_EQ(dockStagger(0, 1, true), 0);
    EXPECT_DOUBLE_EQ(dockStagger(0, 2, true), 0.32);
    EXPECT_DOUBLE_EQ(dockStagger(1, 2, true), 0.32);
    EXPECT_DOUBLE_EQ(dockStagger(2, 5, true), 0);
    EXPECT_DOUBLE_EQ(dockStagger(1, 5, true), 0.16);
    EXPECT_DOUBLE_EQ(dockStagger(4, 5, true), 0.32);
    EXPECT_EQ(dockStagger(4, 5, false), 0) << "no stagger without a bulk change";
}

TEST(DockRootView, BulkChangeDelaysTheEndsOfTheBar) {
    // Two slots arrive during a bulk change: both wait 0.32 s before they grow in.
    DockRootInputs in = bottomDock({});
    // The scene first settles with an empty dock, so that the two slots count as arriving in the
    // next build rather than as having been there from the start.
    Scene scene([&] { return DockRootView(in); }, in.geo.size);
    Inspector inspector(scene);
    scene.update();
    in = bottomDock({appSlot("/a", "Alpha"), appSlot("/b", "Beta")});
    // Set after `in` is replaced, since `bottomDock` returns fresh inputs in which the flag would
    // be lost.
    in.isBulkChange = true;
    scene.invalidate();
    scene.update();
    EXPECT_TRUE(scene.isAnimating());
    // At 0.2 s the delay of 0.32 s has not run out, so both cells must still be all but invisible.
    // Without the stagger they would already be fading in.
    inspector.advance(0.2);
    EXPECT_LT(inspector.opacity(inspector.get(TestId{"cell:/b"})), 0.05);
    EXPECT_LT(inspector.opacity(inspector.get(TestId{"cell:/a"})), 0.05) << "still waiting at 0.2 s";
    inspector.settle();
    EXPECT_NEAR(inspector.opacity(inspector.get(TestId{"cell:/b"})), 1, 1e-6);
}

TEST(DockRootView, EmergingAppsStartAtTheirFolderOnlyWhenItIsOnTheBar) {
    DockRootInputs in = bottomDock({appSlot("folder:1", "Tools"), appSlot("/a", "Alpha")});
    in.emerging = EmergingApps{"folder:1", {"/a"}};
    // An app listed as emerging starts from the frame of the folder it came out of, here slot 0.
    // The assertion guards the dereference in the next line.
    ASSERT_TRUE(dockEmergingFrame(in, in.slots[1]));
    EXPECT_EQ(*dockEmergingFrame(in, in.slots[1]), in.layout.frames[0]);
    // The folder is not in the list of emerging apps, so it gets no starting frame of its own.
    EXPECT_FALSE(dockEmergingFrame(in, in.slots[0]));
    // The app is still listed, but no slot has this folder's id, so there is no frame to start
    // from and the result is empty.
    in.emerging = EmergingApps{"folder:gone", {"/a"}};
    EXPECT_FALSE(dockEmergingFrame(in, in.slots[1]));
}

TEST(DockRootView, RunningDotsSitUnderRunningTilesOnly) {
    DockRootInputs in = bottomDock({appSlot("/a", "Alpha"), appSlot("/b", "Beta"), appSlot("/c", "Gamma")});
    in.tileState = [](const DizeDoem& item) {
        DockTileState state;
        // The three apps cover the cases: `/a` asks for a dot, `/b` does not, and `/c` asks for
        // one while terminating, which must win over the request.
        state.showsDot = item.id != "/b";
        state.terminating = item.id == "/c";
        return state;
    };
    Inspector inspector(DockRootView(in), in.geo.size);
    ASSERT_TRUE(inspector.find(TestId{"dot:/a"}));
    EXPECT_FALSE(inspector.find(TestId{"dot:/b"}));
    EXPECT_FALSE(inspector.find(TestId{"dot:/c"})) << "a terminating app loses its dot at once";
    const Rect dot = frameOf(inspector, "dot:/a");
    const Rect tile = frameOf(inspector, "slot:/a");
    const DockLengths d = DockLengths::of(in.metrics);
    // Half a point of tolerance covers the snapping of the dot's and the tile's frames, which may
    // round in different directions.
    EXPECT_NEAR(dot.midX(), tile.midX(), 0.5);
    // The dot's centre lies in the middle of the band made of the icon margin and the bar padding,
    // counted from the bar's outer side. Both are measured up from the screen edge, hence 200 less
    // the y coordinate.
    EXPECT_NEAR(200 - dot.midY(), d.edgeGap + (d.iconMargin + d.barPadding) / 2, 0.5);

    in.draggingID = "/a";
    Inspector dragging(DockRootView(in), in.geo.size);
    EXPECT_FALSE(dragging.find(TestId{"dot:/a"})) << "the dot leaves with the dragged tile";
    in.showRunningDots = false;
    // The drag has to end before the next build; otherwise the missing dot could be due to the
    // drag and the check would say nothing about `showRunningDots`.
    in.draggingID.reset();
    Inspector off(DockRootView(in), in.geo.size);
    EXPECT_FALSE(off.find(TestId{"dot:/a"}));
}

TEST(DockRootView, ADimmedHiddenAppDrawsFaded) {
    DockRootInputs in = bottomDock({appSlot("/a", "Alpha"), appSlot("/b", "Beta")});
    in.tileState = [](const DizeDoem& item) {
        DockTileState state;
        state.dimmed = item.id == "/a";
        return state;
    };
    Inspector inspector(DockRootView(in), in.geo.size);
    // The opacity is read on the tile's group, and the second tile is checked as well, so a fade
    // applied to the whole bar would be noticed.
    EXPECT_NEAR(inspector.opacity(inspector.get(TestId{"tile:/a.group"})), 0.45, 1e-6);
    EXPECT_NEAR(inspector.opacity(inspector.get(TestId{"tile:/b.group"})), 1, 1e-6);
}

class DockHoverLabelTests : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so a test may change `in` freely. The
    // separator in the middle provides a slot that can be hovered but has no title.
    DockRootInputs in = bottomDock({appSlot("/a", "Alpha"), separatorSlot("separator:1"), appSlot("/b", "Beta")});
    void SetUp() override {
        in.isHovering = true;
        in.hoveredID = "/a";
    }
};

TEST_F(DockHoverLabelTests, HiddenWhileSomethingElseShows) {
    // The label has to show before anything blocks it. Without this check, the expectations below
    // would pass even if the label were missing for some other reason.
    ASSERT_TRUE(dockHoverLabel(in));
    // Each entry makes one condition fail. The drag concerns `/b` while `/a` is hovered, so a drag
    // of another tile hides the label too. The preview entry sets both the id and the showing
    // flag, because the id alone leaves the label in place.
    const std::vector<std::pair<std::string, std::function<void(DockRootInputs&)>>> blockers{
        {"menu", [](DockRootInputs& i) { i.menuOpen = true; }},
        {"popup", [](DockRootInputs& i) { i.popupVisible = true; }},
        {"drag", [](DockRootInputs& i) { i.draggingID = "/b"; }},
        {"preview", [](DockRootInputs& i) { i.previewedID = "/a", i.previewIsShowing = true; }},
        {"labels not allowed", [](DockRootInputs& i) { i.labelsAllowed = false; }},
        {"pointer away", [](DockRootInputs& i) { i.isHovering = false; }},
        {"no title", [](DockRootInputs& i) { i.hoveredID = "separator:1"; }},
        {"unknown slot", [](DockRootInputs& i) { i.hoveredID = "/z"; }},
        // The notice stands where the label would: after a menu action the pointer is still on the tile.
        {"notice",
         [](DockRootInputs& i) {
             i.notice = DockNotice{UUID(), "Removed Alpha.", std::nullopt};
         }},
    };
    for (const auto& [what, block] : blockers) {
        // A copy per entry keeps the blockers from adding up, so each has to hide the label by
        // itself.
        DockRootInputs blocked = in;
        block(blocked);
        EXPECT_FALSE(dockHoverLabel(blocked)) << what;
    }
    DockRootInputs pending = in;
    pending.previewedID = "/a"; // a preview that is only pending leaves the label
    EXPECT_TRUE(dockHoverLabel(pending));
}

TEST_F(DockHoverLabelTests, ClampedTwelvePointsFromTheEnds) {
    // A narrow view with the tile at its start: the label is pushed inwards.
    DockRootInputs narrow = in;
    // The frame holds start, length and scale. This tile's centre is at 32, so a centred label
    // more than 40 points wide would begin before 12 and has to be pushed in.
    narrow.layout.frames[0] = {0, 64, 1};
    const auto label = dockHoverLabel(narrow);
    ASSERT_TRUE(label);
    // The computed rectangle is exact, while the drawn one below may be off by up to half a point.
    EXPECT_DOUBLE_EQ(label->rect.minX(), 12);
    Inspector inspector(DockRootView(narrow), narrow.geo.size);
    EXPECT_NEAR(frameOf(inspector, "dock.label").minX(), 12, 0.5);
    EXPECT_NEAR(frameOf(inspector, "dock.label").size.width, dockLabelWidth("Alpha"), 0.5);

    // The mirrored case: this tile ends at 1024, past the view's 1000, with its centre at 992. The
    // label's far end is held at 988.
    narrow.layout.frames[0] = {960, 64, 1};
    EXPECT_DOUBLE_EQ(dockHoverLabel(narrow)->rect.maxX(), 1000 - 12);
}

TEST_F(DockHoverLabelTests, ALongTitleIsTruncatedAndCentred) {
    // Three hundred wide letters cannot fit into 400 points, so the width limit decides the
    // label's size and not the text.
    DockRootInputs wide = bottomDock({appSlot("/a", std::string(300, 'W'))}, 400);
    wide.isHovering = true;
    wide.hoveredID = "/a";
    const auto label = dockHoverLabel(wide);
    ASSERT_TRUE(label);
    // Keeping 12 points free at both ends leaves 376. With the label exactly that wide there is
    // one place for it, centred at 200, wherever the tile is.
    EXPECT_DOUBLE_EQ(label->maxWidth, 400 - 24);
    EXPECT_DOUBLE_EQ(label->rect.size.width, 400 - 24);
    EXPECT_DOUBLE_EQ(label->rect.midX(), 200);
    Inspector inspector(DockRootView(wide), wide.geo.size);
    // Of the 376 points another 24 go to the padding around the text, which leaves 352 for the
    // truncated title.
    EXPECT_NEAR(frameOf(inspector, "dock.label.text").size.width, 400 - 24 - 24, 0.5);
}

TEST_F(DockHoverLabelTests, SitsTenPointsBeyondTheBarOrTheMagnifiedTile) {
    const DockLengths d = DockLengths::of(in.metrics);
    // At rest the bar is the taller of the two, so the 10 points are counted from the bar's inner
    // side.
    EXPECT_DOUBLE_EQ(200 - dockHoverLabel(in)->rect.maxY(), d.edgeGap + 2 * d.barPadding + d.x + 10);
    in.metrics.maxScale = 2;
    // The layout does not follow `maxScale` by itself, so the frame's scale is set along with it.
    // Now the tile rises above the bar, and the 10 points are counted from the tile's top instead.
    in.layout.frames[0].scale = 2;
    EXPECT_DOUBLE_EQ(200 - dockHoverLabel(in)->rect.maxY(), d.inset + 2 * d.x + 10);
}

// With no text to measure, the width does not depend on the font, so it can be compared exactly.
TEST(DockLabel, AnEmptyTitleIs26PointsWide) { EXPECT_EQ(dockLabelWidth(""), 26); }

TEST(DockToasts, ANoticeSuppressesTheProfileToast) {
    DockRootInputs in = bottomDock({appSlot("/a", "Alpha")});
    in.profileToast = DockProfile{UUID(), "Work", "briefcase", ProfileColor::blue, {}};
    Inspector withToast(DockRootView(in), in.geo.size);
    // The toast is seen on its own first, so that its absence below can be put down to the notice.
    EXPECT_TRUE(withToast.find(TestId{"dock.profileToast"}));
    EXPECT_TRUE(withToast.find("Work"));
    // The profile toast stays set in the inputs: the view itself decides that the notice goes
    // first.
    in.notice = DockNotice{UUID(), "The layout is locked", std::nullopt};
    Inspector withNotice(DockRootView(in), in.geo.size);
    EXPECT_FALSE(withNotice.find(TestId{"dock.profileToast"}));
    EXPECT_TRUE(withNotice.find("The layout is locked"));
}

// Only the AI-usage and battery widgets page when scrolled over in the dock.
TEST(DockWidgetPager, OnlyTheAIUsageAndBatteryKindsPage) {
    // Going through all kinds means that a newly added widget kind must be given no pager, or this
    // expectation has to be extended for it.
    for (DockWidgetKind kind : DockWidgetKinds::allCases)
        EXPECT_EQ(DockWidgetPager::pager(kind, "widget").has_value(),
                  kind == DockWidgetKind::aiUsage || kind == DockWidgetKind::battery)
            << rawValue(kind);
}

// A wheel notch over a paging card reaches its kind's pager as one page step
// (down is −1, up +1), after the interaction is noted; a card of a kind that
// does not page leaves the scrolling to its content.
TEST(DockRootView, ScrollingOverAPagingWidgetCardStepsItsKindsPager) {
    // The slot's id comes from its own configuration, and the card is later found by the same
    // uuid. That ties each wheel event to one particular widget.
    auto widgetSlot = [](DockWidgetKind kind) {
        WidgetConfiguration widget;
        widget.kind = kind;
        return DockSlot{"widget:" + widget.id.uuidString(), DockSlotContent::widget(widget), 128, true};
    };
    const std::vector<DockSlot> slots{widgetSlot(DockWidgetKind::aiUsage), widgetSlot(DockWidgetKind::clock),
                                      widgetSlot(DockWidgetKind::battery)};
    // The slots are copied here, because `card` needs them again after the view has been built.
    DockRootInputs in = bottomDock(slots);
    std::vector<std::pair<DockWidgetKind, int>> steps;
    std::vector<std::string> events;
    in.widgetPager = [&](DockWidgetKind kind, const std::string&) -> std::optional<DockWidgetPager> {
        if (kind == DockWidgetKind::clock)
            return std::nullopt;
        // `kind` is captured by value: it is a parameter of the enclosing callback, and the
        // returned pager is called long after that has returned. The two logs outlive the
        // inspector and can be captured by reference.
        return DockWidgetPager{[&, kind](int step) {
                                   steps.emplace_back(kind, step);
                                   events.push_back("step");
                               },
                               [&] { events.push_back("noted"); }};
    };
    Inspector inspector(DockRootView(in), in.geo.size);
    auto card = [&](const DockSlot& slot) {
        return inspector.get(TestId{"widget:" + slot.content.widget()->id.uuidString()});
    };
    // The size of the notch does not matter, only its sign: 40 gives −1 and −40 gives +1. The
    // clock's wheel lies between the other two, so a step that strayed from it would show up in
    // the middle of the log.
    inspector.wheel(card(slots[0]), 0, 40);
    inspector.wheel(card(slots[1]), 0, 40);
    inspector.wheel(card(slots[2]), 0, -40);
    EXPECT_EQ(steps, (std::vector<std::pair<DockWidgetKind, int>>{{DockWidgetKind::aiUsage, -1},
                                                                  {DockWidgetKind::battery, 1}}));
    // The order within each pair counts: the interaction is noted before the step is taken. Four
    // entries also show that the clock's wheel noted nothing.
    EXPECT_EQ(events, (std::vector<std::string>{"noted", "step", "noted", "step"}));
}

// The tile under the pointer is lifted, drawn larger than its slot: a press on its grown rim,
// outside the slot, opens it.
TEST(DockRootView, APressOnTheLiftedPartOfATileOpensIt) {
    DockRootInputs in =
        bottomDock({appSlot("/Applications/Mail.app", "Mail"), appSlot("/Applications/Notes.app", "Notes")});
    in.metrics.highlightScale = 1.3; // no magnification: the hovered tile is lifted instead
    in.isHovering = true;
    in.hoveredID = "/Applications/Mail.app";
    in.tileState = [](const DizeDoem&) {
        DockTileState state;
        state.icon = std::make_shared<const DockImage>(
            DockImage{DockImage::Kind::tile, {DockPicture::Symbol("envelope")}, Size{256, 256}});
        return state;
    };
    std::string opened;
    in.open = [&](const DizeDoem& item) { opened = item.name; };
    Inspector inspector(DockRootView(in), in.geo.size);
    const Rect tile = frameOf(inspector, "tile:/Applications/Mail.app");
    // A tile with hardly any height would put the point below almost on its edge and make the
    // press prove nothing, so the test stops here in that case.
    ASSERT_GT(tile.height(), 40);
    // The point lies a tenth of the tile's height above its unlifted top. Even if the growth were
    // split evenly between top and bottom, a scale of 1.3 would add 0.15 of the height above, so
    // the point falls within the grown rim.
    const Point rim{tile.midX(), tile.minY() - 0.1 * tile.height()};
    // The press goes through the scene by position, so it tests which view is hit there, not just
    // that the tile has an action.
    inspector.scene().pointerDown(rim);
    inspector.scene().pointerUp(rim);
    EXPECT_EQ(opened, "Mail");
}

// Screen readers read each tile as a button with its app's name, followed by its badge.
TEST(DockRootView, ScreenReadersReadTileNamesAndBadges) {
    DockRootInputs in = bottomDock({appSlot("/Applications/Mail.app", "Mail"),
                                    appSlot("/Applications/Notes.app", "Notes"), appSlot("trash", "Trash")});
    in.tileState = [](const DizeDoem& item) {
        DockTileState state;
        if (item.name == "Mail")
            state.badge = "3";
        return state;
    };
    std::string opened;
    in.open = [&](const DizeDoem& item) { opened = item.name; };
    // The host keeps its own copy of the inputs, but the copied `open` callback still refers to
    // the local `opened`, so that string must outlive the host.
    Host host([in] { return DockRootView(in); });
    host.resize(int(in.geo.size.width), int(in.geo.size.height));
    // Resizing a widget can leave events waiting in Qt's queue. They are handled now, so that the
    // accessibility tree is read from the view at its final size.
    QApplication::processEvents();
    QAccessibleInterface* dock = QAccessible::queryAccessibleInterface(&host);
    std::vector<std::pair<QAccessible::Role, QString>> read;
    // A `std::function` is needed so that the lambda can call itself by name. Parents come before
    // their children and siblings in order, which makes `read` the order in which a screen reader
    // would go through the dock.
    std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
            QAccessibleInterface* child = parent->child(i);
            read.emplace_back(child->role(), child->text(QAccessible::Name));
            walk(child);
        }
    };
    walk(dock);
    const std::vector<std::pair<QAccessible::Role, QString>> expected = {{QAccessible::Button, "Mail"},
                                                                         {QAccessible::StaticText, "3 notifications"},
                                                                         {QAccessible::Button, "Notes"},
                                                                         {QAccessible::Button, "Trash"}};
    EXPECT_EQ(read, expected);
    // Index 2 is Notes only if the badge text is a sibling of its tile: Mail is 0, the badge 1,
    // Notes 2, Trash 3. The flattened list above does not show that nesting. Pressing through the
    // accessibility action has to reach the same `open` callback as the pointer does.
    dock->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(opened, "Notes");
}

// While the launcher is open its tile keeps its place on the bar and shows the
// open marker where its artwork was.
TEST(DockRootView, TheLauncherTileKeepsItsPlaceAndShowsItselfOpen) {
    DockRootInputs in =
        bottomDock({DockSlot{"launcher", DockSlotContent::launcher(), 64, true}, appSlot("/a", "Alpha")});
    // The closed dock gives the reference frames; both tiles must have exactly the same ones once
    // the launcher is open.
    Inspector closed(DockRootView(in), in.geo.size);
    const Rect tile = frameOf(closed, "slot:launcher");
    const Rect next = frameOf(closed, "slot:/a");
    EXPECT_FALSE(closed.find(TestId{"tile:launcher.chevron"}));

    in.openTileID = "launcher";
    Inspector open(DockRootView(in), in.geo.size);
    expectRect(frameOf(open, "slot:launcher"), tile, "the launcher's tile");
    expectRect(frameOf(open, "slot:/a"), next, "the tile after it");
    ASSERT_TRUE(open.find(TestId{"tile:launcher.chevron"})) << "the open marker stands in for the artwork";
    const Rect marker = frameOf(open, "tile:launcher.chevron");
    EXPECT_NEAR(marker.midX(), tile.midX(), 0.5);
    // Finding the marker is not enough, since a view that is built but faded out would be found as
    // well.
    EXPECT_GT(open.opacity(open.get(TestId{"tile:launcher.chevron"})), 0.99);
}

// What the tiles of a small dock show; the tests change one thing at a time.
struct TileLooks {
    // One image object is shared by all tiles and all builds. Between two builds the icon is
    // therefore the same unless a test replaces it.
    DockImageRef icon =
        std::make_shared<const DockImage>(DockImage{DockImage::Kind::tile, {DockPicture::Symbol("star")}, {64, 64}});
    std::map<std::string, DockTileState> byID;

    DockTileState operator()(const DizeDoem& item) const {
        auto found = byID.find(item.id);
        // Tests write entries such as `byID[second].dimmed = true`, which creates a state without
        // an icon. The default is filled into a copy, so the stored entry keeps just what the test
        // set.
        DockTileState state = found != byID.end() ? found->second : DockTileState{};
        if (!state.icon)
            state.icon = icon;
        return state;
    }
};

// Makes a dock of numbered apps with one tile per entry of `lengths`. The callback shares
// ownership of `looks`, so what a test changes there afterwards is seen at the next build without
// touching the inputs. Nothing is kept until the test sets `tileViews`.
DockRootInputs keptTilesDock(const std::shared_ptr<TileLooks>& looks, const std::vector<double>& lengths) {
    std::vector<DockSlot> slots;
    for (std::size_t i = 0; i < lengths.size(); ++i)
        slots.push_back(
            appSlot("/Applications/App" + std::to_string(i) + ".app", "App " + std::to_string(i), lengths[i]));
    DockRootInputs in = bottomDock(std::move(slots));
    in.tileState = [looks](const DizeDoem& item) { return (*looks)(item); };
    return in;
}

// Reduces a complete build and layout to one number, so that two builds can be compared at once.
// It builds with whatever `tileViews` points to, which means that calling it with a cache also
// fills that cache.
std::uint64_t drawn(const DockRootInputs& in) { return drawnLook(ui::layout(DockRootView(in), in.geo.size)); }

TEST(DockRootView, KeptTileViewsDrawWhatFreshlyBuiltOnesDraw) {
    const std::string second = "/Applications/App1.app";
    struct Case {
        const char* what;
        std::function<void(DockRootInputs&, TileLooks&)> change;
    };
    // A change reaches the view by one of two ways: through the inputs, or through `looks`, which
    // the `tileState` callback reads. A kept view must be dropped or adjusted for both.
    const Case cases[] = {
        {"another icon",
         [&](DockRootInputs&, TileLooks& looks) {
             looks.byID[second].icon = std::make_shared<const DockImage>(
                 DockImage{DockImage::Kind::tile, {DockPicture::Symbol("folder")}, {64, 64}});
         }},
        {"dimmed", [&](DockRootInputs&, TileLooks& looks) { looks.byID[second].dimmed = true; }},
        {"a badge", [&](DockRootInputs&, TileLooks& looks) { looks.byID[second].badge = "3"; }},
        {"its popup open", [&](DockRootInputs& in, TileLooks&) { in.openTileID = second; }},
        {"files over it", [&](DockRootInputs& in, TileLooks&) { in.fileDropTargetID = second; }},
        {"dragged away", [&](DockRootInputs& in, TileLooks&) { in.draggingID = second; }},
        {"hovered",
         [&](DockRootInputs& in, TileLooks&) {
             in.isHovering = true;
             in.hoveredID = second;
         }},
        {"magnified", [&](DockRootInputs& in, TileLooks&) { in.layout.frames[1].length = 96; }},
        {"moved along the bar", [&](DockRootInputs& in, TileLooks&) { in.layout.frames[1].start += 12; }},
        {"running", [&](DockRootInputs&, TileLooks& looks) { looks.byID[second].showsDot = true; }},
        {"running without a window",
         [&](DockRootInputs&, TileLooks& looks) {
             looks.byID[second].showsDot = true;
             looks.byID[second].backgroundOnly = true;
         }},
    };
    for (const auto& c : cases) {
        // A new cache per case, so that no view kept in an earlier case can stand in for one that
        // should have been built.
        DockTileViewCache kept;
        auto looks = std::make_shared<TileLooks>();
        DockRootInputs in = keptTilesDock(looks, {64, 64, 64});
        in.tileViews = &kept;
        // This build fills the cache with the unchanged tiles. Without it the next one would have
        // nothing to reuse, and the comparison would be between two fresh builds.
        const std::uint64_t before = drawn(in);
        c.change(in, *looks);
        const std::uint64_t withKept = drawn(in);
        // Without a cache all tiles are built anew from the same inputs, which gives the reference
        // to compare with.
        in.tileViews = nullptr;
        EXPECT_EQ(withKept, drawn(in)) << c.what;
        // If the change were invisible, a stale kept view would pass the comparison above as well.
        // This makes sure there was something to get wrong.
        EXPECT_NE(withKept, before) << c.what << ": the change shows";
    }
}

// The highlight moving along the bar builds the lift of the tiles it leaves and reaches again,
// over the faces they had; each step draws what a fresh build draws, and a highlighted tile
// whose icon changes shows the new icon.
TEST(DockRootView, AHighlightMovingOnKeepsTheTilesFacesAndDrawsWhatAFreshBuildDraws) {
    DockTileViewCache kept;
    auto looks = std::make_shared<TileLooks>();
    DockRootInputs in = keptTilesDock(looks, {64, 64, 64});
    in.tileViews = &kept;
    const std::string second = "/Applications/App1.app", third = "/Applications/App2.app";
    // Compares faces by the address of their node: the same address means that the face was taken
    // over and not built again. `at` throws if the tile has no entry, so a build through the cache
    // must come first.
    auto faceOf = [&](const std::string& id) { return &kept.entries.at(id).face.node(); };
    auto drawsAsFresh = [&](const char* what) {
        const std::uint64_t withKept = drawn(in);
        in.tileViews = nullptr;
        EXPECT_EQ(withKept, drawn(in)) << what;
        // The cache is put back for the next step. Otherwise the steps that follow would compare
        // fresh builds with each other and leave `kept` as it was.
        in.tileViews = &kept;
        return withKept;
    };
    const std::uint64_t atRest = drawsAsFresh("at rest");
    // Taken after the first build, which is what creates the entry.
    const ui::Node* face = faceOf(second);
    in.isHovering = true;
    in.hoveredID = second;
    const std::uint64_t lifted = drawsAsFresh("the second lifted");
    EXPECT_NE(lifted, atRest);
    EXPECT_EQ(faceOf(second), face) << "only its lift is built";
    in.hoveredID = third;
    EXPECT_NE(drawsAsFresh("the highlight left the second for the third"), lifted);
    EXPECT_EQ(faceOf(second), face);
    in.hoveredID = second;
    // Returning to the second tile must give the very look it had when first lifted, so nothing of
    // the detour over the third may remain.
    EXPECT_EQ(drawsAsFresh("back on the second"), lifted);
    looks->byID[second].icon =
        std::make_shared<const DockImage>(DockImage{DockImage::Kind::tile, {DockPicture::Symbol("folder")}, {64, 64}});
    EXPECT_NE(drawsAsFresh("its icon changed while lifted"), lifted);
    EXPECT_NE(faceOf(second), face) << "a new icon is a new face";
    in.isHovering = false;
    in.hoveredID.reset();
    // The highlight is gone, yet the look differs from the first one at rest, because the folder
    // icon has replaced the star in the meantime.
    EXPECT_NE(drawsAsFresh("the highlight left the bar"), atRest) << "the new icon stays";
}

// The node of the cell with a slot's id in a built dock view.
const ui::Node* cellNode(const ui::View& view, const std::string& id) {
    // Searches depth first and returns the first match, or null if there is none. The pointer
    // leads into the view's own tree, so the view has to stay alive as long as the pointer is
    // used; comparing two such pointers tells whether a cell was reused.
    const ui::Node& node = view.node();
    if (node.testIdentity == "cell:" + id)
        return &node;
    for (const ui::View& child : node.children)
        if (const ui::Node* found = cellNode(child, id))
            return found;
    return nullptr;
}

// A cell the layout only moves or magnifies is the very view it was (what the animator and the
// renderer pass over as unchanged): its placers put it where the new layout says.
TEST(DockRootView, ACellTheLayoutOnlyMovesOrMagnifiesIsTheSameViewAgain) {
    DockTileViewCache kept;
    auto looks = std::make_shared<TileLooks>();
    DockRootInputs in = keptTilesDock(looks, {64, 64, 64});
    in.tileViews = &kept;
    const std::string first = "/Applications/App0.app", second = "/Applications/App1.app",
                      third = "/Applications/App2.app";
    const ui::View before = DockRootView(in);
    // Length, scale and the following tile's start are changed together, as a magnifier would do
    // it: 64 grows to 80, the scale is 80 / 64 = 1.25, and the third tile moves on by the 16
    // points gained.
    in.layout.frames[1].length = 80;
    in.layout.frames[1].scale = 80.0 / 64;
    in.layout.frames[2].start += 16;
    const ui::View after = DockRootView(in);
    // Two nulls would compare equal in the loop below, so the search has to be shown to work
    // first.
    ASSERT_NE(cellNode(before, first), nullptr);
    for (const std::string& id : {first, second, third})
        EXPECT_EQ(cellNode(after, id), cellNode(before, id)) << id;
    // `built` counts the tiles made in the latest build, not the sum of all builds.
    EXPECT_EQ(kept.built, 0);
    Inspector inspector(after, in.geo.size);
    const DockLengths d = DockLengths::of(in.metrics);
    // Reusing the cells must not leave them where they were: the frames are checked against the
    // changed layout.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& f = in.layout.frames[i];
        expectRect(frameOf(inspector, "slot:" + in.slots[i].id),
                   snappedToHalfPoints({f.start, 200 - d.inset - f.length, f.length, f.length}), in.slots[i].id);
    }
    // A change in the tile's state, unlike one in its place, must lead to a new cell.
    looks->byID[first].showsDot = true;
    EXPECT_NE(cellNode(DockRootView(in), first), cellNode(after, first)) << "its dot shows";
}

// Which changes of the bar's layout the built view follows by itself, and which build it again.
TEST(DockRootView, OnlyALengthThatAViewIsBuiltForBuildsItAgain) {
    WidgetConfiguration widget;
    widget.kind = DockWidgetKind::aiUsage;
    DockSlot still = appSlot("/Applications/Still.app", "Still", 64);
    // A tile that does not magnify is built for its exact length, so a change of that length
    // cannot be met by scaling what is there.
    still.magnifies = false;
    const std::vector<DockSlot> slots{appSlot("/Applications/Mail.app", "Mail", 64), still,
                                      DockSlot{"w", DockSlotContent::widget(widget), 128, true}};
    const DockLayout built = bottomDock(slots).layout;
    struct Case {
        const char* what;
        std::function<void(DockLayout&)> change;
        bool onlyPlaces;
    };
    // `onlyPlaces` says whether the built view can follow by itself. Tiles and cards that magnify
    // are scaled, and a shift moves the placers. A new length for the fixed tile, or another
    // number of frames, needs a new build.
    const Case cases[] = {
        {"nothing", [](DockLayout&) {}, true},
        {"a magnified tile", [](DockLayout& l) { l.frames[0].length = 90, l.frames[0].scale = 90.0 / 64; }, true},
        {"everything moved along",
         [](DockLayout& l) {
             for (auto& f : l.frames)
                 f.start += 12;
             l.barEnd += 12;
         },
         true},
        {"a tile that does not magnify, longer", [](DockLayout& l) { l.frames[1].length = 70; }, false},
        {"a widget's card, magnified", [](DockLayout& l) { l.frames[2].length = 140, l.frames[2].scale = 1.1; }, true},
        {"a slot more", [](DockLayout& l) { l.frames.push_back(l.frames.back()); }, false},
    };
    for (const Case& c : cases) {
        // The change is made to a copy, so each case is compared with the same built layout.
        DockLayout now = built;
        c.change(now);
        EXPECT_EQ(dockMovesOnlyPlaces(slots, built, now), c.onlyPlaces) << c.what;
    }
}

TEST(DockRootView, ARebuildBuildsOnlyTheTilesThatChanged) {
    DockTileViewCache kept;
    auto looks = std::make_shared<TileLooks>();
    DockRootInputs in = keptTilesDock(looks, {64, 64, 64, 64, 64});
    in.tileViews = &kept;
    // Run for its effect on `kept`; the view itself is not needed.
    DockRootView(in);
    EXPECT_EQ(kept.built, 5);
    DockRootView(in);
    EXPECT_EQ(kept.built, 0) << "nothing changed";

    // The pointer magnifies the second and third tiles, the others only move: a magnified
    // tile is its resting view drawn larger, so none is built.
    in.layout.frames[1].length = 80;
    in.layout.frames[2].length = 72;
    // The starts follow the two lengths: the second tile gained 16 points and the third 8. The
    // third tile therefore moves by 16, and the fourth and fifth by 24.
    for (std::size_t i = 2; i < in.layout.frames.size(); ++i)
        in.layout.frames[i].start += 16 + (i > 2 ? 8 : 0);
    DockRootView(in);
    EXPECT_EQ(kept.built, 0);

    // A tile in motion is drawn from the clock: it is built every time.
    looks->byID["/Applications/App4.app"].launch = LaunchPhase{};
    DockRootView(in);
    EXPECT_EQ(kept.built, 1) << "a launching tile is not kept";
    // Nothing changed since the last build, but the launching tile is built again. The count stays
    // at 1 because it starts afresh with each build.
    DockRootView(in);
    EXPECT_EQ(kept.built, 1);

    // A tile that left the bar leaves nothing behind.
    in.slots.erase(in.slots.begin());
    in.layout = DockLayoutEngine::layout(in.slots, in.metrics, in.geo.size.width, std::nullopt, 0, std::nullopt);
    DockRootView(in);
    // The build removes entries whose slot is gone; otherwise the cache would grow with each app
    // that leaves the dock.
    EXPECT_EQ(kept.entries.count("/Applications/App0.app"), 0u);
}

// The launcher, a separator and the Trash are kept too: each change to what they are
// built from draws what a fresh build draws.
TEST(DockRootView, KeptLauncherSeparatorAndTrashDrawWhatFreshlyBuiltOnesDraw) {
    DizeDoem trash;
    trash.id = "trash";
    trash.kind = DizeDoem::Kind::trash;
    trash.name = "Trash";
    // The order matters to the cases below, which address frames by index: 2 is the separator and
    // 3 the Trash.
    const std::vector<DockSlot> slots{DockSlot{"launcher", DockSlotContent::launcher(), 64, true},
                                      appSlot("/Applications/Mail.app", "Mail"), separatorSlot("separator"),
                                      DockSlot{"trash", DockSlotContent::trash(trash), 64, true}};
    struct Case {
        const char* what;
        std::function<void(DockRootInputs&)> change;
    };
    const Case cases[] = {
        {"the launcher open", [](DockRootInputs& in) { in.openTileID = "launcher"; }},
        {"the launcher lifted",
         [](DockRootInputs& in) {
             in.isHovering = true;
             in.hoveredID = "launcher";
         }},
        {"the separator moved", [](DockRootInputs& in) { in.layout.frames[2].start += 10; }},
        {"a thicker separator", [](DockRootInputs& in) { in.separatorThickness = 4; }},
        {"the Trash magnified",
         [](DockRootInputs& in) {
             in.layout.frames[3].length = 96;
             in.layout.frames[3].scale = 1.5;
         }},
        {"the Trash dragged away", [](DockRootInputs& in) { in.draggingID = "trash"; }},
    };
    for (const Case& c : cases) {
        DockTileViewCache kept;
        DockRootInputs in = bottomDock(slots);
        in.metrics.highlightScale = 1.3; // no magnification: the hovered tile is lifted
        in.tileViews = &kept;
        const std::uint64_t before = drawn(in);
        c.change(in);
        const std::uint64_t withKept = drawn(in);
        in.tileViews = nullptr;
        EXPECT_EQ(withKept, drawn(in)) << c.what;
        EXPECT_NE(withKept, before) << c.what << ": the change shows";
    }
    // Nothing changed: nothing is built.
    DockTileViewCache kept;
    // Built from unchanged slots twice: the first build fills the cache and the second must take
    // all of it over, down to the same cell nodes.
    DockRootInputs in = bottomDock(slots);
    in.tileViews = &kept;
    const ui::View first = DockRootView(in);
    const ui::View second = DockRootView(in);
    EXPECT_EQ(kept.built, 0);
    for (const char* id : {"launcher", "separator", "trash"})
        EXPECT_EQ(cellNode(second, id), cellNode(first, id)) << id;
}

// A widget's cell is kept while its card draws the same at the same size: the kept cell still
// pages and follows a move and the magnifier, and a new card or a new size builds the cell again.
TEST(DockRootView, AKeptWidgetCellLastsUntilItsCardOrSizeChanges) {
    WidgetConfiguration widget;
    widget.kind = DockWidgetKind::aiUsage;
    const std::vector<DockSlot> slots{appSlot("/Applications/Mail.app", "Mail"),
                                      DockSlot{"w", DockSlotContent::widget(widget), 128, true}};
    DockTileViewCache kept;
    DockRootInputs in = bottomDock(slots);
    in.tileViews = &kept;
    // The card is held behind a pointer, so that the test can exchange it later while the callback
    // stays the same. Until then each build is handed a copy of the same view.
    auto card = std::make_shared<ui::View>(ui::Rectangle().fill(Color::blue));
    in.widgetCard = [card](const WidgetConfiguration&, Size, std::optional<Size>, double, double) { return *card; };
    int steps = 0;
    in.widgetPager = [&](DockWidgetKind, const std::string&) -> std::optional<DockWidgetPager> {
        return DockWidgetPager{[&](int) { ++steps; }, [] {}};
    };
    // Built as a scene builds it, where the paging catcher lives in the view state.
    const auto states = std::make_shared<ui::StateStore>([] {});
    auto build = [&] {
        // The store is in effect for the life of this object, so it must be created before the
        // view is built and in the same scope.
        ui::StateStore::Building building(states.get());
        return DockRootView(in);
    };
    const ui::View first = build();
    const ui::View again = build();
    ASSERT_NE(cellNode(first, "w"), nullptr);
    EXPECT_EQ(cellNode(again, "w"), cellNode(first, "w"));
    // The inspector takes the second build, whose cell came from the cache, so the wheel tests the
    // reused cell and not the one first built.
    Inspector inspector(again, in.geo.size);
    inspector.wheel(inspector.get(TestId{"widget:" + widget.id.uuidString()}), 0, 40);
    EXPECT_EQ(steps, 1) << "the kept cell pages";

    in.layout.frames[1].start += 20;
    const ui::View moved = build();
    EXPECT_EQ(cellNode(moved, "w"), cellNode(again, "w")) << "its placer follows the move";
    // Length and scale grow by the same factor, from 128 to 160, while the slot's base length
    // stays. That is magnification, and the cell is kept.
    in.layout.frames[1].length *= 1.25;
    in.layout.frames[1].scale = 1.25;
    const ui::View magnified = build();
    EXPECT_EQ(cellNode(magnified, "w"), cellNode(moved, "w")) << "laid out at the largest magnified size";
    // Here the base length grows too, from 128 to 136: the widget itself has become larger, and
    // the card has to be laid out again.
    in.slots[1].baseLength += 8;
    in.layout.frames[1].length += 8;
    const ui::View grown = build();
    EXPECT_NE(cellNode(grown, "w"), cellNode(moved, "w")) << "built for its size";
    *card = ui::Rectangle().fill(Color::red);
    // Size and place are as in the last build, so the red card that replaced the blue one is the
    // reason for a new cell.
    const ui::View redrawn = build();
    EXPECT_NE(cellNode(redrawn, "w"), cellNode(grown, "w"));
    const std::uint64_t withKept = drawn(in);
    in.tileViews = nullptr;
    EXPECT_EQ(withKept, drawn(in));
}

// A magnifying dock lays a widget's card out at the largest size the magnifier gives it and
// draws it scaled down to its slot: at rest it takes the slot it takes without magnification.
TEST(DockRootView, AWidgetsCardIsLaidOutAtItsLargestMagnifiedSize) {
    WidgetConfiguration widget;
    widget.kind = DockWidgetKind::aiUsage;
    const std::vector<DockSlot> slots{appSlot("/Applications/Mail.app", "Mail"),
                                      DockSlot{"w", DockSlotContent::widget(widget), 128, true}};
    struct Shown {
        Size laidOut;
        Rect slot;
    };
    auto shown = [&](double maxScale) {
        DockRootInputs in = bottomDock(slots);
        in.metrics.maxScale = maxScale;
        // Filled when the view asks for the card during the build, with the size the card is to be
        // laid out at. That is separate from the slot's frame, which tells how large it appears.
        Size asked;
        in.widgetCard = [&asked](const WidgetConfiguration&, Size size, std::optional<Size>, double, double) {
            asked = size;
            return ui::Rectangle().fill(Color::blue);
        };
        Inspector inspector(DockRootView(in), in.geo.size);
        return Shown{asked, frameOf(inspector, "slot:w")};
    };
    const Shown plain = shown(1), magnifying = shown(2);
    // Two widths of zero would satisfy the doubling below, so this shows first that a card was
    // asked for at a real size.
    EXPECT_GT(plain.laidOut.width, 0);
    EXPECT_DOUBLE_EQ(magnifying.laidOut.width, 2 * plain.laidOut.width);
    EXPECT_DOUBLE_EQ(magnifying.laidOut.height, 2 * plain.laidOut.height);
    expectRect(magnifying.slot, plain.slot, "the slot at rest");
}

// The hover label's capsule is kept while it shows the same title: it follows its tile
// as the tile moves, and shows the next title when the pointer moves on.
TEST(DockRootView, AKeptHoverLabelFollowsItsTileAndItsTitle) {
    DockTileViewCache kept;
    auto looks = std::make_shared<TileLooks>();
    DockRootInputs in = keptTilesDock(looks, {64, 64, 64});
    in.tileViews = &kept;
    in.metrics.maxScale = 2;
    in.isHovering = true;
    in.hoveredID = "/Applications/App1.app";
    // Where the label showing `title` is.
    auto labelFrame = [&](const std::string& title) {
        Inspector inspector(DockRootView(in), in.geo.size);
        EXPECT_TRUE(inspector.find(title)) << title;
        return frameOf(inspector, "dock.label");
    };
    const Rect first = labelFrame("App 1");
    // Swept and magnified by fractions of a point, it keeps its size and its fraction of a pixel,
    // so that one picture of it serves all the way.
    const DockSlotFrame rest = in.layout.frames[1];
    const auto fraction = [](double v) { return v - std::floor(v); };
    // The positions and lengths are deliberately uneven: 64 × 1.27 = 81.28, which with the shift
    // of 0.3 moves the tile's centre by 8.94 points. The label may move only by whole points from
    // where it first was, hence the comparison of the fractions.
    for (const auto& [start, scale] : {std::pair{0.3, 1.27}, {0.75, 1.5}, {1.6, 1.83}, {2.25, 2.0}}) {
        in.layout.frames[1].start = rest.start + start;
        in.layout.frames[1].length = rest.length * scale;
        in.layout.frames[1].scale = scale;
        const Rect moved = labelFrame("App 1");
        EXPECT_EQ(moved.size, first.size) << start;
        EXPECT_DOUBLE_EQ(fraction(moved.minX()), fraction(first.minX())) << start;
        EXPECT_DOUBLE_EQ(fraction(moved.minY()), fraction(first.minY())) << start;
    }
    // Back to the resting frame first, so that the 30 points are the whole difference from where
    // the label was at the start.
    in.layout.frames[1] = rest;
    in.layout.frames[1].start += 30;
    EXPECT_NEAR(labelFrame("App 1").midX(), first.midX() + 30, 0.5) << "the label follows its tile";
    const std::uint64_t withKept = drawn(in);
    in.tileViews = nullptr;
    EXPECT_EQ(withKept, drawn(in));
    in.tileViews = &kept;
    in.hoveredID = "/Applications/App2.app";
    const Rect second = labelFrame("App 2");
    // The label alone, as the panel puts it in when only the hovered tile changed: the same
    // label in the same place, with the tiles kept or without.
    for (DockTileViewCache* tiles : {&kept, static_cast<DockTileViewCache*>(nullptr)}) {
        in.tileViews = tiles;
        // The frame has the size of the dock view and aligns to the top left, so the label's
        // coordinates can be compared directly with those in the full dock.
        Inspector alone(ui::ZStack(ui::Alignment::topLeading, {DockHoverLabelView(in)})
                            .frame(in.geo.size.width, in.geo.size.height, ui::Alignment::topLeading),
                        in.geo.size);
        EXPECT_TRUE(alone.find("App 2"));
        expectRect(frameOf(alone, "dock.label"), second, tiles ? "with the kept tiles" : "without");
    }
}

// A magnified tile is its resting view drawn larger: it takes presses wherever
// it shows, out to the edges of its magnified slot.
TEST(DockRootView, AMagnifiedTileTakesPressesOutToTheEdgesOfItsSlot) {
    auto looks = std::make_shared<TileLooks>();
    DockRootInputs in = keptTilesDock(looks, {64, 64});
    // Set by hand as the magnifier would leave it: twice the length at scale 2, with the next tile
    // moved on by the 64 points gained so that the two do not overlap.
    in.layout.frames[0].length = 128;
    in.layout.frames[0].scale = 2;
    in.layout.frames[1].start += 64;
    std::string opened;
    in.open = [&](const DizeDoem& item) { opened = item.name; };
    Inspector inspector(DockRootView(in), in.geo.size);
    const Rect slot = frameOf(inspector, "slot:/Applications/App0.app");
    ASSERT_DOUBLE_EQ(slot.width(), 128);
    // Inside the slot, beyond the 64 points the tile is built at.
    const Point nearEdge{slot.minX() + 4, slot.midY()};
    inspector.scene().pointerDown(nearEdge);
    inspector.scene().pointerUp(nearEdge);
    EXPECT_EQ(opened, "App 0");
}

} // namespace dockrootviewtests
