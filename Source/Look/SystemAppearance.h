#pragma once

#include "Foundation/Color.h"

namespace harbex {

// What the dock's colours need of the system's look. The application keeps it
// current from the windowing system (dark or light, the accent colour); tests
// set it. Main thread only.
struct SystemAppearance {
    bool isDark = false;
    Color accent = Color::blue;

    // The window background of the current appearance.
    Color windowBackground() const;

    static SystemAppearance& current();
};

} // namespace harbex
