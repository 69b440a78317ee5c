#include "Foundation/MainQueue.h"
#include "UI/Qt/Windows.h"
#include "Widgets/Framework/Views/QtWidgetPopupHost.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

void click(QWidget* widget) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
}

struct QtWidgetPopupHostTests : ::testing::Test {
    ManualClock clock;
    Rect screen{0, 0, 1440, 900};
    std::shared_ptr<QtWidgetPopupHost> host =
        std::make_shared<QtWidgetPopupHost>(QtWidgetPopupHost::Options{.screenFrame = [this] { return screen; }});
    WidgetPopupController controller{host, std::make_shared<WidgetHome>(), [] { return 52.0; }};
    WidgetConfiguration widget = [] {
        WidgetConfiguration c;
        c.kind = DockWidgetKind::weather;
        return c;
    }();
    void open() {
        controller.toggle(widget, Rect{600, 0, 114, 60}, DockPlacement::bottom, Rect{0, 0, 1440, 875}, false);
    }
};

TEST_F(QtWidgetPopupHostTests, OpensAPanelAboveTheTileInTheWindowSystemsCoordinates) {
    open();
    auto* panel = static_cast<ui::Panel*>(host->panelForTesting());
    ASSERT_TRUE(panel->isVisible());
    EXPECT_GE(panel->level(), ui::WindowLevel::dock + 1);
    EXPECT_EQ(panel->width(), 548 + 96);
    // 48 pt of margin above the card, and toward the tile only the 10 pt gap.
    EXPECT_EQ(panel->height(), 420 + 48 + 10);
    // The panel ends at the tile's top (y = 60 upwards), the card 10 pt above it; on screen y grows downwards.
    EXPECT_EQ(panel->y() + panel->height(), 900 - 60);
    clock.advance(0.05);
    EXPECT_TRUE(controller.presence().shown.get());
}

// What moves in a popup (a system popup's rings and chart after each sample) is drawn at
// thirty frames a second at most, not at every refresh of a fast screen.
TEST_F(QtWidgetPopupHostTests, ThePanelsFramesAreBounded) {
    open();
    auto* panel = static_cast<ui::Panel*>(host->panelForTesting());
    EXPECT_EQ(panel->framesPerSecondLimit(), 30);
}

TEST_F(QtWidgetPopupHostTests, EscapeAndClicksInOtherWindowsCloseButMenusDoNot) {
    open();
    QMenu menu;
    click(&menu);
    EXPECT_TRUE(controller.shownID()) << "a menu belongs to the popup";
    QWidget other;
    other.resize(50, 50);
    click(&other);
    EXPECT_FALSE(controller.shownID());
    clock.advance(1);
    EXPECT_FALSE(static_cast<ui::Panel*>(host->panelForTesting())->isVisible());

    open();
    static_cast<ui::Panel*>(host->panelForTesting())->onCancel();
    EXPECT_FALSE(controller.shownID());
}

TEST_F(QtWidgetPopupHostTests, TheShownPanelDrawsTheCardOnItsSettingsSide) {
    controller.toggle(widget, Rect{600, 0, 114, 60}, DockPlacement::bottom, Rect{0, 0, 1440, 875}, true);
    clock.advance(0.05); // the presence shows the content after its first frame
    auto* panel = static_cast<ui::Panel*>(host->panelForTesting());
    QApplication::processEvents();
    panel->scene().advance(1); // the grow animation's frames
    QApplication::processEvents();
    const QImage image = panel->grabContents();
    ASSERT_FALSE(image.isNull());
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    ASSERT_TRUE(image.save(QString::fromStdString(std::string(HARBEX_PNG_DIR) + "/WidgetPopupPanel.png")));
    // The card's centre is drawn (opaque), the margin's corner is not.
    const QPoint centre(image.width() / 2, image.height() / 2);
    EXPECT_GT(qAlpha(image.pixel(centre)), 200);
    EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
}

} // namespace
} // namespace harbex
