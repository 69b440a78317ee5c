#include "Foundation/MainQueue.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"
#include "UI/Timeline.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWindow>

#include <cmath>
#include <gtest/gtest.h>
#include <memory>

using namespace harbex;
using namespace harbex::ui;

namespace {

enum class WindowKind { panel, window, popover };

std::unique_ptr<LeveledWindow> make(
    WindowKind kind, Scene::Body body = [] { return Text("Hi").frame(120, 60); }) {
    switch (kind) {
    case WindowKind::panel: return std::make_unique<Panel>(std::move(body));
    case WindowKind::window: return std::make_unique<Window>("Settings", std::move(body));
    case WindowKind::popover: return std::make_unique<Popover>(std::move(body));
    }
    return nullptr;
}

void show(LeveledWindow& w) {
    w.resize(120, 60);
    w.show();
    QApplication::processEvents();
}

void click(QWidget& widget, QPointF at) {
    const QPointF global = widget.mapToGlobal(at);
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

} // namespace

// The table the dock relies on: what each kind of window is at the Qt level, and
// that letting the pointer through keeps it shown, with the same native window.
TEST(WindowFlagsTable, KindsLevelsInputTransparencyAndTooltips) {
    struct Case {
        WindowKind kind;
        const char* name;
        WindowLevel level;
        Qt::WindowType type;
        bool onTop, acceptsFocus, tooltipsWhenInactive;
    };
    const Case cases[] = {
        {WindowKind::panel, "panel", WindowLevel::dock, Qt::Tool, true, false, true},
        {WindowKind::window, "window", WindowLevel::normal, Qt::Window, false, true, false},
        {WindowKind::popover, "popover", WindowLevel::dock + 1, Qt::Tool, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = make(c.kind);
        show(*w);
        ASSERT_TRUE(w->windowHandle());
        const WId native = w->winId();
        EXPECT_EQ(w->level(), c.level);
        EXPECT_EQ(w->windowHandle()->flags() & Qt::WindowType_Mask, c.type);
        EXPECT_EQ(w->windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_EQ(!w->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus), c.acceptsFocus);
        EXPECT_EQ(w->testAttribute(Qt::WA_AlwaysShowToolTips), c.tooltipsWhenInactive);

        for (const bool ignores : {true, false, true}) {
            SCOPED_TRACE(ignores ? "ignores the pointer" : "takes the pointer");
            w->setIgnoresMouseEvents(ignores);
            QApplication::processEvents();
            EXPECT_TRUE(w->isVisible());
            EXPECT_TRUE(w->windowHandle()->isVisible());
            EXPECT_EQ(w->winId(), native); // not re-created
            EXPECT_EQ(w->windowHandle()->flags().testFlag(Qt::WindowTransparentForInput), ignores);
            EXPECT_EQ(w->windowFlags().testFlag(Qt::WindowTransparentForInput), ignores); // the widget agrees
            EXPECT_FALSE(w->testAttribute(Qt::WA_TransparentForMouseEvents));
            EXPECT_EQ(w->takesPointer({10, 10}), !ignores);
        }
    }
}

TEST(WindowFlagsTable, LevelsMapToHintsWithoutReCreatingAShownWindow) {
    struct Case {
        WindowLevel level;
        Qt::WindowType type;
        bool onTop, bypassesManager;
    };
    Window settings("Settings", [] { return Text("General").frame(200, 100); });
    show(settings);
    const WId native = settings.winId();
    for (const Case& c :
         {Case{WindowLevel::normal, Qt::Window, false, false}, Case{WindowLevel::floating, Qt::Window, true, false},
          Case{WindowLevel::dock, Qt::Tool, true, false}, Case{WindowLevel::dock + 2, Qt::Tool, true, false},
          Case{WindowLevel::popUpMenu, Qt::Tool, true, true}, Case{WindowLevel::normal, Qt::Window, false, false}}) {
        SCOPED_TRACE(int(c.level));
        settings.setLevel(c.level);
        QApplication::processEvents();
        const Qt::WindowFlags flags = settings.windowHandle()->flags();
        EXPECT_EQ(flags & Qt::WindowType_Mask, c.type);
        EXPECT_EQ(flags.testFlag(Qt::WindowStaysOnTopHint), c.onTop);
        EXPECT_EQ(flags.testFlag(Qt::X11BypassWindowManagerHint), c.bypassesManager);
        EXPECT_TRUE(settings.isVisible());
        EXPECT_EQ(settings.winId(), native);
        EXPECT_EQ(settings.windowFlags(), flags);
    }
}

TEST(WindowFlagsTable, AWindowOutsideTheWindowManagerStaysOutsideAtEveryLevelUntilItIsGivenBack) {
    Panel dockPanel([] { return Text("dock").frame(200, 60); });
    show(dockPanel);
    const WId native = dockPanel.winId();
    dockPanel.setOutsideWindowManager(true);
    EXPECT_TRUE(dockPanel.isOutsideWindowManager());
    // The dock's level follows its settings while it is outside.
    for (const WindowLevel level : {WindowLevel::dock, WindowLevel::normal, WindowLevel::dock}) {
        SCOPED_TRACE(int(level));
        dockPanel.setLevel(level);
        dockPanel.setIgnoresMouseEvents(level == WindowLevel::normal);
        QApplication::processEvents();
        EXPECT_TRUE(dockPanel.windowHandle()->flags().testFlag(Qt::X11BypassWindowManagerHint));
        EXPECT_TRUE(dockPanel.isVisible());
        EXPECT_EQ(dockPanel.winId(), native);
    }
    dockPanel.setOutsideWindowManager(false);
    QApplication::processEvents();
    EXPECT_FALSE(dockPanel.windowHandle()->flags().testFlag(Qt::X11BypassWindowManagerHint));
    dockPanel.setLevel(WindowLevel::dock);
    EXPECT_FALSE(dockPanel.windowHandle()->flags().testFlag(Qt::X11BypassWindowManagerHint));
    // A menu is outside by its level, whatever it was told.
    dockPanel.setLevel(WindowLevel::popUpMenu);
    dockPanel.setOutsideWindowManager(true);
    dockPanel.setOutsideWindowManager(false);
    EXPECT_TRUE(dockPanel.windowHandle()->flags().testFlag(Qt::X11BypassWindowManagerHint));
    EXPECT_TRUE(dockPanel.isVisible());
}

TEST(WindowLevels, OurWindowsStackByLevelWhateverOrderTheyAreShownIn) {
    Panel dockPanel([] { return Text("dock"); });
    Panel shredder([] { return Text("shredder"); });
    shredder.setLevel(WindowLevel::dock + 1);
    Window settings("Settings", [] { return Text("settings"); });
    settings.setLevel(WindowLevel::dock + 2);
    Panel preview([] { return Text("preview"); });
    preview.setLevel(WindowLevel::dock + 3);

    auto order = [] {
        std::vector<std::string> names;
        for (const LeveledWindow* w : stackingOrder())
            names.push_back(w->windowTitle().toStdString());
        return names;
    };
    dockPanel.setWindowTitle("dock");
    shredder.setWindowTitle("+1");
    settings.setWindowTitle("+2");
    preview.setWindowTitle("+3");

    for (LeveledWindow* w : std::initializer_list<LeveledWindow*>{&preview, &settings, &dockPanel, &shredder})
        show(*w);
    EXPECT_EQ(order(), (std::vector<std::string>{"dock", "+1", "+2", "+3"}));

    // Bringing a lower one forward keeps it under the higher levels.
    dockPanel.orderFront();
    EXPECT_EQ(order(), (std::vector<std::string>{"dock", "+1", "+2", "+3"}));

    // Two windows of one level: the last brought forward is on top of that level.
    Panel second([] { return Text("second +1"); });
    second.setWindowTitle("+1 again");
    second.setLevel(WindowLevel::dock + 1);
    show(second);
    EXPECT_EQ(order(), (std::vector<std::string>{"dock", "+1", "+1 again", "+2", "+3"}));
    shredder.orderFront();
    EXPECT_EQ(order(), (std::vector<std::string>{"dock", "+1 again", "+1", "+2", "+3"}));

    // A level change moves a shown window, which stays shown.
    settings.setLevel(WindowLevel::dock + 4);
    EXPECT_EQ(order(), (std::vector<std::string>{"dock", "+1 again", "+1", "+3", "+2"}));
    EXPECT_TRUE(settings.isVisible());

    // Hidden windows leave the order.
    preview.hide();
    EXPECT_EQ(order(), (std::vector<std::string>{"dock", "+1 again", "+1", "+2"}));
}

// Only the input region takes the pointer: a click outside it never reaches the
// view beneath the pointer, and clearing the region gives the whole window back.
TEST(InputRegion, ClicksOutsideTheRegionPassThrough) {
    int left = 0, right = 0;
    Panel panel([&] {
        return HStack(Alignment::center, 0,
                      {Rectangle().fill(Color(1, 0, 0)).frame(100, 60).onTap([&] { ++left; }),
                       Rectangle().fill(Color(0, 0, 1)).frame(100, 60).onTap([&] { ++right; })});
    });
    panel.setFrame({0, 0, 200, 60});
    panel.show();
    QApplication::processEvents();

    struct Case {
        std::optional<std::vector<Rect>> region;
        bool ignores;
        int leftTaps, rightTaps;
    };
    for (const Case& c : {Case{std::nullopt, false, 1, 1}, Case{std::vector<Rect>{{0, 0, 100, 60}}, false, 1, 0},
                          Case{std::vector<Rect>{{150, 0, 50, 60}, {0, 50, 10, 10}}, false, 0, 1},
                          Case{std::vector<Rect>{}, false, 0, 0}, Case{std::nullopt, true, 0, 0}}) {
        left = right = 0;
        panel.setInputRegion(c.region);
        panel.setIgnoresMouseEvents(c.ignores);
        click(panel, {50, 30});
        click(panel, {175, 30});
        EXPECT_EQ(left, c.leftTaps) << (c.region ? c.region->size() : -1) << c.ignores;
        EXPECT_EQ(right, c.rightTaps) << (c.region ? c.region->size() : -1) << c.ignores;
        EXPECT_TRUE(panel.isVisible());
        panel.setIgnoresMouseEvents(false);
    }
    panel.setInputRegion(std::vector<Rect>{{0, 0, 100.5, 60}});
    EXPECT_EQ(*panel.inputRegion(), QRegion(0, 0, 101, 60));
}

// A tooltip from `.help` comes up in a panel that is not the active window (Qt
// shows them only in the active window unless told), after Qt's wake-up delay.
TEST(PanelTooltips, HelpShowsInAnInactivePanelAfterTheDelay) {
    Panel panel([] { return Rectangle().fill(Color(0, 0, 0)).frame(100, 60).help("Trash"); });
    panel.setFrame({40, 40, 100, 60});
    panel.show();
    QApplication::processEvents();
    // The offscreen platform activates whatever it shows: another window takes it back.
    Window other("Other", [] { return Text("Other"); });
    other.show();
    QApplication::processEvents();
    ASSERT_FALSE(panel.isActiveWindow());
    EXPECT_EQ(panel.style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, &panel),
              int(LeveledWindow::toolTipDelay * 1000));

    QTest::mouseMove(&panel, QPoint(30, 30)); // as the window system delivers it
    QApplication::processEvents();
    EXPECT_FALSE(QToolTip::isVisible()); // not at once
    EXPECT_TRUE(harbex::testing::waitUntil([] {
        QApplication::processEvents();
        return QToolTip::isVisible();
    }));
    EXPECT_EQ(QToolTip::text(), "Trash");
    QToolTip::hideText();
}

// Given the application's hint display, a panel's hint goes there instead of the
// toolkit's tooltip, with the hinted view's frame on screen and the panel's level,
// after the same delay; it goes as the pointer leaves the view, leaves the panel or
// presses.
TEST(PanelTooltips, WithAHintDisplayTheHintShowsAboveTheControlNotAsATooltip) {
    std::vector<std::string> heard;
    std::optional<Rect> control;
    int level = 0;
    setPanelHintDisplay({[&](const std::string& text, Rect frame, WindowLevel at, ColorScheme) {
                             heard.push_back("show " + text);
                             control = frame;
                             level = at.value;
                         },
                         [&] { heard.push_back("hide"); }});
    Panel panel([] {
        return HStack(0, {Rectangle().fill(Color(0, 0, 0)).frame(50, 60).help("Trash"),
                          Rectangle().fill(Color(1, 1, 1)).frame(50, 60)});
    });
    panel.setLevel(WindowLevel::dock + 1);
    panel.setFrame({40, 40, 100, 60});
    panel.show();
    QApplication::processEvents();
    const auto hinted = [&] {
        return harbex::testing::waitUntil([&] {
            QApplication::processEvents();
            return !heard.empty();
        });
    };

    QTest::mouseMove(&panel, QPoint(20, 30));
    QApplication::processEvents();
    EXPECT_TRUE(heard.empty()) << "not at once";
    ASSERT_TRUE(hinted());
    EXPECT_EQ(heard, std::vector<std::string>{"show Trash"});
    EXPECT_FALSE(QToolTip::isVisible()) << "the toolkit's tooltip showed too";
    const QPoint origin = panel.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(control, (Rect{double(origin.x()), double(origin.y()), 50, 60}));
    EXPECT_EQ(level, (WindowLevel::dock + 1).value);

    QTest::mouseMove(&panel, QPoint(30, 30)); // still over the hinted view
    QApplication::processEvents();
    EXPECT_EQ(heard.size(), 1u);
    QTest::mouseMove(&panel, QPoint(80, 30)); // off it
    QApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::string>{"show Trash", "hide"}));

    heard.clear();
    QTest::mouseMove(&panel, QPoint(20, 30));
    ASSERT_TRUE(hinted());
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(20, 30));
    QApplication::processEvents();
    EXPECT_EQ(heard, (std::vector<std::string>{"show Trash", "hide"})) << "a press leaves the hint up";
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(20, 30));
    setPanelHintDisplay({});
}

