/*
 * Runs whole drags through a laid-out dock and checks what they leave in the model, the ghosts and
 * the picture. The fixture closes a loop: the model feeds the slot list, inputs() turns that into
 * a root view, the scene builds it, and drops on it change the model for the next build. An
 * Inspector finds tiles by test ID, gives their frames and moves the pointer along them.
 */
#include "Dock/Layout/DockLayoutEngine.h"
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Views/DockBarFeed.h"
#include "Dock/Views/DockDrops.h"
#include "Dock/Views/DockRootView.h"
#include "Foundation/FileSystem.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"

#include <QImage>

#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>

namespace harbex::testing {

// The dock of a model with real app bundles, in a scene that builds it afresh
// from the model at every update, with drags and drops turned on.
class DockRootDropTests : public DockModelWorld {
protected:
    DockInteractionState state;
    std::unique_ptr<DockBarFeed> feed;
    std::unique_ptr<ui::Scene> scene;
    // Keyed by item ID and read whenever tiles are built, so a change shows at the next build and
    // not before.
    std::map<std::string, std::string> badges;
    WidgetTileFades fades;
    int ghostsEnded = 0;
    static constexpr double width = 1300;
    std::vector<DockImageRef> ghosts;

    // Order matters: the feed needs the started model, and the scene's body calls inputs(), which
    // uses the feed. The closing update lets a test look for tiles at once.
    void start() {
        DockModelWorld::start();
        DockMetrics metrics;
        metrics.iconSize = 64;
        state.metrics = metrics;
        feed = std::make_unique<DockBarFeed>(*model, state, DockSlotSettings::current());
        scene = std::make_unique<ui::Scene>([this] { return DockRootView(inputs()); }, Size{width, 120});
        scene->update();
    }
    // Undoes start() from the end: the scene's body reads the feed, and the feed was built on the
    // model, so each goes before what it uses.
    void TearDown() override {
        scene.reset();
        feed.reset();
        DockModelWorld::TearDown();
    }

