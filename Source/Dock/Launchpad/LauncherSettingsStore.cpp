#include "Dock/Launchpad/LauncherSettingsStore.h"

#include <utility>

namespace harbex {

namespace {
// Read as the views read them: where nobody registered one yet (a settings
// page drawn first) it shows its declared default.
constexpr SettingReading declared = SettingReading::orDeclared;
} // namespace

LauncherSettingsStore::LauncherSettingsStore(std::shared_ptr<UserDefaults> d)
    : columns(d, LauncherSettings::launcherColumns, declared), rows(d, LauncherSettings::launcherRows, declared),
      iconSize(d, LauncherSettings::launcherIconSize, declared),
      hoverSize(d, LauncherSettings::launcherHoverSize, declared),
      spacing(d, LauncherSettings::launcherSpacing, declared),
      dynamicSpacing(d, LauncherSettings::launcherDynamicSpacing, declared),
      paging(d, LauncherSettings::launcherPaging), suggestions(d, LauncherSettings::launcherSuggestions),
      sidebarHidden(d, LauncherSettings::launcherSidebarHidden),
      profileName(d, LauncherSettings::launcherProfileName, declared),
      popupProfileMenu(d, LauncherSettings::launcherPopupProfileMenu, declared),
      mode(d, LauncherSettings::launchpadMode), sort(d, LauncherSettings::launchpadSort),
      searchesComputer(d, FileIndexSettings::launcherSpotlight, declared),
      rowSnap(d, LauncherSettings::launcherRowSnap), defaults_(std::move(d)) {}

} // namespace harbex
