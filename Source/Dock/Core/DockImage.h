#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"

#include <memory>

namespace harbex {

// A tile picture: a view that draws itself sharp at whatever size it is shown,
// with the nominal size it was made for. Shared, so a cache hands out the same object.
struct DockImage {
    ui::View view;
    Size size;
};

using DockImageRef = std::shared_ptr<const DockImage>;

} // namespace harbex
