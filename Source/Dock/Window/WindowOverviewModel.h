#pragma once

#include "Dock/Window/AppWindowTarget.h"
#include "Dock/Window/WindowImage.h"
#include "Dock/Window/WindowRoster.h"
#include "Foundation/Published.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

class AppWindowStore;

// What the window overview draws. Main thread only.
class WindowOverviewModel {
public:
    struct Window {
        AppWindowTarget target;
        WindowImageRef image;
        double aspect = 1.5; // already clamped to 0.4 … 3.2
        // The same window with the very same picture; the aspect does not count.
        bool operator==(const Window& other) const { return target == other.target && image == other.image; }
    };

    Published<std::string> appName;
    Published<std::optional<std::string>> appIcon; // the app's bundle path
    Published<std::vector<Window>> windows;
    Published<Size> size;
    Published<bool> appeared{false};
    Published<WindowDrag> drag;
    std::function<void(const AppWindowTarget&)> onSelect = [](const AppWindowTarget&) {};
    std::function<void()> onDismiss = [] {};

    void move(std::uint32_t dragged, std::uint32_t target);
    void commitOrder(AppWindowStore& store);
    void commitOrder();
    std::vector<Rect> frames() const;
};

} // namespace harbex