    // Gathers one build's inputs. place() comes first because it makes the slot list that is
    // copied out next. The layout gets no cursor and a magnification of 0, so tiles stand at their
    // resting places and don't shift under a test's pointer.
    DockRootInputs inputs() {
        feed->place();
        DockRootInputs in;
        in.slots.assign(feed->bar().slots().begin(), feed->bar().slots().end());
        in.metrics = state.metrics.get();
        in.geo = {DockPlacement::bottom, {width, 120}};
        in.layout = DockLayoutEngine::layout(in.slots, in.metrics, width, std::nullopt, 0, std::nullopt);
        in.draggingID = model->draggingID.get();
        in.trashDrops = model->trashDrops.get();
        in.widgetFades = &fades;
        in.tileState = [this](const DizeDoem& item) {
            DockTileState look;
            look.icon = model->icon(item);
            if (auto found = badges.find(item.id); found != badges.end())
                look.badge = found->second;
            return look;
        };
        DockDropEnvironment env;
        env.model = model.get();
        env.workspace = workspace.get();
        env.endGhost = [this] { ++ghostsEnded; };
        env.beginGhost = [this](const DockImageRef& image, Size) { ghosts.push_back(image); };
        in.drops = env;
        return in;
    }
    void rebuild() {
        scene->invalidate();
        scene->update();
    }
    // Apps in dock order. Finder and entries that are not .app bundles are left out, so a test can
    // compare with just the apps it made.
    std::vector<std::string> apps() {
        std::vector<std::string> list;
        for (const auto& entry : entries())
            if (entry.ends_with(".app") && !entry.ends_with("/Finder.app"))
                list.push_back(entry);
        return list;
    }
};

TEST_F(DockRootDropTests, DraggingATileAcrossItsNeighbourReordersThemThroughTheScene) {
    const std::string a = makeApp("A"), b = makeApp("B");
    setEntries({a, b});
    start();
    ui::Inspector inspector(*scene);
    // Measured before the drag, since a reorder moves the tile. A stands before B, so the trade
    // needs the last fifth: 0.3 and 0.5 fall short of it, 0.9 does not.
    const Rect target = inspector.frame(inspector.get(ui::TestId{"drop:" + b}));
    // Along B into its middle, then past 80 %, and released there.
    inspector.dragAlong(inspector.get(ui::TestId{"tile:" + a}),
                        {{target.minX() + 0.3 * target.width(), target.midY()},
                         {target.minX() + 0.5 * target.width(), target.midY()},
                         {target.minX() + 0.9 * target.width(), target.midY()}});
    EXPECT_EQ(apps(), (std::vector<std::string>{b, a}));
    EXPECT_FALSE(model->draggingID.get()) << "the drop ended the drag";
    EXPECT_EQ(ghostsEnded, 1);
}

TEST_F(DockRootDropTests, AWidgetCardSwapsPlacesOnEntryWithItsPictureAsGhost) {
    start();
    auto widgetSlots = [this] {
        // Places again on every call, so the second reading sees the order after the drag and not
        // the list from before it.
        feed->place();
        std::vector<std::string> ids;
        for (const auto& slot : feed->bar().slots())
            if (slot.content.kind() == DockSlotContent::Kind::widget)
                ids.push_back(slot.id);
        return ids;
    };
    const auto widgets = widgetSlots();
    ASSERT_GE(widgets.size(), 2u);
    ui::Inspector inspector(*scene);
    const Rect second = inspector.frame(inspector.get(ui::TestId{"drop:" + widgets[1]}));
    // Ten points past the near edge are enough: a card trades places as soon as it is entered,
    // without the 80 % that an app tile asks for.
    inspector.dragAlong(inspector.get(ui::TestId{"slot:" + widgets[0]}), {{second.minX() + 10, second.midY()}});
    ASSERT_EQ(ghosts.size(), 1u);
    ASSERT_TRUE(ghosts[0]);
    EXPECT_EQ(ghosts[0]->kind, DockImage::Kind::picture) << "the card drawn into a picture";
    const auto after = widgetSlots();
    ASSERT_GE(after.size(), 2u);
    EXPECT_EQ(after[0], widgets[1]);
    EXPECT_EQ(after[1], widgets[0]);
    EXPECT_FALSE(model->draggingID.get());
}

// While the dock magnifies, a card is laid out at its largest size and shown smaller: its ghost
// is the whole card at the size it is dragged at.
TEST_F(DockRootDropTests, AMagnifyingDocksWidgetGhostIsTheWholeCardAtItsSize) {
    start();
    DockMetrics metrics = state.metrics.get();
    metrics.maxScale = 2;
    state.metrics = metrics;
    rebuild();
    std::string widget;
    for (const auto& slot : feed->bar().slots())
        if (widget.empty() && slot.content.kind() == DockSlotContent::Kind::widget)
            widget = slot.id;
    ASSERT_FALSE(widget.empty());
    ui::Inspector inspector(*scene);
    const Rect slot = inspector.frame(inspector.get(ui::TestId{"slot:" + widget}));
    inspector.dragAlong(inspector.get(ui::TestId{"slot:" + widget}), {{slot.midX() + 30, slot.midY()}});
    ASSERT_EQ(ghosts.size(), 1u);
    ASSERT_TRUE(ghosts[0] && !ghosts[0]->pictures.empty() && ghosts[0]->pictures.front().encoded);
    EXPECT_DOUBLE_EQ(ghosts[0]->size.width, slot.width());
    EXPECT_DOUBLE_EQ(ghosts[0]->size.height, slot.height());
    const auto& bytes = ghosts[0]->pictures.front().encoded->bytes;
    const QImage picture = QImage::fromData(bytes.data(), int(bytes.size()));
    // Two pixels per point: a card of 150 × 64 points needs a picture of 300 × 128 pixels. One cut
    // to a part of the card, or made at its largest size, would miss this.
    ASSERT_EQ(picture.size(), QSize(int(std::lround(2 * slot.width())), int(std::lround(2 * slot.height()))));
    // Whole: the margin around the card is clear and its middle is drawn.
    EXPECT_GT(qAlpha(picture.pixel(picture.width() / 2, picture.height() / 2)), 200);
    EXPECT_LT(qAlpha(picture.pixel(1, picture.height() / 2)), 40);
}

TEST_F(DockRootDropTests, ALockedLayoutStartsNoDrag) {
    const std::string a = makeApp("A"), b = makeApp("B");
    setEntries({a, b});
    lock(true);
    start();
    ui::Inspector inspector(*scene);
    // The root view is told of the lock by its inputs.
    scene->setBody([this] {
        DockRootInputs in = inputs();
        in.layoutLocked = true;
        return DockRootView(in);
    });
    scene->update();
    // Nine tenths along B is where an unlocked drag trades places, so this spot puts the lock to
    // the test.
    const Rect target = inspector.frame(inspector.get(ui::TestId{"drop:" + b}));
    inspector.dragAlong(inspector.get(ui::TestId{"tile:" + a}),
                        {{target.minX() + 0.9 * target.width(), target.midY()}});
    EXPECT_FALSE(model->draggingID.get());
    EXPECT_EQ(apps(), (std::vector<std::string>{a, b}));
}

TEST_F(DockRootDropTests, FilesFromAnotherProgramOnTheBarPinTheirAppsInOrder) {
    const std::string x = makeApp("X"), y = makeApp("Y"), a = makeApp("A");
    setEntries({a});
    start();
    ui::Inspector inspector(*scene);
    const Rect bar = inspector.frame(inspector.get(ui::TestId{"dock.bar"}));
    // Between the last tile and the bar's end: only the bar takes it.
    const Point spot{bar.maxX() - 4, bar.midY()};
    // Y is named first, against the order the bundles were made in, so the result shows that the
    // drag's own order is kept. This step only hovers; the drop follows separately.
    const auto proposals = inspector.dragFromOutside({DockDragTypes::fileURL, {y, x}}, {spot});
    ASSERT_EQ(proposals.size(), 1u);
    EXPECT_EQ(proposals[0], ui::DropOperation::copy);
    EXPECT_TRUE(scene->drop(spot, {DockDragTypes::fileURL, {y, x}}));
    settle();
    std::vector<std::string> dropped;
    for (const auto& app : apps())
        if (app != a)
            dropped.push_back(app);
    EXPECT_EQ(dropped, (std::vector<std::string>{y, x}));
}

TEST_F(DockRootDropTests, BadgesSitOnAppTilesOnly) {
    const std::string mail = makeApp("Mail");
    setEntries({mail});
    badges[mail] = "12";
    // A count is set for the Trash as well, so a missing badge there is the view's choice and not
    // a lack of data.
    badges["trash"] = "3";
    start();
    ui::Inspector inspector(*scene);
    const Rect tile = inspector.frame(inspector.get(ui::TestId{"slot:" + mail}));
    const Rect badge = inspector.frame(inspector.get(ui::TestId{"tile:" + mail + ".badge"}));
    // For a 64-point tile this is max(12, 19.2) = 19.2, so the badge sticks out 3.84 to the right
    // and 2.88 above. The 12 takes over for tiles narrower than 40 points.
    const double s = std::max(12.0, 0.3 * tile.width());
    EXPECT_EQ(inspector.frame(inspector.get(ui::TestId{"tile:" + mail})), tile) << "the button is the tile, no larger";
    EXPECT_DOUBLE_EQ(badge.height(), s);
    EXPECT_GE(badge.width(), s);
    EXPECT_NEAR(badge.maxX(), tile.maxX() + 0.2 * s, 1) << "overhangs the top-right corner";
    EXPECT_NEAR(badge.minY(), tile.minY() - 0.15 * s, 1);
    EXPECT_FALSE(inspector.find(ui::TestId{"tile:trash.badge"})) << "the Trash never gets one";

    std::filesystem::create_directories(HARBEX_PNG_DIR);
    badges[mail] = "1,204";
    EXPECT_TRUE(ui::writePng(DockRootView(inputs()), {width, 120}, 2, std::string(HARBEX_PNG_DIR) + "/DockBadges.png"));
}

} // namespace harbex::testing

