/*
 * Owns the launcher's one controller, builds it on first need from the stored wiring and the
 * shared services, and forwards the dock's calls to it. Opening or preparing creates the
 * controller, while closing, dock clicks and the visibility query never do, so they have no effect
 * before first use.
 */
#include "Dock/Launchpad/Views/Launcher.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/Views/LaunchpadController.h"
#include "Dock/Launchpad/Views/QtLauncherWindow.h"
#include "Foundation/UserDefaults.h"
#include "Search/SpotlightSearch.h"

namespace harbex {

Launcher& Launcher::shared() {
    static Launcher launcher;
    return launcher;
}

void Launcher::configure(Wiring newWiring) {
    wiring = std::move(newWiring);
    // The controller takes its copy of the wiring when it is built, so the old one is dropped and
    // the next use picks up the new values.
    controller_.reset();
}

LaunchpadController& Launcher::controller() {
    if (!controller_) {
        LaunchpadController::Services s;
        s.window = std::make_unique<QtLauncherWindow>();
        s.library = &AppLibrary::shared();
        s.usage = &AppUsage::shared();
        s.dock = wiring.dock;
        s.defaults = UserDefaults::standard();
        s.doubleClickInterval = wiring.doubleClickInterval;
        s.makeSearch = [] { return std::make_unique<SpotlightSearch>(); };
        s.trace = wiring.trace;
        controller_ = std::make_unique<LaunchpadController>(std::move(s));
        // The callback is looked up in the wiring at each change, and an empty one is skipped.
        controller_->onVisibilityChange = [this](bool visible) {
            if (wiring.onVisibilityChange)
                wiring.onVisibilityChange(visible);
        };
    }
    return *controller_;
}

void Launcher::toggle(const Rect& area, const Rect& tile) { controller().toggle(area, tile); }

void Launcher::prepare(const Rect& area) { controller().prepare(area); }

void Launcher::close() {
    if (controller_)
        controller_->close();
}

void Launcher::dockClicked(Point screenLocation) {
    if (controller_)
        controller_->dockClicked(screenLocation);
}

bool Launcher::isVisible() const { return controller_ && controller_->isVisible(); }

void Launcher::reset() { controller_.reset(); }

} // namespace harbex
