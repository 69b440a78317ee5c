// Input and output on the dock's own surfaces on a Wayland compositor: text
// fields, the pointer's shape, hot keys, dragging and scaled outputs, on a
// headless sway of the test's own.

#include "App/Assembled/Wayland/Support/DockOnSway.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <optional>

namespace harbex::testing {
namespace {

using namespace std::chrono_literals;

using WaylandInput = DockOnSway;

// A caret: a thin upright line.
bool looksLikeACaret(const QRect& part) { return part.isValid() && part.width() <= 3 && part.height() >= 8; }

// Waits for a picture of `area` in which only a caret differs from `steady`: the
// caret blinks where it is. Its place, or none.
std::optional<QRect> blinkingCaret(DockOnSway& test, const QImage& steady, const QRect& area, const char* name) {
    std::optional<QRect> caret;
    waitUntil(
        [&] {
            const QRect part = differingPart(test.screenshot(name), steady, area);
            if (looksLikeACaret(part))
                caret = part;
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
    EXPECT_TRUE(waitUntil(
        [&] {
            const QRect part = differingPart(screenshot("clicked"), typed, band);
            return looksLikeACaret(part) && part.left() > caret->left() + 2 && part.left() < after->left() - 2;
        },
        6s, 90ms))
        << "no caret between the letters after the click";
}

} // namespace
} // namespace harbex::testing
