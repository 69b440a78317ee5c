#pragma once

// Decoded images for the renderer and layout. Private to the UI layer.

#include "UI/View.h"

#include <QImage>

#include <cstddef>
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
// A window's renderer starts a frame: what sizes are at rest is judged frame by frame.
void beginImageFrame();

// `reduction` (a picture `scaledImageFor` gave for a moving tile) scaled to `pixels` as the
// painter's smooth drawImage scales it into a rectangle of whole pixels, so that drawing the
// copy unscaled at that rectangle's corner shows the same pixels. A magnified sweep passes
// its tiles through the same sizes again and again: the copies are kept, least recently
// drawn going first once they pass `movingCopyBytes`, and those made from a picture go when
// its reductions do. A null image when none is kept (the bound is 0, or the copy alone would
// crowd the others out): the caller scales the reduction itself.
QImage movingCopyFor(const QImage& reduction, QSize pixels);
// The bytes the moving tiles' copies may take, and those they take now.
void setMovingCopyBytes(std::size_t bytes);
std::size_t movingCopyBytes();
std::size_t movingCopyBytesKept();

} // namespace harbex::ui
