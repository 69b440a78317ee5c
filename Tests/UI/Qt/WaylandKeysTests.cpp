#include "UI/Qt/WaylandKeys.h"

#include <Qt>

#include <gtest/gtest.h>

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

} // namespace
} // namespace harbex::ui::wayland
