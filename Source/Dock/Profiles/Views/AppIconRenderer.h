#pragma once

#include "Dock/Core/AppIconCustomizations.h"
#include "Dock/Core/IconFilters.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string>

namespace harbex {

// Draws customized app icons and brings pictures into the pictures folder:
// the image side of the icon customizations (the records and their folder are
// AppIconCustomizations'). Safe from any thread.
namespace AppIconRenderer {

inline constexpr int renderPixels = 512;   // a 256-point result at two pixels a point
inline constexpr int picturePixels = 1024; // imported pictures

// `icon` (an encoded image) as `customization` wants it: the picture instead
// of it when one is set and loads (cut to the icon shape when asked), then the
// colour changes, keeping the base's transparency. A 512-pixel PNG; the icon's
// own bytes when nothing is customized.
std::shared_ptr<const ui::EncodedImage> render(const std::shared_ptr<const ui::EncodedImage>& icon,
                                               const AppIconCustomization& customization);
// `apply(to:path:)`: the icon itself unless the path has a customization.
std::shared_ptr<const ui::EncodedImage> apply(const std::shared_ptr<const ui::EncodedImage>& icon,
                                              const std::string& path);

// Makes `render` the icon customizations' renderer, so the dock draws every
// customized icon with all its filters. The application calls it at start.
void install();

// Copies the image at `path` into the pictures folder as a 1024-pixel square
// PNG (stretched, whatever its aspect) named "<UUID>.png"; the name, or none
// when the image does not load or cannot be written.
std::optional<std::string> importPicture(const std::string& path);

// The picture on an 1024-point canvas: an 824-point rounded square with a soft
// shadow under it, the picture scaled to fill it and clipped to it.
RGBAImage shaped(const RGBAImage& picture);

// Decoding and encoding between the filters' bitmaps and encoded images.
std::optional<RGBAImage> decode(const ui::EncodedImage& image);
std::optional<RGBAImage> decodeFile(const std::string& path);
std::shared_ptr<const ui::EncodedImage> encode(const RGBAImage& image);
// Drawn into a square bitmap of `pixels`, stretched to it.
RGBAImage scaled(const RGBAImage& image, int pixels);

} // namespace AppIconRenderer

} // namespace harbex
