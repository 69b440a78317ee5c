// Input and output on the dock's own surfaces on a Wayland compositor: text
// fields, the pointer's shape, hot keys, dragging and scaled outputs, on a
// headless sway of the test's own.

#include "App/Assembled/Wayland/Support/DockOnSway.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex::testing {
namespace {

using namespace std::chrono_literals;

using WaylandInput = DockOnSway;

// A caret: a thin upright line.
bool looksLikeACaret(const QRect& part) { return part.isValid() && part.width() <= 3 && part.height() >= 8; }

// Waits for two pictures of `area` in a row that differ in a caret only: the caret
// blinks where it is. Its place, or none. `steady` is the first picture.
std::optional<QRect> blinkingCaret(DockOnSway& test, const QImage& steady, const QRect& area, const char* name) {
    std::optional<QRect> caret;
    QImage last = steady;
    waitUntil(
        [&] {
            const QImage now = test.screenshot(name);
            const QRect part = differingPart(now, last, area);
            if (looksLikeACaret(part))
                caret = part;
            last = now;
            return caret.has_value();
        },
        6s, 90ms);
    return caret;
}

TEST_F(WaylandInput, TheLauncherSearchShowsABlinkingCaretThatMovesOnAsItIsTypedInto) {
    VirtualKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage open = openTheLauncher(bar, screenshot("before-launcher"));
    ASSERT_FALSE(open.isNull()) << appLog();
    const QRect above(0, 0, outputWidth, bar.top() - 10);

    const auto caret = blinkingCaret(*this, open, above, "caret-in-empty-search");
    ASSERT_TRUE(caret) << "nothing blinks in the open launcher\n" << appLog();

    keyboard.type("xt");
    // Typed text stands where the caret was, and the caret blinks after it.
    QImage typed;
    ASSERT_TRUE(waitUntil(
        [&] {
            typed = screenshot("typed");
            return differences(typed, open, above) > 5;
        },
        10s, 100ms));
    waitUntil(
        [&] {
            const QImage again = screenshot("typed");
            const bool settled = differences(again, typed, above) == 0;
            typed = again;
            return settled;
        },
        5s, 150ms);
    const QRect band(0, caret->top() - 20, outputWidth, caret->height() + 40);
    const auto after = blinkingCaret(*this, typed, band, "caret-after-typing");
    ASSERT_TRUE(after) << appLog();
    EXPECT_GT(after->left(), caret->left() + 8) << "the caret stayed before the text";
    EXPECT_NEAR(after->center().y(), caret->center().y(), 2);

    // Shift-Home selects what was typed: the selection is drawn behind it.
    keyboard.holdModifiers(VirtualKeyboard::shift);
    keyboard.press(KEY_HOME);
    keyboard.holdModifiers(0);
    QRect selected;
    EXPECT_TRUE(waitUntil(
        [&] {
            selected = differingPart(screenshot("selected"), typed, band);
            return selected.width() > 10 && selected.height() >= caret->height() - 2;
        },
        6s, 100ms))
        << "no selection drawn: " << selected.width() << "×" << selected.height();
    EXPECT_LE(selected.left(), caret->left() + 2);
    EXPECT_GE(selected.right(), after->left() - 3);

    // A click between the two letters goes to the field: the selection goes and the
    // caret blinks there.
    const int between = (caret->left() + after->left()) / 2;
    pointer->moveTo(between, caret->center().y());
    pointer->click();
    // Away, so that the pointer drawn on the screen is not mistaken for the caret.
    pointer->moveTo(between, band.bottom() + 300);
    const auto placed = blinkingCaret(*this, screenshot("clicked"), band, "clicked");
    EXPECT_TRUE(placed && placed->left() > caret->left() + 2 && placed->left() < after->left() - 2)
        << "no caret between the letters after the click";
}

} // namespace
} // namespace harbex::testing

