#include "AssembledApp.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/Workspace.h"
#include "UI/Qt/DrawnGeometry.h"

#include <algorithm>
#include <cmath>

namespace windowdragsandfadestests {

using namespace harbex;
using namespace harbex::testing;

RunningApplicationRef notesApp() {
    for (const auto& app : Workspace::shared().runningApplications())
        if (app->localizedName() == "Notes")
            return app;
    return nullptr;
}

std::vector<std::uint32_t> storedOrder() {
    std::vector<std::uint32_t> ids;
    if (const auto notes = notesApp())
        for (const auto& target : AppWindowStore::shared().targets(notes->processIdentifier()))
            ids.push_back(target.id);
    return ids;
}

// The windows of Notes, the pictures of its card and its overview, dragged with
// the mouse: press, a move of a few points at a time, release.
class WindowDrags : public AssembledApp {
public:
    void openCard() {
        allowWindowPreviews();
        movePointer(notesTile());
        settle(1.2);
        ASSERT_TRUE(dock().previews().isVisible());
    }
    void openOverview() {
        rightClick(notesTile());
        ASSERT_TRUE(DockMenuPresenter::shared().isOpen.get());
        const auto row = pointOf("Show All Windows");
        ASSERT_TRUE(row);
        movePointer(*row);
        click(*row);
        settle(0.6);
        ASSERT_TRUE(dock().overview().isVisible());
    }

    // Presses at `from`, moves to `to` in steps (calling `midway` half way there) and releases.
    void drag(QPoint from, QPoint to, const std::function<void(QPoint)>& midway = {}) {
        QWidget* target = windowAt(from);
        ASSERT_NE(target, nullptr);
        QWindow* native = target->windowHandle();
        movePointer(from);
        QTest::mousePress(native, Qt::LeftButton, {}, target->mapFromGlobal(from));
        settle(0.05);
        constexpr int steps = 12;
        for (int i = 1; i <= steps; ++i) {
            const QPoint at = from + (to - from) * i / steps;
            ui::simulatedPointer().move({double(at.x()), double(at.y())});
            QTest::mouseMove(native, target->mapFromGlobal(at));
            settle(0.03);
            if (i == steps / 2 && midway)
                midway(at);
        }
        QTest::mouseRelease(native, Qt::LeftButton, {}, target->mapFromGlobal(to));
        settle(0.6);
    }
};

// The thumbnail row's pictures, left to right.
std::vector<std::uint32_t> cardOrder(WindowPreviewCardModel& card) {
    std::vector<std::uint32_t> ids;
    for (const auto& preview : card.previews.get())
        ids.push_back(preview.target.id);
    return ids;
}

// In the overview the lifted copy follows the pointer, and the release puts the
// third window first, once, with nothing left dimmed.
TEST_F(WindowDrags, TheOverviewsCopyFollowsThePointerAndTheDropCommits) {
    openOverview();
    auto& model = dock().overview().model();
    ASSERT_TRUE(settleUntil([&] { return model.windows->size() == 3; }));
    settle(0.5);
    const auto before = storedOrder();
    ASSERT_EQ(before.size(), 3u);
    const auto third = pointOf(ui::TestId{"overview." + std::to_string(before[2])});
    const auto first = pointOf(ui::TestId{"overview." + std::to_string(before[0])});
    ASSERT_TRUE(third && first);
    drag(*third, *first, [&](QPoint at) {
        const auto copy = pointOf(ui::TestId{"overview.lifted"});
        ASSERT_TRUE(copy) << "a copy is lifted";
        EXPECT_LE((*copy - at).manhattanLength(), 4) << "and it is under the pointer";
    });
    EXPECT_EQ(storedOrder(), (std::vector<std::uint32_t>{before[2], before[0], before[1]}));
    EXPECT_FALSE(model.drag->id) << "the drag has ended";
    EXPECT_FALSE(pointOf(ui::TestId{"overview.lifted"})) << "no copy is left";
}

// Two drags one after the other on the card: each one ends (the card follows the
// store's changes again), and a drop on the first picture lands first.
TEST_F(WindowDrags, EachDragOnTheCardEndsAndADropOnTheFirstPictureLandsFirst) {
    openCard();
    auto& card = dock().previews().card();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const auto before = cardOrder(card);
        ASSERT_EQ(before.size(), 3u);
        const auto third = pointOf(ui::TestId{"preview." + std::to_string(before[2])});
        const auto first = pointOf(ui::TestId{"preview." + std::to_string(before[0])});
        ASSERT_TRUE(third && first);
        drag(*third, *first, [&](QPoint at) {
            const auto copy = pointOf(ui::TestId{"preview.lifted"});
            ASSERT_TRUE(copy) << "a copy is lifted";
            EXPECT_LE((*copy - at).manhattanLength(), 4) << "and it is under the pointer";
        });
        const std::vector<std::uint32_t> expected{before[2], before[0], before[1]};
        EXPECT_EQ(cardOrder(card), expected);
        EXPECT_EQ(storedOrder(), expected);
        EXPECT_FALSE(card.drag->id) << "the drag has ended";
        ASSERT_TRUE(dock().previews().isVisible());
    }
}