// The hint is drawn in the scheme of what it hints: dark in the dark appearance
// or over a popup drawn dark, light over a light one, whatever the desktop's.
TEST(PanelTooltips, TheHintTakesTheSchemeOfTheHintedControl) {
    struct Case {
        ColorScheme appearance;
        std::optional<ColorScheme> popup; // the scheme the panel's content names, if any
        ColorScheme hint;
    };
    const Case cases[] = {{ColorScheme::light, std::nullopt, ColorScheme::light},
                          {ColorScheme::dark, std::nullopt, ColorScheme::dark},
                          {ColorScheme::light, ColorScheme::dark, ColorScheme::dark},
                          {ColorScheme::dark, ColorScheme::light, ColorScheme::light}};
    const ColorScheme before = appearanceScheme();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.appearance == ColorScheme::dark ? "dark" : "light") + " appearance, popup " +
                     (!c.popup                        ? "unnamed"
                      : *c.popup == ColorScheme::dark ? "dark"
                                                      : "light"));
        setAppearanceScheme(c.appearance);
        std::optional<ColorScheme> drawn;
        setPanelHintDisplay(
            {[&](const std::string&, Rect, WindowLevel, ColorScheme scheme) { drawn = scheme; }, [] {}});
        const std::optional<ColorScheme> popup = c.popup;
        Panel panel([popup] {
            View content = Rectangle().fill(Color(0.5, 0.5, 0.5)).frame(50, 60).help("Trash");
            return popup ? content.colorScheme(*popup) : content;
        });
        panel.setFrame({40, 40, 50, 60});
        panel.show();
        QApplication::processEvents();
        QTest::mouseMove(&panel, QPoint(20, 30));
        ASSERT_TRUE(harbex::testing::waitUntil([&] {
            QApplication::processEvents();
            return drawn.has_value();
        }));
        EXPECT_EQ(drawn, c.hint);
        panel.hide();
        QTest::mouseMove(&panel, QPoint(200, 200));
    }
    setPanelHintDisplay({});
    setAppearanceScheme(before);
}

