#pragma once

// The keys a Wayland compositor sends (as the keymap turns them into keysyms)
// in the words of Qt's key events, so that the keys typed into one of our
// surfaces reach the scene as those typed into a Qt window do.

#include <cstdint>

namespace harbex::ui::wayland {

// Qt's key code (Qt::Key) for a keysym; 0 for one Qt has no code for.
int qtKeyOf(std::uint32_t keysym);

// Qt's keyboard modifiers (Qt::KeyboardModifiers) for which of the keymap's
// shift, control, alt and logo modifiers are active.
unsigned qtModifiersOf(bool shift, bool control, bool alt, bool logo);

} // namespace harbex::ui::wayland
