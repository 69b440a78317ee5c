#pragma once

#include "Foundation/Published.h"
#include "Look/DockGlassStyle.h"

namespace harbex {

// The dock's current glass for everything drawn in the dock's material outside
// the dock itself: popup surfaces, widget card backgrounds, the profile
// editor's dock preview. The panel controller writes it with every new style.
class DockAppearance {
public:
    static DockAppearance& shared();
    // Tests start over.
    static void resetShared();

    DockAppearance() = default;
    DockAppearance(const DockAppearance&) = delete;
    DockAppearance& operator=(const DockAppearance&) = delete;

    Published<DockGlassStyle> glass;
};

} // namespace harbex
