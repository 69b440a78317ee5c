#pragma once

#include "UI/Qt/Windows.h"
#include "UI/View.h"

#include <functional>
#include <memory>

namespace harbex {

// What a new user sees first: a window that says what Harbex is, with a button
// that completes the setup and shows the dock. The dock stays hidden while it
// is open. Main thread only.
class SetupWindow {
public:
    static constexpr const char* title = "Welcome to Harbex";
    static constexpr const char* buttonTitle = "Get Started";

    // The window's content; `start` runs when the button is pressed.
    static ui::View content(std::function<void()> start);

    // Opens the window; `completed` runs once the user pressed the button,
    // after "onboardingCompleted" was stored and the window closed.
    void show(std::function<void()> completed);
    void close();
    bool isVisible() const;
    ui::Window* window() { return window_.get(); }

private:
    std::unique_ptr<ui::Window> window_;
};

} // namespace harbex
