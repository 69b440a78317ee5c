#pragma once

#include "Platform/ScreenCapture.h"

namespace harbex {

// Draws the picture of a simulated window (its title bar, colour and shapes)
// for screen capture, so that previews tell windows apart. A QGuiApplication
// must exist.
namespace WindowPicture {
CapturedImage draw(const SimulatedWindow& window, int width, int height);
// Adds the PNG of a real window's captured pixels.
void encode(CapturedImage& captured);
// Makes screen capture draw and encode with these.
void install(ScreenCapture& capture = ScreenCapture::shared());
} // namespace WindowPicture

} // namespace harbex
