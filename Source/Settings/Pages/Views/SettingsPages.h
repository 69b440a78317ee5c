#pragma once

#include "Foundation/Date.h"
#include "Settings/Window/SettingsTab.h"
#include "UI/View.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class PermissionsCenter;
struct SettingsPageServices;
using SettingsPageServicesRef = std::shared_ptr<const SettingsPageServices>;

// The settings window's pages, one view function per page value, for
// SettingsWindowController::Setup::pages. Pages built elsewhere (Dock,
// Tilegrove, Profiles, Widgets) show a plain placeholder until their owners
// put their own views in the map. The pages reach the rest of the application
// through `services`, read each time a page is drawn; none: nothing beyond
// the settings.
namespace SettingsPages {

std::map<SettingsTab, std::function<ui::View()>> all(SettingsPageServicesRef services = {});

// Points the shared permissions center at the running application's parts.
// The application calls it once at start-up, before the window first opens.
void prepareLive();

// A plain note where a page, or a part of one, is built by another owner.
ui::View placeholder(SettingsTab tab, const std::string& what = {});

} // namespace SettingsPages

// The pages themselves; each reads the user defaults and the shared stores it names.
ui::View GeneralSettingsView(const SettingsPageServicesRef& services);
ui::View PermissionsSettingsView(PermissionsCenter& center);
ui::View FunctionsSettingsView(const SettingsPageServicesRef& services);
ui::View ItemsSettingsView(const SettingsPageServicesRef& services);
ui::View MenuBarSettingsView();
ui::View AboutSettingsView(const SettingsPageServicesRef& services);

// Parts of the pages that tests and other pages use.
class PermissionsCenter;
struct PermissionRow;
class UserDefaults;
struct WidgetConfiguration;
ui::View PermissionRowView(const PermissionRow& row, PermissionsCenter& center);
ui::View LayoutSafetySection(const SettingsPageServicesRef& services);
struct MenuBarItemKind;
ui::View MenuBarItemOptionsForm(const MenuBarItemKind& kind);
std::optional<WidgetConfiguration> FunctionsSearchWidget(const UserDefaults& defaults);
void FunctionsSetSearch(bool on, const SettingsPageServicesRef& services);
std::string AboutUpdatesFooter(bool beta, std::optional<Date> lastCheck, Date now);
std::string AboutTicketsTitle(int unread);
// The file index's one-line status with its rebuild button (the Tilegrove page shows it).
// `phase` is a FileIndex::Phase.
std::string FileIndexStatusText(int phase, std::int64_t count);

} // namespace harbex
