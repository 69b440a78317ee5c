#include "Dock/Views/TrashGulp.h"

#include <string>

namespace harbex::TrashGulp {

namespace {

// Three spring steps: the first two firm (no bounce), the last one settling with a little.
ui::KeyframeTrack gulpTrack(double first, double second) {
    return ui::KeyframeTrack{1,
                             {ui::Keyframe::spring(first, 0.13, 0.5, 1), ui::Keyframe::spring(second, 0.13, 0.5, 1),
                              ui::Keyframe::spring(1, 0.3, 0.5, 0.7)}};
}

// The same track mapped through v → k (1 − v): an offset that holds one edge
// still while the factor scales the tile about its centre.
ui::KeyframeTrack holding(const ui::KeyframeTrack& factor, double k) {
    ui::KeyframeTrack offset{0, factor.keyframes};
    for (auto& keyframe : offset.keyframes)
        keyframe.value = k * (1 - keyframe.value);
    return offset;
}

} // namespace

ui::KeyframeTrack alongTrack() { return gulpTrack(0.94, 1.08); }
ui::KeyframeTrack depthTrack() { return gulpTrack(1.14, 0.9); }

Stretch at(double elapsed) { return {alongTrack().valueAt(elapsed), depthTrack().valueAt(elapsed)}; }

ui::View apply(const ui::View& content, int trigger, DockPlacement placement, Size size) {
    using P = ui::KeyframeProperty;
    const ui::KeyframeTrack along = alongTrack(), depth = depthTrack();
    std::vector<ui::PropertyTrack> tracks;
    switch (placement) {
    case DockPlacement::bottom:
    case DockPlacement::top: {
        const double half = size.height / 2 * (placement == DockPlacement::bottom ? 1 : -1);
        tracks = {{P::scaleX, along}, {P::scaleY, depth}, {P::offsetY, holding(depth, half)}};
        break;
    }
    case DockPlacement::left:
    case DockPlacement::right: {
        const double half = size.width / 2 * (placement == DockPlacement::right ? 1 : -1);
        tracks = {{P::scaleX, depth}, {P::scaleY, along}, {P::offsetX, holding(depth, half)}};
        break;
    }
    }
    return content.keyframeAnimation("gulp:" + std::to_string(trigger), std::move(tracks));
}

} // namespace harbex::TrashGulp
