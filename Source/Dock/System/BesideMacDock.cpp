/*
 * Works out where something placed beside the macOS Dock belongs: the screen edge and a point just
 * past the Dock's thickness. `takeMeasurement` combines the Dock's orientation and tile size with
 * the screen and, when Accessibility allows, the real middle of its tile list. `refresh` keeps the
 * result in one process-wide spot and can announce a change; `measure` refreshes quietly, while
 * `measured` and `measuredSpot` return what is stored without measuring.
 */
#include "Dock/System/BesideMacDock.h"

#include "Dock/Core/DockMode.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/MacDockElements.h"
#include "Platform/Permissions.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/Workspace.h"

#include <algorithm>

namespace harbex {

namespace {

std::optional<BesideMacDock::Spot>& stored() {
    static std::optional<BesideMacDock::Spot> spot;
    return spot;
}

std::function<std::optional<BesideMacDock::Screen>()>& screenProvider() {
    static std::function<std::optional<BesideMacDock::Screen>()> provider;
    return provider;
}

// A provider that is set decides alone: when it returns none, the displays aren't tried. Without
// one, the first display is used, with its full frame standing as the visible frame too.
std::optional<BesideMacDock::Screen> primaryScreen() {
    if (auto& provider = screenProvider())
        return provider();
    auto displays = SimulatedWorld::shared().displays();
    if (displays.empty())
        return std::nullopt;
    return BesideMacDock::Screen{displays.front().frame, displays.front().frame, displays.front().scale};
}

// A property list may hold 48 as an integer or 48.5 as a real, so both are tried.
std::optional<double> number(const std::optional<PlistValue>& value) {
    if (!value)
        return std::nullopt;
    if (auto whole = value->asInteger())
        return static_cast<double>(*whole);
    return value->asReal();
}

// The middle of the macOS Dock's list of tiles, read through Accessibility and
// turned from its top-left origin into the screen's bottom-left one.
std::optional<Point> macDockCenter(const BesideMacDock::Screen& screen) {
    if (Permissions::shared().status(Permission::accessibility) != PermissionStatus::allowed)
        return std::nullopt;
    auto docks = Workspace::shared().runningApplicationsWithIdentifier("com.apple.dock");
    if (docks.empty())
        return std::nullopt;
    auto children = MacDockElements::children(docks.front()->processIdentifier());
    if (!children)
        return std::nullopt;
    auto list = std::find_if(children->begin(), children->end(),
                             [](const DockListElement& child) { return child.role == "AXList"; });
    // A list without a usable size has no meaningful middle, so the caller falls back to the
    // screen's.
    if (list == children->end() || !list->frame || list->frame->width() <= 0 || list->frame->height() <= 0)
        return std::nullopt;
    const Rect& frame = *list->frame;
    // On a screen whose top is at 900, a list starting at 830 with a height of 60 has its middle
    // 860 down, which becomes y = 40.
    return Point{frame.minX() + frame.width() / 2, screen.frame.maxY() - (frame.minY() + frame.height() / 2)};
}

BesideMacDock::Spot takeMeasurement() {
    auto screen = primaryScreen();
    if (!screen)
        return {DockPlacement::bottom, Point{0, 0}};

    DockPlacement edge = DockPlacement::bottom;
    if (auto orientation = SystemDockController::userValue("orientation")) {
        const auto placement = dockPlacementNamed(orientation->asString().value_or(""));
        // An absent, unknown or "top" orientation leaves the edge at the bottom, so the switch
        // below needs no case for the top.
        if (placement && placement != DockPlacement::top)
            edge = *placement;
    }
    const double tileSize =
        number(SystemDockController::userValue("tilesize")).value_or(BesideMacDock::defaultTileSize);
    const double thickness = BesideMacDock::macDockThickness(tileSize);
    const double gap = BesideMacDock::gap(screen->backingScale);
    const auto center = macDockCenter(*screen);
    const double middleAcross = center ? center->y : (screen->frame.minY() + screen->visibleFrame.maxY()) / 2;

    // Thickness and gap move the point inwards from the chosen edge; the other coordinate follows
    // the middle of the Dock's list, or of the screen when that can't be read.
    switch (edge) {
    case DockPlacement::left: return {edge, Point{screen->frame.minX() + thickness + gap, middleAcross}};
    case DockPlacement::right: return {edge, Point{screen->frame.maxX() - thickness - gap, middleAcross}};
    default: return {edge, Point{center ? center->x : screen->frame.midX(), screen->frame.minY() + thickness + gap}};
    }
}

} // namespace

bool BesideMacDock::isActive() {
    return DockModes::besideMacDock() && DockSettings::moveBesideMacDock.get(*UserDefaults::standard()) &&
           DockModes::current() != DockMode::replace;
}

const SettingKeys& BesideMacDock::activeSettings() {
    static const SettingKeys read{&DockSettings::moveBesideMacDock, &DockSettings::dockMode};
    return read;
}

void BesideMacDock::setScreenProvider(std::function<std::optional<Screen>()> provider) {
    screenProvider() = std::move(provider);
}

// The tile, padding on both sides and a further margin, each with a minimum that takes over for
// small tiles. A tile size of 48 gives 48 + 15.36 + 3.36 = 66.72; 32 gives 32 + 12 + 3 = 47.
double BesideMacDock::macDockThickness(double tileSize) {
    return tileSize + 2 * std::max(0.16 * tileSize, 6.0) + std::max(0.07 * tileSize, 3.0);
}

// Converts pixels to points, so a scale of 2 halves the value. Scales of 1 or less, zero included,
// count as 1, which also avoids a division by zero.
double BesideMacDock::gap(double backingScale) { return gapInPixels / (backingScale <= 1 ? 1 : backingScale); }

void BesideMacDock::refresh(bool notify) {
    const Spot spot = takeMeasurement();
    if (stored() == spot)
        return;
    // Stored before the notification goes out, so observers that read the spot get the new one.
    stored() = spot;
    if (notify)
        NotificationCenter::shared().post(dockPositionChanged);
}

BesideMacDock::Spot BesideMacDock::measure() {
    refresh(false);
    // There is a value here even on the first call, since an empty store never equals a spot and
    // `refresh` then fills it.
    return *stored();
}

std::optional<DockPlacement> BesideMacDock::measured() {
    if (!stored())
        return std::nullopt;
    return stored()->edge;
}

std::optional<BesideMacDock::Spot> BesideMacDock::measuredSpot() { return stored(); }

void BesideMacDock::forgetMeasurement() { stored().reset(); }

} // namespace harbex
