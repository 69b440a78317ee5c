#include "AssembledApp.h"
#include "Dock/Menus/Views/DockMenuPresenter.h"
#include "Dock/Window/AppWindowStore.h"
#include "Dock/Window/PreviewPermission.h"
#include "Dock/Window/Views/WindowOverviewController.h"
#include "Dock/Window/Views/WindowPreviewController.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/Workspace.h"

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
    void allowPreviews() {
        SimulatedWorld::shared().setPermission(Permission::screenRecording, PermissionStatus::allowed);
        settings()->set("windowPreviews", true);
        settleUntil([] { return !PreviewPermission::shared().isChecking(); });
        settle(0.5);
    }
    QPoint notesTile() {
        const auto notes = appSlot("Notes");
        EXPECT_TRUE(notes) << "the demo dock shows Notes";
        return notes ? slotPoint(notes->id) : QPoint();
    }
    void openCard() {
        allowPreviews();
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

} // namespace windowdragsandfadestests
