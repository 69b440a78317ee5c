/*
 * Connects each settings tab to a function that builds its page, with placeholders for tabs whose
 * pages are supplied elsewhere. The map holds functions instead of finished views, so a page reads
 * its settings and services when its function is called.
 */
#include "Settings/Pages/Views/SettingsPages.h"

#include "Settings/Pages/PermissionsCenter.h"
#include "Settings/Pages/PermissionsCenterLive.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Window/Views/SettingsRows.h"

namespace harbex {

using namespace ui;

View SettingsPages::placeholder(SettingsTab tab, const std::string& what) {
    // Without a subject the tab's own title is used. With "The Dock's items" the note reads "The
    // Dock's items appear here."
    const std::string subject = what.empty() ? std::string(title(tab)) + " settings" : what;
    return SettingsRows::section("", {Text(subject + " appear here.").foregroundStyle(Paint(Style::secondary))})
        .testId("settings.placeholder." + std::string(rawValue(tab)));
}

std::map<SettingsTab, std::function<View()>> SettingsPages::all(SettingsPageServicesRef services) {
    // Replaces a null pointer with empty services, so the pages can dereference it without a check
    // of their own.
    if (!services)
        services = std::make_shared<const SettingsPageServices>();
    // Each closure that needs the services shares ownership of them, which keeps them alive as
    // long as the map. The shared permissions center is fetched only when its page is built.
    return {
        {SettingsTab::general, [services] { return GeneralSettingsView(services); }},
        {SettingsTab::dock, [] { return placeholder(SettingsTab::dock); }},
        {SettingsTab::tilegrove, [] { return placeholder(SettingsTab::tilegrove); }},
        {SettingsTab::items, [services] { return ItemsSettingsView(services); }},
        {SettingsTab::profiles, [] { return placeholder(SettingsTab::profiles); }},
        {SettingsTab::widgets, [] { return placeholder(SettingsTab::widgets); }},
        {SettingsTab::functions, [services] { return FunctionsSettingsView(services); }},
        {SettingsTab::menuBar, [] { return MenuBarSettingsView(); }},
        {SettingsTab::permissions, [] { return PermissionsSettingsView(PermissionsCenter::shared()); }},
        {SettingsTab::about, [services] { return AboutSettingsView(services); }},
    };
}

void SettingsPages::prepareLive() { PermissionsCenter::setSharedServices(livePermissionsServices); }

} // namespace harbex
