#pragma once

#include "Foundation/Geometry.h"

#include <cstdint>
#include <string>
#include <sys/types.h>

namespace harbex {

// One window or hidden tab of another app, as the window store lists it.
struct AppWindowTarget {
    std::uint32_t id = 0; // window-server window number
    pid_t pid = 0;
    std::string title;
    bool isFocused = false;
    bool isMinimized = false;
    bool isOnScreen = false;
    bool isTab = false;
    Rect bounds; // window-list bounds: origin at the top left of the main display
    bool operator==(const AppWindowTarget&) const = default;
};

} // namespace harbex
