#pragma once

#include "Platform/HotKeys.h"

#include <cstdint>
#include <optional>

namespace harbex {

// Hot keys as the X11 desktop's own: grabbed on the root window, so that they
// reach the dock whichever program has the keyboard. A combination another
// program grabbed first is refused, as the Mac refuses a hot key another
// application registered (the profile hot keys then leave it out).
namespace DesktopHotKeys {

// Hands `keys` to the X server when the application runs on X11; false (and
// nothing changes) elsewhere.
bool install(HotKeys& keys = HotKeys::shared());

// The X key symbol of a Mac virtual key code of the main keyboard's digits
// and letters; none for other keys.
std::optional<std::uint32_t> keysym(std::uint32_t keyCode);
// X's modifier mask for the Mac's modifier bits: Control, Option as Alt (Mod1),
// Shift, Command as Super (Mod4).
std::uint16_t modifierMask(std::uint32_t modifiers);

} // namespace DesktopHotKeys

} // namespace harbex
