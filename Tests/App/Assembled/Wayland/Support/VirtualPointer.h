#pragma once

// A pointer of the test's own on a compositor that has no input devices (a
// headless sway): a virtual pointer device that moves to places of the output
// and presses buttons, as a mouse would. The compositor is the one
// WAYLAND_DISPLAY names when it is made.

#include <memory>
#include <string>

namespace harbex::testing {

class VirtualPointer {
public:
    // `width` and `height`: the output's size, in its logical pixels.
    VirtualPointer(int width, int height);
    ~VirtualPointer();
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    // Whether the compositor gave us a pointer; whyNot() says why not.
    bool ready() const;
    const std::string& whyNot() const;

    void moveTo(int x, int y);
    // A press and a release of the left (or right) button where the pointer is.
    void click(bool right = false);
    // The left button held down (a drag begins) and let go.
    void press();
    void release();

    struct State;

private:
    void button(bool down);
    std::unique_ptr<State> state;
};

} // namespace harbex::testing