namespace harbex::testing {
namespace {

// The pointer as the compositor draws it at `at`: what differs near it from a picture
// with the pointer elsewhere.
QRect pointerDrawnAt(const QImage& with, const QImage& without, QPoint at) {
    return differingPart(with, without, QRect(at - QPoint(40, 40), QSize(80, 80)));
}

TEST_F(WaylandInput, ThePointerIsATextBeamOverTheSearchFieldAndAnArrowAgainOffIt) {
    // With a keyboard the search field has the focus, and its caret shows where it is.
    VirtualKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    startDock();
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage open = openTheLauncher(bar, screenshot("before-launcher"));
    ASSERT_FALSE(open.isNull()) << appLog();
    const auto caret = blinkingCaret(*this, open, QRect(0, 0, outputWidth, bar.top() - 10), "caret");
    ASSERT_TRUE(caret) << appLog();

    // Over the field, clear of its caret; then over the launcher's plain background.
    const QPoint field(caret->left() + 120, caret->center().y());
    const QPoint plain(field.x(), field.y() + 350);
    auto pictureWithPointerAt = [&](QPoint at, const char* name) {
        pointer->moveTo(at.x() - 1, at.y());
        pointer->moveTo(at.x(), at.y());
        QImage picture, last;
        // Settled: the same twice.
        waitUntil(
            [&] {
                last = std::exchange(picture, screenshot(name));
                return !last.isNull() &&
                       differingPart(picture, last, QRect(at - QPoint(40, 40), QSize(80, 80))).isNull();
            },
            5s, 150ms);
        return picture;
    };
    const QImage overField = pictureWithPointerAt(field, "pointer-over-field");
    const QImage overPlain = pictureWithPointerAt(plain, "pointer-over-plain");
    const QRect beam = pointerDrawnAt(overField, overPlain, field);
    const QRect arrow = pointerDrawnAt(overPlain, overField, plain);
    ASSERT_TRUE(beam.isValid() && arrow.isValid());
    // A text beam stands centred on its point, taller than wide; an arrow hangs down
    // and right of its tip.
    EXPECT_NEAR(beam.center().x(), field.x(), 3) << "over the field the pointer is no text beam";
    EXPECT_LT(beam.top(), field.y() - 4);
    EXPECT_GT(beam.height(), beam.width() * 3 / 2);
    EXPECT_GE(arrow.left(), plain.x() - 2) << "off the field the pointer is no arrow";
    EXPECT_GE(arrow.top(), plain.y() - 2);
}

} // namespace
} // namespace harbex::testing

namespace harbex::testing {
namespace {

int beeps(const std::string& log) {
    int count = 0;
    for (std::size_t at = log.find("debug: beep"); at != std::string::npos; at = log.find("debug: beep", at + 1))
        ++count;
    return count;
}

// Control-Option-2 asks for the second profile, which there is none of: the dock beeps.
TEST_F(WaylandInput, AProfileHotKeyTypedIntoTheOpenLauncherReachesTheHotKeysNotTheSearch) {
    VirtualKeyboard keyboard;
    ASSERT_TRUE(keyboard.ready()) << keyboard.whyNot();
    startDock({{"profileHotKeys", "<true/>"}}, {{"HARBEX_LOG_DEBUG", "1"}});
    const QRect bar = waitForTheDock();
    ASSERT_GT(bar.width(), 200) << appLog();
    const QImage open = openTheLauncher(bar, screenshot("before-launcher"));
    ASSERT_FALSE(open.isNull()) << appLog();
    const int before = beeps(appLog());

    keyboard.holdModifiers(VirtualKeyboard::control | VirtualKeyboard::alt);
    keyboard.press(KEY_2);
    keyboard.holdModifiers(0);
    EXPECT_TRUE(waitUntil([&] { return beeps(appLog()) > before; }, 10s, 50ms))
        << "the hot key never reached the dock\n"
        << appLog();
    // The launcher is still open, its search still empty: typing goes on there.
    keyboard.type("xt");
    EXPECT_TRUE(waitUntil(
        [&] {
            return differences(screenshot("typed-after-hot-key"), open, QRect(0, 0, outputWidth, bar.top() - 10)) > 5;
        },
        10s, 100ms));
}

} // namespace
} // namespace harbex::testing

