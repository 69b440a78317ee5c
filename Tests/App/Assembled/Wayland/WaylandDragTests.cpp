// Dragging between the dock's own surfaces on a Wayland compositor and another
// program's window, through the compositor's data device, on a headless sway.

#include "App/Assembled/Wayland/Support/DockOnSway.h"
#include "App/Assembled/Wayland/Support/DragPeer.h"
#include "Support/WaitUntil.h"

#include <QFile>
#include <QImage>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>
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

// Whether the part `inA` of `a` shows what the part `inB` (as large) of `b` does, give or
// take two pixels along the bar: at most one sampled pixel in 20 differs.
bool sameTile(const QImage& a, const QRect& inA, const QImage& b, const QRect& inB) {
    if (a.isNull() || b.isNull())
        return false;
    const QImage x = a.copy(inA);
    for (int shift = -2; shift <= 2; ++shift) {
        const QImage y = b.copy(inB.translated(shift, 0));
        int differing = 0, sampled = 0;
        for (int row = 0; row < x.height(); row += 2)
            for (int column = 0; column < x.width(); column += 2) {
                const QRgb p = x.pixel(column, row), q = y.pixel(column, row);
                differing +=
                    std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 48;
                ++sampled;
            }
        if (differing * 20 <= sampled)
            return true;
    }
    return false;
}

// Moves the pointer from `from` to `to` in small steps, with nobody else to answer.
void glide(VirtualPointer& pointer, QPoint from, QPoint to) {
    constexpr int steps = 24;
    for (int i = 1; i <= steps; ++i) {
        const QPoint at = from + (to - from) * i / steps;
        pointer.moveTo(at.x(), at.y());
    }
}

// The stored pinned list as the settings file holds it: where each of `names` first
// appears in it (-1 where it does not).
std::vector<qsizetype> storedOrder(const std::string& settingsFile, const std::vector<QByteArray>& names) {
    QFile file(QString::fromStdString(settingsFile));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray text = file.readAll();
    const QByteArray key = "<key>dockProfiles</key>";
    const qsizetype at = text.indexOf(key);
    if (at < 0)
        return {};
    const qsizetype start = text.indexOf("<data>", at);
    const qsizetype end = text.indexOf("</data>", start);
    if (start < 0 || end < 0)
        return {};
    const QByteArray profiles = QByteArray::fromBase64(text.mid(start + 6, end - start - 6).simplified());
    std::vector<qsizetype> order;
    for (const QByteArray& name : names)
        order.push_back(profiles.toLower().indexOf(name));
    return order;
}

// A pinned app's tile dragged onto the one before it takes its place, in the dock as it
// is drawn and in the stored list. (The file manager's tile, first, is the one that stays
// where it is when dragged: the other is dragged onto it.)
TEST_F(WaylandDrag, APinnedTileDraggedOntoTheOneBeforeItTakesItsPlace) {
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    // Where a user of this desktop keeps the settings.
    const std::string settings = home / ".config/harbex/QZ.Harbex.plist";
    const std::vector<QByteArray> apps{"thunar", "uxterm"};
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto order = storedOrder(settings, apps);
            return order.size() == 2 && order[0] >= 0 && order[1] > order[0];
        },
        10s, 50ms))
        << "the pinned apps are not stored in their order\n"
        << appLog();
    // The app tiles beside the launcher's: the first and the second, a tile's step (four
    // fifths of the bar's depth) apart.
    const int size = bar.height();
    const QPoint first(bar.left() + size * 5 / 4, bar.center().y());
    const QPoint second = first + QPoint(size * 4 / 5, 0);
    const QRect firstTile(first - QPoint(size / 3, size / 3), QSize(size * 2 / 3, size * 2 / 3));
    const QRect secondTile = firstTile.translated(second - first);
    const QPoint away(bar.center().x(), 200);
    pointer->moveTo(away.x(), away.y());
    const QImage before = screenshot("before-reordering");
    ASSERT_FALSE(before.isNull());

    pointer->moveTo(second.x(), second.y());
    pointer->press();
    glide(*pointer, second, second + QPoint(-4, -2));
    glide(*pointer, second + QPoint(-4, -2), first - QPoint(size * 3 / 10, 0));
    // Held there: the file manager's tile makes way into the second place.
    EXPECT_TRUE(
        waitUntil([&] { return sameTile(screenshot("reordering"), secondTile, before, firstTile); }, 10s, 200ms))
        << appLog();
    pointer->release();
    pointer->moveTo(away.x(), away.y());

    EXPECT_TRUE(waitUntil(
        [&] {
            const auto order = storedOrder(settings, apps);
            return order.size() == 2 && order[1] >= 0 && order[0] > order[1];
        },
        10s, 50ms))
        << "the stored list keeps its order\n"
        << appLog();
    // Drawn: the second app's tile is now first, the first's second.
    ASSERT_FALSE(sameTile(before, firstTile, before, secondTile)) << "the two apps' tiles look alike";
    QImage after;
    EXPECT_TRUE(waitUntil(
        [&] {
            after = screenshot("after-reordering");
            return !after.isNull() && sameTile(after, firstTile, before, secondTile) &&
                   sameTile(after, secondTile, before, firstTile);
        },
        10s, 200ms))
        << appLog();
}

} // namespace
} // namespace harbex::testing
