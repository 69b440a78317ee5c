#pragma once

#include "Dock/Core/AppIconCustomizations.h"
#include "Foundation/Color.h"

#include <cstdint>
#include <vector>

namespace harbex {

// A bitmap as the icon filters see it: width × height pixels of red, green,
// blue and alpha, 8 bits each, row by row, not premultiplied.
struct RGBAImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    RGBAImage() = default;
    RGBAImage(int width, int height) : width(width), height(height), pixels(std::size_t(width) * height * 4, 0) {}
    std::uint8_t* at(int x, int y) { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    const std::uint8_t* at(int x, int y) const { return pixels.data() + (std::size_t(y) * width + x) * 4; }
    bool operator==(const RGBAImage&) const = default;
};

// The colour changes of an icon customization, on our own pixels. Each keeps
// every pixel's alpha; grey stays grey under a hue turn.
namespace IconFilters {

// Turns the hue by `degrees` about the grey axis.
void hueAdjust(RGBAImage& image, double degrees);
// Mixes with the pixel's luminance by `saturation` (0 grey, 1 unchanged), then
// adds `brightness` to each channel; contrast stays 1.
void colorControls(RGBAImage& image, double saturation, double brightness);
// The pixel's luminance in `color`, mixed over the pixel by `intensity`.
void colorMonochrome(RGBAImage& image, const Color& color, double intensity);
// Every pixel takes its alpha from `mask` (same size), so the result keeps
// exactly the unfiltered picture's transparency.
void blendWithAlphaMask(RGBAImage& image, const RGBAImage& mask);

// The hue, saturation, brightness and tint of `customization` applied in that
// order, skipping those at their neutral value and a tint that is not
// "#RRGGBB"; the transparency of `base` is kept exactly.
RGBAImage apply(const RGBAImage& base, const AppIconCustomization& customization);
// Whether any colour change is asked for.
bool changesColors(const AppIconCustomization& customization);

} // namespace IconFilters

} // namespace harbex