// ---- Arrivals and departures ----------------------------------------------------------------

// How opaque the node with this text or test id is drawn: the window's opacity and
// that of every node on the way down to it, frame by frame of virtual time, for `seconds`.
template <class Finder>
std::vector<double> opacities(ui::LeveledWindow& window, const Finder& what, double seconds,
                              const std::function<void(double)>& settle) {
    std::vector<double> seen;
    const int frames = int(std::lround(seconds * 60));
    for (int i = 0; i < frames && window.isVisible(); ++i) {
        ui::Inspector inspector(window.scene());
        if (const auto node = inspector.find(what)) {
            double opacity = window.windowOpacity();
            for (const ui::LayoutNode* on : ui::pathTo(window.scene().presentation(), node->key))
                opacity *= on->node->decoration.opacity * on->animatedOpacity;
            seen.push_back(opacity);
        }
        settle(1.0 / 60);
    }
    return seen;
}

// How long a fade took: the frames on which the opacity stood strictly between its ends.
double fadeSeconds(const std::vector<double>& seen) {
    return double(std::count_if(seen.begin(), seen.end(), [](double o) { return o > 0.02 && o < 0.98; })) / 60;
}

// The card comes in over about 0.28 s and goes over about 0.2 s, and only then does its panel go.
TEST_F(WindowDrags, TheCardFadesInAndOut) {
    allowWindowPreviews();
    const QPoint tile = notesTile();
    movePointer(tile);
    for (int i = 0; i < 120 && !dock().previews().isVisible(); ++i)
        settle(1.0 / 60);
    ASSERT_TRUE(dock().previews().isVisible());
    auto step = [this](double s) { settle(s); };
    const ui::TestId picture{"preview." + std::to_string(dock().previews().card().previews->front().target.id)};
    const auto arriving = opacities(dock().previews().panel(), picture, 0.5, step);
    ASSERT_FALSE(arriving.empty());
    EXPECT_LT(arriving.front(), 0.5) << "the first frame is not the whole card";
    EXPECT_NEAR(fadeSeconds(arriving), 0.28, 0.06);
    EXPECT_DOUBLE_EQ(arriving.back(), 1);

    movePointer(QPoint(tile.x(), 40));
    for (int i = 0; i < 600 && dock().previews().presence().shown.get(); ++i)
        settle(1.0 / 60);
    ASSERT_FALSE(dock().previews().presence().shown.get());
    EXPECT_TRUE(dock().previews().isVisible()) << "the panel stays while the card leaves";
    const auto leaving = opacities(dock().previews().panel(), picture, 0.5, step);
    EXPECT_NEAR(fadeSeconds(leaving), 0.2, 0.06);
    EXPECT_FALSE(dock().previews().isVisible());
}

// Escape fades the overview out over 0.14 s before its panel goes.
TEST_F(WindowDrags, TheOverviewFadesOut) {
    openOverview();
    settle(0.5);
    auto& overview = dock().overview();
    QTest::keyClick(overview.panel().windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(overview.shownPID());
    EXPECT_TRUE(overview.isVisible()) << "the panel stays while it fades";
    const auto leaving = opacities(overview.panel(), std::string("Esc to close"), 0.4, [this](double s) { settle(s); });
    EXPECT_NEAR(fadeSeconds(leaving), 0.14, 0.04);
    EXPECT_FALSE(overview.isVisible());
}

// A profile switch is announced with the profile's badge, its symbol included,
// and the announcement fades out over about 0.25 s once its 1.3 s are up.
TEST_F(AssembledApp, TheProfileToastShowsTheBadgeAndFadesOut) {
    DockProfileStore::shared().add("Work", "briefcase", ProfileColor::orange, {});
    settle(0.3);
    ASSERT_TRUE(dock().switchToProfile(2));
    settle(0.5);
    {
        ui::Inspector inspector(dock().panel().scene());
        const auto toast = inspector.find(ui::TestId{"dock.profileToast"});
        ASSERT_TRUE(toast) << "the switch is announced";
        const auto symbol = inspector.find(ui::TestId{"profileBadge.symbol"});
        ASSERT_TRUE(symbol) << "with the profile's badge";
        EXPECT_TRUE(symbol->key.starts_with(toast->key + "/")) << "inside the toast";
    }
    settle(0.75);
    const auto leaving = opacities(dock().panel(), std::string("Work"), 0.6, [this](double s) { settle(s); });
    ASSERT_FALSE(leaving.empty());
    EXPECT_NEAR(fadeSeconds(leaving), 0.25, 0.06);
    EXPECT_FALSE(pointOf(ui::TestId{"dock.profileToast"})) << "and then it is gone";
}

} // namespace windowdragsandfadestests