namespace harbex::testing {
namespace {

// Of the neighbouring pixels in `area` that differ, the share that lie inside one
// 2 × 2 block of pixels: none in a picture of one point a block, blown up.
double detailWithinBlocks(const QImage& image, const QRect& area) {
    long within = 0, all = 0;
    for (int y = area.top() & ~1; y <= area.bottom(); ++y)
        for (int x = area.left() & ~1; x < area.right(); ++x)
            if (image.pixel(x, y) != image.pixel(x + 1, y)) {
                ++all;
                within += (x % 2) == 0;
            }
    return all ? double(within) / double(all) : 0;
}

class WaylandScaledOutput : public DockOnSway {
public:
    // One output of 2560 × 1600 pixels at scale 2: the same 1280 × 800 points.
    std::vector<std::string> swayConfiguration() const override {
        return {"output HEADLESS-1 resolution 2560x1600 scale 2"};
    }
};

class WaylandLargeOutput : public DockOnSway {
public:
    std::vector<std::string> swayConfiguration() const override {
        return {"output HEADLESS-1 resolution 2560x1600 scale 1"};
    }
};

// The bar at the bottom edge of a picture of the screen in pixels, once settled.
QRect waitForTheBarInPixels(DockOnSway& test, QImage& picture, const char* name) {
    QRect bar, last;
    waitUntil(
        [&] {
            if (test.appExited())
                return true;
            picture = test.screenshot(name);
            last = std::exchange(bar, drawnAtTheBottom(picture, 400));
            return bar.width() > 400 && bar == last;
        },
        40s, 200ms);
    return bar;
}

TEST_F(WaylandScaledOutput, TheDockIsDrawnAtTheOutputsScale) {
    startDock();
    QImage picture;
    const QRect bar = waitForTheBarInPixels(*this, picture, "scaled-dock");
    ASSERT_GT(bar.width(), 400) << appLog();
    ASSERT_EQ(picture.size(), QSize(2 * outputWidth, 2 * outputHeight));
    // Centred along the edge, as large in points as at scale 1.
    EXPECT_NEAR(bar.center().x(), outputWidth, 8);
    EXPECT_GE(bar.bottom(), 2 * outputHeight - 40);
    EXPECT_GT(bar.height(), 2 * 40);
    // Drawn at two pixels a point, not blown up from one.
    const double detail = detailWithinBlocks(picture, bar);
    EXPECT_GT(detail, 0.25) << "the dock's picture is one pixel a point, blown up";
}

// The output's scale goes from 1 to 2 while the dock shows: it is drawn again, at the new one.
TEST_F(WaylandLargeOutput, TheDockFollowsItsOutputToAnotherScale) {
    startDock();
    QImage picture;
    const QRect before = waitForTheBarInPixels(*this, picture, "dock-at-scale-1");
    ASSERT_GT(before.width(), 200) << appLog();
    ASSERT_TRUE(sway.command("output HEADLESS-1 scale 2"));
    QRect bar;
    EXPECT_TRUE(waitUntil(
        [&] {
            bar = waitForTheBarInPixels(*this, picture, "dock-at-scale-2");
            return bar.height() > before.height() * 3 / 2 && detailWithinBlocks(picture, bar) > 0.25;
        },
        20s, 200ms))
        << "the bar: " << bar.width() << "×" << bar.height() << " pixels, was " << before.width() << "×"
        << before.height() << "; detail " << detailWithinBlocks(picture, bar) << "\n"
        << appLog();
    EXPECT_NEAR(bar.center().x(), 2560 / 2, 8);
}

class WaylandTwoOutputs : public DockOnSway {
public:
    // A second output to the right of the first, at scale 2 (made once sway runs).
    std::vector<std::string> swayConfiguration() const override {
        return {"output HEADLESS-2 resolution 2560x1600 scale 2 position 1280 0"};
    }
};

TEST_F(WaylandTwoOutputs, TheDockShowsOnTheFirstOutputOnly) {
    ASSERT_TRUE(sway.command("create_output"));
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto outputs = sway.outputs();
            return outputs && outputs->size() == 2;
        },
        10s, 50ms));
    startDock();
    // The first output is the desktop's primary one: the dock is there, at its bottom edge.
    QImage first, second;
    QRect bar, last;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (appExited())
                return true;
            if (!sway.screenshot(shots / "first-output.png", "0,0 1280x800"))
                return false;
            first = QImage(QString::fromStdString(shots / "first-output.png")).convertToFormat(QImage::Format_RGB32);
            last = std::exchange(bar, drawnAtTheBottom(first));
            return bar.width() > 200 && bar == last;
        },
        40s, 200ms))
        << appLog();
    EXPECT_EQ(first.size(), QSize(1280, 800));
    EXPECT_NEAR(bar.center().x(), 640, 4);
    EXPECT_GE(bar.bottom(), 800 - 20);
    // Nothing of it on the second output.
    ASSERT_TRUE(sway.screenshot(shots / "second-output.png", "1280,0 1280x800"));
    second = QImage(QString::fromStdString(shots / "second-output.png")).convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(second.size(), QSize(2560, 1600));
    EXPECT_TRUE(drawnAtTheBottom(second, 400).isNull()) << "the dock is drawn on the second output";
    screenshot("two-outputs");
}

} // namespace
} // namespace harbex::testing