namespace harbex::testing {

TEST_F(DockRootDropTests, ADraggedTileKeepsItsPlaceUnseenAndAFileTargetDarkens) {
    const std::string a = makeApp("A"), b = makeApp("B"), c = makeApp("C");
    write(home + "/notes.txt", "n");
    setEntries({a, b, c});
    start();
    DockDropEnvironment env;
    env.model = model.get();
    beginDockDrag(env, b, nullptr, {});
    rebuild();
    ui::Inspector inspector(*scene);
    const Rect hidden = inspector.frame(inspector.get(ui::TestId{"slot:" + b}));
    EXPECT_EQ(hidden.size.width, 64) << "keeps its place";
    // Scale 1 makes one point one pixel, so frames from the inspector serve as pixel coordinates.
    const QImage picture = ui::renderToImage(DockRootView(inputs()), {width, 120}, 1);
    // Pixels of a tile that differ from the bar between two tiles at the same height.
    auto drawn = [&](const Rect& tile) {
        int count = 0;
        // A column in the gap, 2 points left of the hidden tile. Each pixel is held against this
        // column on its own row, so shading that changes with height does not count as drawing.
        const int between = int(hidden.minX() - 2);
        for (int y = int(tile.minY()) + 2; y < int(tile.maxY()) - 2; ++y)
            for (int x = int(tile.minX()) + 2; x < int(tile.maxX()) - 2; ++x)
                count += picture.pixelColor(x, y).rgba() != picture.pixelColor(between, y).rgba();
        return count;
    };
    EXPECT_EQ(drawn(hidden), 0) << "nothing but the bar where the dragged tile stands";
    EXPECT_GT(drawn(inspector.frame(inspector.get(ui::TestId{"slot:" + a}))), 100) << "the others draw";
    DockDrops::showDraggedItem(*model, nullptr);

    // A text file over an app that opens text: the tile darkens once the model says yes.
    const Rect target = inspector.frame(inspector.get(ui::TestId{"drop:" + c}));
    inspector.dragFromOutside({DockDragTypes::fileURL, {home + "/notes.txt"}}, {target.center()});
    // The answer about the file comes from background work: the first settle lets the request out,
    // the wait lets it finish, and the second settle lets its result arrive before the target is
    // read.
    settle();
    model->waitForBackgroundWorkForTesting();
    settle();
    EXPECT_EQ(model->fileDropTargetID.get(), c);
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    DockRootInputs in = inputs();
    // inputs() does not carry the file target, so it is copied by hand. The dragged ID is changed
    // in these inputs only, and the model stays as it was.
    in.fileDropTargetID = model->fileDropTargetID.get();
    in.draggingID = a; // and A dragged away meanwhile, to see both
    EXPECT_TRUE(ui::writePng(DockRootView(in), {width, 120}, 2, std::string(HARBEX_PNG_DIR) + "/DockDrags.png"));
}

} // namespace harbex::testing