TEST(FocusablePanel, TakesFocusOnAClickAndEscapeCancels) {
    Panel panel([] { return Rectangle().fill(Color(0, 0, 0)).frame(100, 60); });
    EXPECT_FALSE(panel.canBecomeKey());
    panel.setCanBecomeKey(true);
    int cancelled = 0;
    panel.onCancel = [&] { ++cancelled; };
    panel.setFrame({10, 10, 100, 60});
    panel.show();
    QApplication::processEvents();
    const WId native = panel.winId();
    EXPECT_FALSE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_FALSE(panel.windowHandle()->flags() & Qt::WindowTitleHint);

    click(panel, {20, 20});
    EXPECT_TRUE(harbex::testing::waitUntil([&] {
        QApplication::processEvents();
        return panel.isActiveWindow();
    }));
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&panel, &escape);
    EXPECT_EQ(cancelled, 1);

    panel.setCanBecomeKey(false);
    EXPECT_TRUE(panel.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_EQ(panel.winId(), native);
    EXPECT_TRUE(panel.isVisible());
}

// A panel that rests while hidden builds nothing for changes it cannot show, keeps
// no picture, and catches up before it is seen again; one that does not keeps building.
TEST(HiddenPanel, RestsUntilShownAndShowsTheLatestContent) {
    for (const bool rests : {true, false}) {
        SCOPED_TRACE(rests ? "rests" : "keeps building");
        int builds = 0;
        int shownValue = 0, value = 1;
        Panel panel([&] {
            ++builds;
            shownValue = value;
            return Rectangle().fill(value < 5 ? Color(0, 0, 0) : Color(1, 0, 0)).frame(100, 60);
        });
        panel.setRestsWhileHidden(rests);
        panel.setFrame({10, 10, 100, 60});
        panel.show();
        QApplication::processEvents();
        ASSERT_EQ(shownValue, 1);
        panel.hide();
        QApplication::processEvents();
        EXPECT_EQ(panel.keptPicture().isNull(), rests);

        const int hiddenAt = builds;
        for (value = 2; value <= 4; ++value) {
            panel.scene().invalidate();
            QApplication::processEvents();
        }
        value = 4;
        EXPECT_EQ(builds - hiddenAt, rests ? 0 : 3);

        panel.show(); // the first paint already has the latest content
        EXPECT_EQ(shownValue, 4);
        QApplication::processEvents();
        EXPECT_EQ(shownValue, 4);

        // Made ready on purpose while hidden: built at once.
        panel.hide();
        value = 5;
        panel.scene().invalidate();
        panel.prepare();
        EXPECT_EQ(shownValue, 5);
        EXPECT_EQ(panel.keptPicture().isNull(), rests);
        panel.show();
        QApplication::processEvents();
        const QImage& shown = panel.keptPicture();
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(QColor(shown.pixel(shown.width() / 2, shown.height() / 2)), QColor(255, 0, 0));
    }
}

