#pragma once

// Scroll views: the events they take, the geometry they report and the
// position they are asked to show.

#include "Foundation/Geometry.h"
#include "UI/Alignment.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace harbex::ui {

// The phase of one wheel or trackpad event: a wheel has none; a trackpad begins, changes and ends
// a gesture, and the system may then send momentum events.
enum class ScrollPhase { none, began, changed, ended, momentum };

struct ScrollEvent {
    double dx = 0, dy = 0; // points; positive scrolls the content towards its end
    ScrollPhase phase = ScrollPhase::none;
    bool precise = false; // a trackpad or another device with pixel deltas
};

// What a scroll view is doing, as it reports it.
enum class ScrollActivity { idle, tracking, interacting, decelerating, animating };

// A scroll view's geometry, reported to its view whenever it changes.
struct ScrollGeometry {
    Point offset;
    Size contentSize, containerSize;
    ScrollActivity activity = ScrollActivity::idle;
    // The content's children that lie (partly) inside the viewport, by identity: their explicit id
    // or their position; the renderer can skip the others.
    std::vector<std::string> visibleIds;
    Point maxOffset() const {
        return {std::max(0.0, contentSize.width - containerSize.width),
                std::max(0.0, contentSize.height - containerSize.height)};
    }
    bool operator==(const ScrollGeometry&) const = default;
};

// Where a scroll view should be: at the child with identity `id` (placed at `anchor`), or at an
// offset along its axis. The view scrolls each time the value changes, animated inside
// `withAnimation`.
struct ScrollPosition {
    std::string id;
    Alignment anchor = Alignment::top;
    std::optional<double> offset;
    static ScrollPosition to(std::string id, Alignment anchor = Alignment::top) {
        return {std::move(id), anchor, std::nullopt};
    }
    static ScrollPosition at(double offset) { return {{}, Alignment::top, offset}; }
    bool operator==(const ScrollPosition&) const = default;
};

// Where a scroll view is asked to be and where it comes to rest.
struct ScrollProps {
    std::optional<ScrollPosition> position;
    std::optional<double> snapStep; // 0: the viewport's length
};

} // namespace harbex::ui
