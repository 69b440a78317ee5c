#pragma once

#include "UI/View.h"

namespace harbex {

// The launcher tile's artwork, side × side points: a rounded plate whose body
// fills 824 of 1024 units of the square, holding a three-by-three grid of app
// tiles. Drawn with shapes, so it is sharp at every size the dock shows it.
ui::View LauncherIcon(double side);

} // namespace harbex
