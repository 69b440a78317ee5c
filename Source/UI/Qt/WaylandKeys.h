#pragma once

// The keys a Wayland compositor sends (as the keymap turns them into keysyms)
// in the words of Qt's key events, so that the keys typed into one of our
// surfaces reach the scene as those typed into a Qt window do.

#include "Foundation/MainQueue.h"

#include <cstdint>
#include <functional>

namespace harbex::ui::wayland {

// Qt's key code (Qt::Key) for a keysym; 0 for one Qt has no code for.
int qtKeyOf(std::uint32_t keysym);

// Qt's keyboard modifiers (Qt::KeyboardModifiers) for which of the keymap's
// shift, control, alt and logo modifiers are active.
unsigned qtModifiersOf(bool shift, bool control, bool alt, bool logo);

// A held key's repeats, as the compositor asks for them (wl_keyboard's
// repeat_info): the first `delay` milliseconds after the press, then `rate`
// a second, on the main queue's timers, until the key is let go, another key
// is pressed or the keyboard leaves our surfaces. A rate of 0 repeats nothing.
class KeyRepeat {
public:
    // `repeat` is handed the held key each time it repeats.
    explicit KeyRepeat(std::function<void(std::uint32_t key)> repeat) : repeat_(std::move(repeat)) {}
    ~KeyRepeat() { stop(); }
    KeyRepeat(const KeyRepeat&) = delete;
    KeyRepeat& operator=(const KeyRepeat&) = delete;

    void setTiming(int rate, int delayMilliseconds);
    // A key went down (`repeats`: whether the keymap lets it repeat) or up.
    void pressed(std::uint32_t key, bool repeats);
    void released(std::uint32_t key);
    void stop();
    bool holding() const { return held_ != 0; }

private:
    std::function<void(std::uint32_t)> repeat_;
    int rate_ = 25;          // the protocol's default until the compositor says
    int delay_ = 600;        // milliseconds
    std::uint32_t held_ = 0; // 0: none (the kernel has no key 0)
    TaskHandle first_;
    Timer timer_;
};

} // namespace harbex::ui::wayland
