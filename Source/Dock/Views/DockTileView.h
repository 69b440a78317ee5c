#pragma once

#include "Dock/Core/DockImage.h"
#include "Dock/Layout/DockLayout.h"
#include "Dock/Model/LaunchPhase.h"
#include "Foundation/Date.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// How far a launching tile is moved away from the screen edge, scaled and faded at one moment.
struct LaunchMotion {
    double offset = 0;
    double scale = 1;
    double opacity = 1;
    bool operator==(const LaunchMotion&) const = default;
};

// The motion is a function of time alone, so every frame can compute it again
// without stored animation state; the launch always plays whole cycles.
LaunchMotion launchMotion(const std::optional<LaunchPhase>& launch, LaunchAnimation style, Date now,
                          double bounceHeight, bool reduceMotion);

// The short dip of a tile when one of its app's windows is minimized: 1 at rest, down to 0.9.
double nodFactor(const std::optional<Date>& nod, Date now, bool reduceMotion);

// Whether the tile needs frames: a launch with motion, or a nod still under way.
bool tileAnimates(const std::optional<LaunchPhase>& launch, LaunchAnimation style, const std::optional<Date>& nod,
                  Date now);

struct DockTileInput {
    DockImageRef icon;
    std::optional<LaunchPhase> launch;
    std::optional<Date> nod;
    bool dimmed = false;
    // Files are being dragged over the tile.
    bool highlighted = false;
    // The chevron's size while the tile's popup is open.
    std::optional<double> openChevron;
    double bounceHeight = 0;
    DockGeometry geo;
    std::function<void()> action;
    LaunchAnimation style = LaunchAnimation::bounce;
    // The app's badge text (app tiles only), drawn over the icon's top-right corner.
    std::optional<std::string> badge;
    // The progress the app shows (0…1), drawn as a bar across the icon's foot.
    std::optional<double> progress;
    // The app asks for the user's attention: the tile hops as a launching one
    // does, whatever the launch animation, until it no longer asks.
    bool attention = false;
    double iconLength = 0;
    // What a screen reader calls the tile: the item's name.
    std::string name;
    // Test id of the tile's parts: "<id>" for the moving button, "<id>.icon", "<id>.chevron", "<id>.badge".
    std::string testId;
};

// One icon tile: the icon, the launch motion, the dimmed look, the drop
// highlight and the open chevron. It is a button that runs `action`.
ui::View DockTileView(const DockTileInput& input);

// A progress bar for an icon of that length: a dark track with a light fill.
ui::View DockProgressBar(double progress, double iconLength, const std::string& testId = "progress");

// The running indicator: fainter for an app running without windows.
ui::View RunningDot(bool backgroundOnly);

// Shown over a tile while its popup is open; points at the dock's edge.
ui::View OpenTileChevron(double size, DockPlacement placement);

} // namespace harbex
