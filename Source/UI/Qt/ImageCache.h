#pragma once

// Decoded images for the renderer and layout. Private to the UI layer.

#include "UI/View.h"

#include <QImage>

namespace harbex::ui {

// The image a node shows (files and app icons are decoded once and kept), or a null image.
QImage imageFor(const ImageProps& props);
// The natural size in points (a null image is 0 × 0).
Size imageNaturalSize(const ImageProps& props);

} // namespace harbex::ui
