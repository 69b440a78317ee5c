#pragma once

// A keyboard of the test's own on a compositor that has no input devices (a
// headless sway): a virtual keyboard with a US keymap that types letters and
// presses keys, as a user would. The compositor is the one WAYLAND_DISPLAY
// names when it is made.

#include <memory>
#include <string>

namespace harbex::testing {

class VirtualKeyboard {
public:
    VirtualKeyboard();
    ~VirtualKeyboard();
    VirtualKeyboard(const VirtualKeyboard&) = delete;
    VirtualKeyboard& operator=(const VirtualKeyboard&) = delete;

    bool ready() const;
    const std::string& whyNot() const;

    // Types small letters and spaces.
    void type(const std::string& text);
    // Presses and releases a key by the kernel's number (KEY_ESC, KEY_ENTER…).
    void press(unsigned key);
    // Holds a key down until it is let go.
    void hold(unsigned key);
    void letGo(unsigned key);
    // The modifiers held from now on, as the keymap's masks (shift 1, control 4,
    // alt 8): a virtual keyboard's keys change none by themselves.
    void holdModifiers(unsigned mask);
    static constexpr unsigned shift = 1, control = 4, alt = 8;

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace harbex::testing
