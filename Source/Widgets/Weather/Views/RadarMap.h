#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"
#include "Widgets/Weather/RadarCoordinator.h"

#include <memory>
#include <string>

namespace harbex {

class HttpClient;

// The rain radar map of the weather popup: a plain map around the place with a
// pin, zoom buttons and dragging, under the newest radar frame's tiles. Each
// map reads the radar once, when it is first built; it keeps its first region
// and radar while it stays on screen.
struct RadarMap {
    double latitude = 0;
    double longitude = 0;
    std::string serviceBase;    // the radar service; empty: no radar
    HttpClient* http = nullptr; // the shared client when none
    Size canvas{262, 360};      // the most the map can show; it is clipped to its frame
    std::string identity = "weather.radar";

    static constexpr double regionMetres = 700000; // north to south and east to west at first
    static constexpr double minimumZoom = 1, maximumZoom = 12;
    // The zoom at which the region fits a map of `points` across.
    static double initialZoom(double latitude, double points = 240);

    // The map as it stands: `coordinator` gives the radar (none: a map without one).
    struct Camera {
        Point centre; // unit world
        double zoom = 0;
        bool operator==(const Camera&) const = default;
    };
    ui::View body() const;
    ui::View map(const Camera& camera, weather::RadarCoordinator* coordinator) const;
};

} // namespace harbex
