#include "Dock/System/BesideMacDock.h"

#include "Dock/Core/DockMode.h"
#include "Dock/System/SystemDockController.h"

namespace harbex {

namespace {
std::optional<DockPlacement>& lastEdge() {
    static std::optional<DockPlacement> edge;
    return edge;
}
} // namespace

bool BesideMacDock::isActive() {
    return UserDefaults::standard()->boolValue(key) && DockModes::current() != DockMode::replace;
}

BesideMacDock::Measurement BesideMacDock::measure() {
    Measurement measurement;
    // The macOS Dock has no top edge; anything unreadable is its default, the bottom.
    if (auto orientation = SystemDockController::userValue("orientation")) {
        const auto text = orientation->asString();
        if (text == "left")
            measurement.edge = DockPlacement::left;
        else if (text == "right")
            measurement.edge = DockPlacement::right;
    }
    lastEdge() = measurement.edge;
    return measurement;
}

std::optional<DockPlacement> BesideMacDock::measured() { return lastEdge(); }

void BesideMacDock::forgetMeasurement() { lastEdge().reset(); }

} // namespace harbex
