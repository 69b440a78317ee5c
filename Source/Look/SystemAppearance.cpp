/*
 * Picks the window's grey for dark or light and holds the one shared appearance, built on first
 * use.
 */
#include "Look/SystemAppearance.h"

namespace harbex {

Color SystemAppearance::windowBackground() const {
    return isDark ? Color::rgb255(0x32, 0x32, 0x32) : Color::rgb255(0xEC, 0xEC, 0xEC);
}

SystemAppearance& SystemAppearance::current() {
    static SystemAppearance appearance;
    return appearance;
}

} // namespace harbex
