#pragma once

#include "UI/Qt/Scene.h"

#include <functional>

namespace harbex::testing {

// Makes `change` in `scene` and brings the scene up to date: at once, or in a linear
// one-second transaction shown half-way through.
inline void changeScene(ui::Scene& scene, const std::function<void()>& change, bool halfwayThroughAnAnimation) {
    if (halfwayThroughAnAnimation) {
        ui::withAnimation(ui::Animation::linear(1), change);
        scene.update();
        scene.advance(0.5);
        return;
    }
    change();
    scene.update();
}

// How many more times `taps` counts after a press and a release at `at`.
inline int tapsAt(ui::Scene& scene, const int& taps, Point at) {
    const int before = taps;
    scene.pointerDown(at);
    scene.pointerUp(at);
    return taps - before;
}

} // namespace harbex::testing