// A hidden panel that rests runs no animation: its dots along a line are not stepped,
// its spinner asks for no frames, and nothing is drawn until it shows again, when both
// go on.
TEST(HiddenPanel, AnimatesNothingWhileHidden) {
    ManualClock clock;
    Host::setFramesFollowMainQueue(true);
    struct RealFramesAgain {
        ~RealFramesAgain() { Host::setFramesFollowMainQueue(false); }
    } realFramesAgain;
    int steps = 0;
    Panel panel([&] {
        return VStack({ProgressView(std::nullopt, ProgressStyle::spinner).frame(16, 16),
                       TimelineView(TimelineSchedule::every(0.1), "dots",
                                    [&](double now) {
                                        ++steps;
                                        return Circle().frame(6, 6).offset(std::fmod(now, 1) * 50, 0).frame(60, 10);
                                    })})
            .frame(100, 60);
    });
    panel.setRestsWhileHidden(true);
    panel.setFrame({10, 10, 100, 60});
    panel.show();
    auto run = [&](double seconds) {
        for (int i = 0; i < int(seconds * 60); ++i) {
            clock.advance(1.0 / 60);
            QApplication::processEvents();
        }
    };
    run(0.5);
    ASSERT_TRUE(panel.frameClockRunning()) << "the spinner turns while shown";
    const int shownSteps = steps;
    EXPECT_GE(shownSteps, 4) << "the dots step while shown";

    panel.hide();
    run(0.1);
    const int hiddenSteps = steps, hiddenFrames = panel.framesPainted();
    run(2);
    EXPECT_LE(steps - hiddenSteps, 1) << "the dots wait for the panel";
    EXPECT_EQ(panel.framesPainted(), hiddenFrames) << "nothing is drawn";
    EXPECT_FALSE(panel.frameClockRunning()) << "no frames are asked for";

    panel.show();
    run(0.5);
    EXPECT_GE(steps - hiddenSteps, 4) << "shown again, the dots go on";
    EXPECT_TRUE(panel.frameClockRunning());
    panel.hide();
    QApplication::processEvents();
}

