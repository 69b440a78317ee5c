#pragma once

#include "Settings/Dock/Views/DockOrderSectionView.h"
#include "Settings/Dock/Views/DockSettingsView.h"
#include "Settings/Dock/Views/TilegroveSettingsView.h"

#include <functional>

namespace harbex {

// The pages as the settings window's page list takes them: each call builds
// the page again from the user defaults; what a page keeps between builds
// (the entry list's selection and drag model) lives inside the function.
namespace DockSettingsPages {

std::function<ui::View()> dock(DockPageServices services);
std::function<ui::View()> tilegrove(TilegrovePageServices services);
// The Items page's "Pinned Apps & Widgets" section, for the page that holds it.
std::function<ui::View()> entryList(DockOrderSectionServices services);

} // namespace DockSettingsPages

} // namespace harbex
