#include "Foundation/MainQueue.h"
#include "UI/Qt/WaylandKeys.h"

#include <Qt>

#include <gtest/gtest.h>
#include <vector>

namespace harbex::ui::wayland {
namespace {

TEST(WaylandKeysTest, KeysymsBecomeQtsKeys) {
    const struct {
        std::uint32_t keysym;
        int key;
    } cases[] = {
        {0xff0d, Qt::Key_Return},
        {0xff8d, Qt::Key_Enter},
        {0xff1b, Qt::Key_Escape},
        {0xff08, Qt::Key_Backspace},
        {0xffff, Qt::Key_Delete},
        {0xff09, Qt::Key_Tab},
        {0xfe20, Qt::Key_Backtab},
        {0xff51, Qt::Key_Left},
        {0xff52, Qt::Key_Up},
        {0xff53, Qt::Key_Right},
        {0xff54, Qt::Key_Down},
        {0xff96, Qt::Key_Left},
        {0xffbe, Qt::Key_F1},
        {0xffc9, Qt::Key_F12},
        {0x20, Qt::Key_Space},
        {'a', Qt::Key_A},
        {'Z', Qt::Key_Z},
        {'5', Qt::Key_5},
        {',', Qt::Key_Comma},
        {0xe9, Qt::Key_Eacute},
        {0xc9, Qt::Key_Eacute},
        {0xf7, Qt::Key_division},
        {0xffe3, Qt::Key_Control},
        {0xffeb, Qt::Key_Meta},
        {0x010020ac, 0x20ac},
        {0x12345678, 0},
        {0xfd01, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keysym);
        EXPECT_EQ(qtKeyOf(c.keysym), c.key);
    }
}

TEST(WaylandKeysTest, ModifiersAreQtsModifiers) {
    EXPECT_EQ(qtModifiersOf(false, false, false, false), unsigned(Qt::NoModifier));
    EXPECT_EQ(qtModifiersOf(true, false, false, false), unsigned(Qt::ShiftModifier));
    EXPECT_EQ(qtModifiersOf(false, true, false, false), unsigned(Qt::ControlModifier));
    EXPECT_EQ(qtModifiersOf(false, false, true, false), unsigned(Qt::AltModifier));
    EXPECT_EQ(qtModifiersOf(false, false, false, true), unsigned(Qt::MetaModifier));
    EXPECT_EQ(qtModifiersOf(true, true, true, true),
              unsigned((Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier).toInt()));
}

// A held key repeats first after the delay, then at the rate, and stops as
// the key's hold ends, whichever way it ends.
TEST(WaylandKeysTest, AHeldKeyRepeatsAtTheCompositorsPace) {
    ManualClock clock;
    std::vector<std::uint32_t> repeats;
    KeyRepeat repeat([&](std::uint32_t key) { repeats.push_back(key); });
    repeat.setTiming(25, 200); // 40 ms apart after 200 ms

    repeat.pressed(30, true);
    clock.advance(0.19);
    EXPECT_TRUE(repeats.empty());
    clock.advance(0.02);
    EXPECT_EQ(repeats, std::vector<std::uint32_t>{30});
    clock.advance(0.02);
    EXPECT_EQ(repeats.size(), 1u);
    clock.advance(0.02);
    EXPECT_EQ(repeats.size(), 2u);
    clock.advance(0.4); // 0.65 s: the repeats of 0.2, 0.24 … 0.64 s
    EXPECT_EQ(repeats.size(), 12u);

    // Another key's release leaves the held one repeating; its own stops it.
    repeat.released(31);
    clock.advance(0.04);
    EXPECT_EQ(repeats.size(), 13u);
    repeat.released(30);
    EXPECT_FALSE(repeat.holding());
    clock.advance(2);
    EXPECT_EQ(repeats.size(), 13u);
}

TEST(WaylandKeysTest, ARepeatEndsWithANewKeyOrTheKeyboardLeaving) {
    ManualClock clock;
    std::vector<std::uint32_t> repeats;
    KeyRepeat repeat([&](std::uint32_t key) { repeats.push_back(key); });
    repeat.setTiming(10, 300);

    // A new key takes over, its delay starting again.
    repeat.pressed(30, true);
    clock.advance(0.35);
    repeat.pressed(48, true);
    clock.advance(0.25);
    EXPECT_EQ(repeats, std::vector<std::uint32_t>{30});
    clock.advance(0.05);
    EXPECT_EQ(repeats, (std::vector<std::uint32_t>{30, 48}));

    // A key that does not repeat (a modifier) ends the hold of the one before.
    repeat.pressed(42, false);
    clock.advance(1);
    EXPECT_EQ(repeats.size(), 2u);

    // Leaving the keyboard, before the first repeat or after.
    repeat.pressed(30, true);
    repeat.stop();
    clock.advance(1);
    repeat.pressed(30, true);
    clock.advance(0.3);
    repeat.stop();
    clock.advance(1);
    EXPECT_EQ(repeats.size(), 3u);
}

TEST(WaylandKeysTest, ARateOfNoneRepeatsNothing) {
    ManualClock clock;
    int repeats = 0;
    KeyRepeat repeat([&](std::uint32_t) { ++repeats; });
    repeat.pressed(30, true);
    repeat.setTiming(0, 600); // the compositor turns repeat off while a key is held
    clock.advance(2);
    repeat.pressed(30, true);
    clock.advance(2);
    EXPECT_EQ(repeats, 0);

    // A repeat ended from its own callback fires no more.
    repeat.setTiming(50, 100);
    repeat.pressed(30, true);
    int fromCallback = 0;
    KeyRepeat stopping([&](std::uint32_t) {
        ++fromCallback;
        stopping.stop();
    });
    stopping.setTiming(50, 100);
    stopping.pressed(30, true);
    clock.advance(1);
    EXPECT_EQ(fromCallback, 1);
    EXPECT_GT(repeats, 0);
}

} // namespace
} // namespace harbex::ui::wayland