// A panel made ready off screen draws its field without the editor widget, which
// it makes when it shows; one that keeps building makes the editor with the rest.
TEST(HiddenPanel, MakesItsTextEditorsWhenItShows) {
    for (const bool rests : {true, false}) {
        SCOPED_TRACE(rests ? "rests" : "keeps building");
        std::string typed;
        Panel panel(
            [&] { return TextField("Search", typed, [&](const std::string& t) { typed = t; }).frame(160, 24); });
        panel.setRestsWhileHidden(rests);
        panel.setFrame({10, 10, 160, 24});
        panel.prepare();
        EXPECT_EQ(panel.findChildren<QLineEdit*>().size(), rests ? 0u : 1u);

        panel.show();
        QApplication::processEvents();
        const auto editors = panel.findChildren<QLineEdit*>();
        ASSERT_EQ(editors.size(), 1u);
        EXPECT_EQ(editors.front()->placeholderText(), QStringLiteral("Search"));
        QTest::keyClicks(editors.front(), "ab");
        EXPECT_EQ(typed, "ab");
        panel.hide();
        QApplication::processEvents();
    }
}

// A popover leaves the pointer and keyboard alone: a click in another of our
// windows reaches that window, and closes the popover.
TEST(PopoverInput, DoesNotGrabAndClosesOnAClickElsewhere) {
    int taps = 0;
    Window below("Below", [&] { return Rectangle().fill(Color(0, 0, 0)).frame(200, 200).onTap([&] { ++taps; }); });
    below.resize(200, 200);
    below.show();
    Popover popover([] { return Text("Details").padding(12); });
    int closed = 0;
    popover.onClose = [&] { ++closed; };
    popover.show({50, 50, 20, 20});
    QApplication::processEvents();
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_EQ(QWidget::keyboardGrabber(), nullptr);
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);

    click(popover, {20, 20}); // inside: stays
    EXPECT_TRUE(popover.isVisible());
    click(below, {100, 100});
    EXPECT_EQ(taps, 1);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closed, 1);

    // Escape closes it too.
    popover.show({50, 50, 20, 20});
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&popover, &escape);
    EXPECT_FALSE(popover.isVisible());
    EXPECT_EQ(closed, 2);
}

