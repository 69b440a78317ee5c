#include "AssembledApp.h"
#include "Dock/Folders/Views/FolderPopupController.h"
#include "Dock/Layout/DockSlot.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/System/FinderAddToDock.h"
#include "Foundation/FileSystem.h"
#include "Platform/URLEventChannel.h"

#include <QTest>

namespace harbex::testing {

// An app dragged onto another with the mouse makes an app folder in the dock;
// a click on the folder's tile opens its popup, and the tile is marked open.
TEST_F(AssembledApp, AFolderMadeByDraggingAnAppOntoAnotherOpensWithAClick) {
    const auto maps = appSlot("Maps");
    ASSERT_TRUE(maps);
    std::optional<DockSlot> other;
    for (const DockSlot& slot : dock().feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::app && slot.id != maps->id &&
            slot.content.item()->kind == DizeDoem::Kind::app && !slot.content.item()->runningApp)
            other = slot;
    ASSERT_TRUE(other) << "a second pinned app that doesn't run";
    const std::string otherName = other->content.item()->name;

    // Press on Maps, carry it onto the other app's middle in small steps, rest there, let go.
    const QPoint from = slotPoint(maps->id);
    const QPoint to = slotPoint(other->id);
    QWidget* panel = windowAt(from);
    ASSERT_NE(panel, nullptr);
    movePointer(from);
    // The button is held as the desktop's pointer reports it, which the dock asks while a tile is dragged.
    ui::simulatedPointer().press(ui::leftButton);
    QTest::mousePress(panel->windowHandle(), Qt::LeftButton, {}, panel->mapFromGlobal(from));
    settle(0.1);
    // The moves go to the panel that took the press, as the window system sends them while the button is down.
    for (int step = 1; step <= 12; ++step) {
        const QPoint at = from + (to - from) * step / 12;
        ui::simulatedPointer().move({double(at.x()), double(at.y())});
        QTest::mouseMove(panel->windowHandle(), panel->mapFromGlobal(at));
        settle(0.03);
    }
    settle(1.5); // the folder arms while the app rests over the other
    ui::simulatedPointer().release(ui::leftButton);
    QTest::mouseRelease(panel->windowHandle(), Qt::LeftButton, {}, panel->mapFromGlobal(to));
    settle(1);

    std::optional<DockSlot> folder;
    for (const DockSlot& slot : dock().feed().bar().slots())
        if (slot.content.kind() == DockSlotContent::Kind::app && slot.content.item()->kind == DizeDoem::Kind::folder)
            folder = slot;
    ASSERT_TRUE(folder) << "no folder was made";
    EXPECT_FALSE(appSlot("Maps")) << "Maps went into the folder";

    click(slotPoint(folder->id));
    settle(0.5);
    FolderPopupController* popups = dock().folderPopups();
    ASSERT_TRUE(popups && popups->isOpen()) << "a click opens the folder";
    EXPECT_EQ(popups->token(), std::optional<std::string>(folder->content.item()->id));
    EXPECT_EQ(dock().state().openTileID.get(), std::optional<std::string>(folder->id)) << "its tile is marked open";
    EXPECT_TRUE(pointOf("Maps")) << "the popup shows the folder's apps";
    EXPECT_TRUE(pointOf(otherName));
}

} // namespace harbex::testing

namespace harbex::testing {

// A file sent by the file managers' "Add to Harbex" becomes a dock folder
// with Finder content, as a file chosen in the entry list does: nothing is
// dropped without a word.
TEST_F(AssembledApp, AFileSentFromTheFileManagerBecomesADockFolderOfItsOwn) {
    const std::string notes = folder.file("home/notes.txt", "Buy milk\n");
    ASSERT_TRUE(FinderAddToDock::shared().handleURL(AddToDockRequest::url({notes})));
    settle(0.5);
    std::optional<DockFolder> added;
    for (const std::string& entry : DockProfileStore::shared().active().pinnedPaths)
        if (auto kept = DockFolderStore::shared().folder(entry); kept && kept->finder())
            if (kept->finder()->path == FileSystem::standardizedPath(notes))
                added = kept;
    ASSERT_TRUE(added) << "the file was not added";
    EXPECT_EQ(added->name, "notes.txt");
    EXPECT_EQ(added->finder()->isFile, std::optional<bool>(true));
}

} // namespace harbex::testing
