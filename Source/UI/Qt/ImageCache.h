#pragma once

// Decoded images for the renderer and layout. Private to the UI layer.

#include "UI/View.h"

#include <QImage>

#include <functional>
#include <optional>
#include <string>

namespace harbex::ui {

// Where the picture of an app that is not a bundle (a Linux desktop entry,
// "….desktop") lies; the application sets it, none leaves such apps without one.
using AppIconLocator = std::function<std::optional<std::string>(const std::string& appPath)>;
AppIconLocator& appIconLocator();

// The image a node shows (files and app icons are decoded once and kept), or a null image.
QImage imageFor(const ImageProps& props);
// The natural size in points (a null image is 0 × 0).
Size imageNaturalSize(const ImageProps& props);

// A premultiplied picture of `props` for drawing at `pixels` device pixels. A size at
// rest (asked for in the last frame too, or `still` for a one-off picture) gets its
// own smoothly scaled copy, kept, and the answer is that size exactly (`exact` true).
// A size that changes every frame (a magnified tile) gets the smallest kept
// reduction at least as large, for the painter to scale.
struct ScaledImage {
    QImage image;
    bool exact = false;
};
ScaledImage scaledImageFor(const ImageProps& props, QSize pixels, bool still);
// The same, for the picture `imageFor(props)` gave (a draw has it already).
ScaledImage scaledImageFor(const ImageProps& props, const QImage& source, QSize pixels, bool still);
// A window's renderer starts a frame: what sizes are at rest is judged frame by frame.
void beginImageFrame();

} // namespace harbex::ui