TEST(GlobalPointer, SimulatedWhereThereIsNoXServer) {
    Services::shared().useQt();
    // The tests run offscreen: no X server to ask.
    SimulatedPointer& pointer = simulatedPointer();
    pointer.move({640, 1070});
    pointer.press(leftButton);
    pointer.press(rightButton);
    pointer.release(leftButton);
    EXPECT_EQ(Services::shared().pointer().location(), (Point{640, 1070}));
    EXPECT_EQ(Services::shared().pointer().pressedButtons(), unsigned(rightButton));
    Services::shared().useTestDoubles();
    EXPECT_EQ(Services::shared().pointer().pressedButtons(), unsigned(noButton));
}

// The tray's item appears once it has its symbol: shown before, Qt warned of an item without an
// icon at every start.
TEST(StatusItem, ShowsOnlyOnceItHasItsSymbol) {
    static std::vector<std::string> warnings;
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { warnings.push_back(text.toStdString()); });
    Services::shared().useQt();
    {
        auto item = Services::shared().makeStatusItem();
        item->setVisible(true);
        item->setSymbol("dock.rectangle");
        item->setVisible(false);
        item->setVisible(true);
    }
    qInstallMessageHandler(previous);
    Services::shared().useTestDoubles();
    for (const std::string& warning : warnings)
        EXPECT_EQ(warning.find("No Icon set"), std::string::npos) << warning;
}

