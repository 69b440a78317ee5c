/*
 * Drives the update driver through its "no update found" answer, first with alert doubles whose
 * texts and buttons are read back, then with a real Qt message box. Each test passes an error from
 * noUpdate and a callback that logs into events, so the moment of acknowledgement can be compared
 * with the opening of What's New. The real alert blocks inside its modal loop, so those tests
 * queue a timer callback before the call. That callback finds the box, works on it and clicks OK,
 * which lets the call return.
 */
#include "App/Views/UserDriver.h"
#include "UI/Qt/Host.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Windows.h"
#include "ViewsFixture.h"

#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

using namespace harbex;
using namespace harbex::testing;

namespace {

class UserDriverTests : public ViewsFixture {
protected:
    UserDriver driver{nullptr};
    // Comparing the whole vector also checks that the callback ran exactly once.
    std::vector<std::string> events;

    // The window is looked up when the callback runs, not when it is made, so the logged text
    // records whether What's New was already open at that moment. The callback holds `this` and
    // must not outlive the fixture.
    std::function<void()> acknowledgement() {
        return [this] { events.push_back(WhatsNew::window() ? "acknowledged with What's New open" : "acknowledged"); };
    }
};

UpdateError noUpdate(std::int64_t reason, std::optional<UpdateItem> latest) {
    UpdateError error;
    error.description = "The framework's own words.";
    error.noUpdateReason = reason;
    error.latestItem = std::move(latest);
    return error;
}

TEST_F(UserDriverTests, AnUnsupportedSystemKeepsTheStandardMessage) {
    // The error carries a latest item, yet the framework's sentence must stay and no rows may
    // appear: having an item is not enough to get the driver's own panel.
    driver.showUpdateNotFound(noUpdate(3, UpdateItem{"320", "2.5"}), acknowledgement());
    // Stops the test here on a wrong count, because the lines below index the first alert without
    // a check.
    ASSERT_EQ(alerts().shown().size(), 1u);
    EXPECT_EQ(alerts().shown()[0].messageText, "You’re up to date!");
    EXPECT_EQ(alerts().shown()[0].informativeText, "The framework's own words.");
    EXPECT_FALSE(alerts().shown()[0].accessoryView);
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
}

TEST_F(UserDriverTests, OnTheLatestVersionThePanelNamesTheInstalledBuild) {
    driver.showUpdateNotFound(noUpdate(1, UpdateItem{"312", "2.4.1"}), acknowledgement());
    const ui::Alert& alert = alerts().shown().at(0);
    EXPECT_EQ(alert.messageText, "You’re up to date");
    EXPECT_EQ(alert.informativeText, "Harbex is the newest version available.");
    EXPECT_EQ(alert.buttons, (std::vector<std::string>{"OK", "Changelog"}));
    ASSERT_TRUE(alert.accessoryView);
    ui::Scene scene(alert.accessoryView, {300, 40});
    ui::Inspector rows(scene);
    // In the hover test below the same text starts at opacity 0, because there the installed build
    // is newer than the latest release. Here it has to be readable at once.
    EXPECT_EQ(rows.opacity(rows.get("2.4.1")), 1);
    EXPECT_TRUE(rows.find(" (Build 312)"));
    EXPECT_EQ(driver.dismissCount(), 1);
    EXPECT_EQ(WhatsNew::window(), nullptr);
}

TEST_F(UserDriverTests, ChangelogOpensWhatsNewAfterTheAcknowledgement) {
    // What's New opens no window for an empty list, so the bundle gets real notes before the
    // driver is called.
    writeBundle({}, shippedReleaseNotes());
    // Answers count from 0 in the order OK, Changelog, so 1 presses Changelog. It has to be set
    // beforehand, as the alert is answered during the call.
    answer(1);
    driver.showUpdateNotFound(noUpdate(2, UpdateItem{"300", "2.4.0"}), acknowledgement());
    // The plain text, without "with What's New open", shows that the window was still closed when
    // the driver acknowledged.
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
    ASSERT_NE(WhatsNew::window(), nullptr);
    EXPECT_EQ(WhatsNew::window()->windowTitle().toStdString(), "Harbex Changelog");
}

// The real alert, drawn by Qt off screen: a picture of it is left to look at.
TEST_F(UserDriverTests, APictureOfThePanelOnABuildNewerThanTheLatestRelease) {
    writeBundle({{"HarbexReleaseStage", PlistValue("beta")}});
    ui::Services::shared().useQt();
    bool pictured = false;
    // Declared before it is assigned, because the lambda names itself when it tries again. The
    // references it captures stay valid, since the blocking call returns before these locals go.
    std::function<void()> capture;
    capture = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(10, capture);
            return;
        }
        box->adjustSize();
        pictured = box->grab().save(QString::fromStdString(artefact("UpToDatePanel.png")));
        // The click ends the modal loop. Without it showUpdateNotFound would not return and the
        // test would hang.
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("OK"))
                button->click();
    };
    QTimer::singleShot(0, capture);
    driver.showUpdateNotFound(noUpdate(2, UpdateItem{"300", "2.4.0"}), acknowledgement());
    ui::Services::shared().useTestDoubles();
    EXPECT_TRUE(pictured);
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
    EXPECT_EQ(WhatsNew::window(), nullptr);
}

