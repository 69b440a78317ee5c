#pragma once

#include "Foundation/Color.h"
#include "Look/DockGlassStyle.h"
#include "UI/View.h"

#include <memory>

namespace harbex {

namespace DockTint {

// The colour picker's round samples, each a square PNG `diameter` points
// across at `scale` pixels a point: the fill in the square inset by 2 points,
// then a 2-point ring in the label colour at 35 % on the oval inset by 1 point.

// A plain disc of `color` filling the square, without the ring.
std::shared_ptr<const ui::EncodedImage> plainSwatch(const Color& color, double diameter, double scale = 2);
// A disc of `color`.
std::shared_ptr<const ui::EncodedImage> swatch(const Color& color, double diameter, double scale = 2);
// The appearance-following tint: a white disc whose left half is black.
std::shared_ptr<const ui::EncodedImage> automaticSwatch(double diameter, double scale = 2);
// No tint: no fill, a red stroke from the bottom-left to the top-right corner.
std::shared_ptr<const ui::EncodedImage> noneSwatch(double diameter, double scale = 2);
// A custom colour: a hue wheel with a soft white centre.
std::shared_ptr<const ui::EncodedImage> rainbowSwatch(double diameter, double scale = 2);

} // namespace DockTint

// Sets the content's colour scheme to the one that reads on `glass`, so that a
// popup's text matches the glass beneath it.
ui::View matchingSolidColor(const ui::View& content, const DockGlassStyle& glass);

} // namespace harbex
