#pragma once

#include "Settings/Window/SettingsTab.h"
#include "Foundation/Date.h"
#include "UI/View.h"

#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace harbex {

class PermissionsCenter;

// The settings window's pages, one view function per page value, for
// SettingsWindowController::Setup::pages. Pages built elsewhere (Dock,
// Tilegrove, Profiles, Widgets) show a plain placeholder until their owners
// put their own views in the map.
namespace SettingsPages {

std::map<SettingsTab, std::function<ui::View()>> all();

// Points the shared permissions center at the running application's parts.
// The application calls it once at start-up, before the window first opens.
void prepareLive();

// A plain note where a page, or a part of one, is built by another owner.
ui::View placeholder(SettingsTab tab, const std::string& what = {});

} // namespace SettingsPages

// The pages themselves; each reads the user defaults and the shared stores it names.
ui::View GeneralSettingsView();
ui::View PermissionsSettingsView(PermissionsCenter& center);
ui::View FunctionsSettingsView();
ui::View ItemsSettingsView();
ui::View MenuBarSettingsView();
ui::View AboutSettingsView();

// Parts of the pages that tests and other pages use.
class PermissionsCenter;
struct PermissionRow;
class UserDefaults;
struct WidgetConfiguration;
ui::View PermissionRowView(const PermissionRow& row, PermissionsCenter& center);
ui::View LayoutSafetySection();
struct MenuBarItemKind;
ui::View MenuBarItemOptionsForm(const MenuBarItemKind& kind);
std::optional<WidgetConfiguration> FunctionsSearchWidget(const UserDefaults& defaults);
void FunctionsSetSearch(bool on);
std::string AboutUpdatesFooter(bool beta, std::optional<Date> lastCheck, Date now);
std::string AboutTicketsTitle(int unread);
// The file index's one-line status with its rebuild button (the Tilegrove page shows it).
// `phase` is a FileIndex::Phase.
std::string FileIndexStatusText(int phase, std::int64_t count);

// The one-line notice other pages show above content the lock freezes.
ui::View LayoutLockedNotice();

} // namespace harbex