// A file copied with its picture (a screenshot's "Copy") reaches the desktop's
// clipboard as one item in both formats, so a file manager pastes the file and
// an editor the picture; the next write of a later turn replaces them.
TEST(Clipboard, AFileAndItsPictureGoTogether) {
    Services::shared().useQt();
    QImage picture(3, 2, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    Pasteboard& board = Services::shared().pasteboard();

    board.clearContents();
    board.setFileUrls({"/tmp/Screenshot 1.png"});
    board.setImage(std::vector<unsigned char>(encoded.begin(), encoded.end()));
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    ASSERT_NE(mime, nullptr);
    EXPECT_TRUE(mime->hasUrls());
    EXPECT_TRUE(mime->hasImage());
    EXPECT_EQ(board.fileUrls(), std::vector<std::string>{"/tmp/Screenshot 1.png"});
    ASSERT_TRUE(board.image());

    QCoreApplication::processEvents();
    board.setText("later");
    EXPECT_EQ(board.text(), "later");
    EXPECT_TRUE(board.fileUrls().empty()) << "a write without a clear replaces what was there";
    EXPECT_FALSE(board.image());
    Services::shared().useTestDoubles();
}

// A save or open panel given no folder opens in the home, with the suggested
// name: never at the top of the disk, where nothing can be saved.
TEST(FilePanels, WithoutAFolderTheyOpenInTheHome) {
    harbex::testing::TemporaryHome home;
    Services::shared().useQt();
    QString shownFolder, shownName;
    auto answer = [&] {
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr) << "no panel shows";
            shownFolder = dialog->directory().absolutePath();
            const QStringList chosen = dialog->selectedFiles();
            shownName = chosen.isEmpty() ? QString() : QFileInfo(chosen.front()).fileName();
            dialog->reject();
        });
    };
    answer();
    EXPECT_EQ(Services::shared().filePanels().runSavePanel({.suggestedName = "Harbex Settings.plist"}), std::nullopt);
    EXPECT_EQ(shownFolder.toStdString(), home.path);
    EXPECT_EQ(shownName.toStdString(), "Harbex Settings.plist");
    answer();
    EXPECT_TRUE(Services::shared().filePanels().runOpenPanel({.allowedExtensions = {"plist"}}).empty());
    EXPECT_EQ(shownFolder.toStdString(), home.path);
    Services::shared().useTestDoubles();
}

// A menu row or an alert button whose title holds "&" shows the sign itself:
// Qt would take it for the mark of a mnemonic ("Currency _Markets").
TEST(Menus, AnAmpersandInATitleIsShownAsItIs) {
    Services::shared().useQt();
    std::vector<QString> shown;
    QTimer::singleShot(50, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            for (QAction* action : menu->actions())
                shown.push_back(action->text());
            menu->close();
        }
    });
    MenuItem item;
    item.title = "Currency & Markets";
    Services::shared().menus().popUp({item}, {100, 100});
    Services::shared().useTestDoubles();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(QKeySequence::mnemonic(shown[0]).isEmpty()) << "the row takes a mnemonic from its title";
    EXPECT_EQ(shown[0].replace(QLatin1String("&&"), QLatin1String("&")), QStringLiteral("Currency & Markets"));
}
