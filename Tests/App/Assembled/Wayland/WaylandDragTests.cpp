// Dragging between the dock's own surfaces on a Wayland compositor and another
// program's window, through the compositor's data device, on a headless sway.

#include "App/Assembled/Wayland/Support/DockOnSway.h"
#include "App/Assembled/Wayland/Support/DragPeer.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <wayland-client-protocol.h>

namespace harbex::testing {
namespace {

using namespace std::chrono_literals;

using WaylandDrag = DockOnSway;

// Moves the pointer from `from` to `to` in small steps, as a hand does, letting `peer` answer between them.
void glide(VirtualPointer& pointer, DragPeer& peer, QPoint from, QPoint to) {
    constexpr int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        pointer.moveTo(at.x(), at.y());
        peer.pump();
    }
}

// Another program's file dragged over the dock reaches its tiles as a list of files: the
// Trash takes it, and the other program hears that the drop is done.
TEST_F(WaylandDrag, AFileDraggedFromAnotherProgramOntoTheTrashIsTaken) {
    const std::string file = home.file("Documents/notes.txt", "notes\n");
    DragPeer peer(QRect(100, 100, 300, 200));
    ASSERT_TRUE(peer.ready()) << peer.whyNot();
    peer.dragOnPress("file://" + file + "\r\n");
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    // The Trash: past the apps' tiles and the divider.
    const QPoint trash(bar.left() + bar.height() * 13 / 4, bar.center().y());
    pointer->moveTo(250, 200);
    peer.pump();
    pointer->press();
    peer.pump();
    glide(*pointer, peer, QPoint(250, 200), trash - QPoint(0, 10));
    glide(*pointer, peer, trash - QPoint(0, 10), trash);
    screenshot("dropping-on-the-trash");
    pointer->release();
    EXPECT_TRUE(waitUntil(
        [&] {
            peer.pump();
            return peer.dragFinished() || peer.dragCancelled();
        },
        10s, 50ms));
    EXPECT_TRUE(peer.dragFinished()) << "the dock did not take the drop\n" << appLog();
    // Taken, the file is in the user's trash, with the note of where it came from.
    const std::filesystem::path trashed = home / ".local/share/Trash/files/notes.txt";
    const std::filesystem::path info = home / ".local/share/Trash/info/notes.txt.trashinfo";
    EXPECT_TRUE(waitUntil([&] { return std::filesystem::exists(trashed) && std::filesystem::exists(info); }, 10s, 50ms))
        << "the file did not reach the trash\n"
        << appLog();
    EXPECT_FALSE(std::filesystem::exists(file));
}

// Dropped where nothing of the dock takes files (on the desktop above it), the drag is
// refused and the other program hears so.
TEST_F(WaylandDrag, AFileDroppedBesideTheDockIsRefused) {
    const std::string file = home.file("Documents/notes.txt", "notes\n");
    DragPeer peer(QRect(100, 100, 300, 200));
    ASSERT_TRUE(peer.ready()) << peer.whyNot();
    peer.dragOnPress("file://" + file + "\r\n");
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    pointer->moveTo(250, 200);
    peer.pump();
    pointer->press();
    peer.pump();
    glide(*pointer, peer, QPoint(250, 200), QPoint(640, 400));
    pointer->release();
    EXPECT_TRUE(waitUntil(
        [&] {
            peer.pump();
            return peer.dragFinished() || peer.dragCancelled();
        },
        10s, 50ms));
    EXPECT_TRUE(peer.dragCancelled());
}

// A tile carries its name as text to other programs, to be copied, never moved away.
TEST_F(WaylandDrag, ATileDraggedOutOfTheDockReachesAnotherProgramToBeCopied) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    DragPeer peer(QRect(100, 100, 300, 200));
    ASSERT_TRUE(peer.ready()) << peer.whyNot();
    // The second tile (an app's, beside the launcher's): pressed, lifted, then up out of
    // the dock and onto the other window.
    const QPoint tile(bar.left() + bar.height() * 5 / 4, bar.center().y());
    pointer->moveTo(tile.x(), tile.y() - 2);
    pointer->moveTo(tile.x(), tile.y());
    const QImage resting = screenshot("before-dragging-out");
    pointer->press();
    glide(*pointer, peer, tile, tile + QPoint(4, -12));
    // Lifted: the tile moves with the pointer.
    const QRect around(tile - QPoint(bar.height() / 2, bar.height() / 2), QSize(bar.height(), bar.height()));
    ASSERT_TRUE(waitUntil([&] { return differences(screenshot("lifted"), resting, around) > 10; }, 10s, 50ms))
        << appLog();
    glide(*pointer, peer, tile + QPoint(4, -12), QPoint(250, 200));
    glide(*pointer, peer, QPoint(250, 200), QPoint(260, 210));
    screenshot("dragging-out");
    pointer->release();
    EXPECT_TRUE(waitUntil(
        [&] {
            peer.pump();
            return peer.dropped().has_value();
        },
        10s, 50ms))
        << "nothing was dropped on the other window\n"
        << appLog();
    const auto drop = peer.dropped();
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->type, "text/plain;charset=utf-8");
    EXPECT_FALSE(drop->data.empty());
    EXPECT_EQ(drop->offeredActions, std::uint32_t(WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY));
    EXPECT_EQ(drop->action, std::uint32_t(WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY));
}

} // namespace
} // namespace harbex::testing
