// Input and output on the dock's own surfaces on a Wayland compositor: text
// fields, the pointer's shape, hot keys, dragging and scaled outputs, on a
// headless sway of the test's own.

#include "App/Assembled/Wayland/Support/DockOnSway.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <optional>
#include <utility>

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