// The spoiler in the real alert, driven by the pointer events Qt gives the alert's
// accessory: the hidden version shows while the pointer is over it and stays shown
// after a click, and its ink moves while it is hidden.
TEST_F(UserDriverTests, TheRealAlertsHiddenVersionShowsOnHoverAndClickAndItsInkMoves) {
    writeBundle({{"HarbexReleaseStage", PlistValue("beta")}});
    ui::Services::shared().useQt();
    // Filled while the alert is open and checked after it has closed. An opacity of -1 is no real
    // reading, so if the version is never found the checks for 0 and for 1 both fail.
    struct Seen {
        bool host = false, inkMoves = false, animates = false;
        double hidden = -1, hovered = -1, left = -1, clicked = -1;
    } seen;
    std::function<void()> drive;
    drive = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(10, drive);
            return;
        }
        ui::Host* host = nullptr;
        for (QWidget* child : box->findChildren<QWidget*>())
            if (auto* found = dynamic_cast<ui::Host*>(child))
                host = found;
        if (host) {
            seen.host = true;
            ui::Inspector inspector(host->scene());
            const auto version = inspector.find("2.4.1");
            if (version) {
                const Rect frame = inspector.frame(*version);
                // Both points are in the host's coordinates: `on` is the middle of the version
                // text, `off` lies in the host's top left corner, inside the host but away from
                // the text.
                const QPointF on(frame.midX(), frame.midY()), off(1, 1);
                // The fifth argument is the set of buttons held down after the event, so only a
                // press reports one. sendEvent delivers at once, and the effect can be read on the
                // next line.
                const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button) {
                    QMouseEvent event(type, at, host->mapToGlobal(at), button,
                                      type == QEvent::MouseButtonPress ? button : Qt::NoButton, Qt::NoModifier);
                    QApplication::sendEvent(host, &event);
                };
                // Lets the fade run out before reading, and looks the version up afresh each time.
                const auto opacity = [&] {
                    inspector.settle(1);
                    return inspector.opacity(inspector.get("2.4.1"));
                };
                // The specks while hidden, half a second apart.
                const auto ink = [&] {
                    // The grab is in device pixels and the frame is in the host's units. A host
                    // 300 wide drawn 600 wide gives a scale of 2, so a frame starting at x 40 is
                    // cut out from x 80.
                    const QImage drawn = host->grabContents();
                    const double scale = drawn.width() / double(host->width());
                    return drawn.copy(QRectF(frame.minX() * scale, frame.minY() * scale, frame.width() * scale,
                                             frame.height() * scale)
                                          .toAlignedRect());
                };
                seen.hidden = opacity();
                seen.animates = host->scene().isAnimating();
                // Both pictures are taken before the first pointer event, while the version is
                // still hidden.
                const QImage before = ink();
                host->scene().advance(0.5);
                seen.inkMoves = ink() != before;
                send(QEvent::MouseMove, on, Qt::NoButton);
                seen.hovered = opacity();
                // Leaving without a click must hide the version again. This shows that hovering
                // alone does not stick, so the last reading can be put down to the click.
                send(QEvent::MouseMove, off, Qt::NoButton);
                seen.left = opacity();
                send(QEvent::MouseMove, on, Qt::NoButton);
                send(QEvent::MouseButtonPress, on, Qt::LeftButton);
                send(QEvent::MouseButtonRelease, on, Qt::LeftButton);
                // The pointer has to leave before the last reading, as hovering would give 1 even
                // without the click.
                send(QEvent::MouseMove, off, Qt::NoButton);
                seen.clicked = opacity();
            }
        }
        for (QAbstractButton* button : box->buttons())
            if (button->text() == QStringLiteral("OK"))
                button->click();
    };
    QTimer::singleShot(0, drive);
    driver.showUpdateNotFound(noUpdate(2, UpdateItem{"300", "2.4.0"}), acknowledgement());
    // The doubles return before the checks, because a failed ASSERT leaves the test at once and
    // would skip this line.
    ui::Services::shared().useTestDoubles();
    ASSERT_TRUE(seen.host) << "the alert shows its rows in a host";
    EXPECT_EQ(seen.hidden, 0) << "hidden at first";
    EXPECT_TRUE(seen.animates) << "the ink asks for frames";
    EXPECT_TRUE(seen.inkMoves) << "the specks stand still";
    EXPECT_EQ(seen.hovered, 1) << "shown under the pointer";
    EXPECT_EQ(seen.left, 0) << "hidden again once the pointer left";
    EXPECT_EQ(seen.clicked, 1) << "a click keeps it shown";
    EXPECT_EQ(events, std::vector<std::string>{"acknowledged"});
}

} // namespace
