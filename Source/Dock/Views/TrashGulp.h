#pragma once

#include "Look/DockPlacement.h"
#include "UI/View.h"

namespace harbex {

// The Trash tile's squash and stretch when items arrive: held at its edge on
// the screen side, it first stretches away from the screen while narrowing,
// then squashes towards it while widening, then settles with a small bounce.
namespace TrashGulp {

// The two factors at a moment of the gulp, 1 at rest.
struct Stretch {
    double along = 1; // along the bar
    double depth = 1; // across the bar, away from the screen edge
};

inline constexpr double duration = 0.56; // seconds, the longest track

ui::KeyframeTrack alongTrack();
ui::KeyframeTrack depthTrack();
Stretch at(double elapsed);

// `content` (the tile, `size` points) gulping each time `trigger` changes.
ui::View apply(const ui::View& content, int trigger, DockPlacement placement, Size size);

} // namespace TrashGulp

} // namespace harbex
