/*
 * Takes the standard dock model services and replaces only showSettings, so that it opens the
 * settings window.
 */
#include "Dock/Views/DockApplicationServices.h"

#include "Shell/SettingsWindow.h"

namespace harbex {

DockModelServices DockApplicationServices::make() {
    DockModelServices services = DockModelServices::standard();
    services.showSettings = [] { SettingsWindow::show(); };
    return services;
}

} // namespace harbex
