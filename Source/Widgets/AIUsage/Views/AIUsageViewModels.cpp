#include "Widgets/AIUsage/Views/AIUsageViewModels.h"

#include "Dock/Widgets/WidgetSettings.h"

namespace harbex::AIUsageViewModels {

namespace {

// A Boolean setting nobody registers, with the default its reader declares.
bool setting(const UserDefaults& defaults, const std::string& key, bool fallback) {
    return defaults.contains(key) ? defaults.boolValue(key) : fallback;
}

} // namespace

AIUsagePopupModel popup(AIUsageStore& store, Date now) {
    const UserDefaults& defaults = store.defaults();
    AIUsagePopupModel model;
    model.values = store.values();
    model.states = store.hub().states();
    model.setupState = store.setupState();
    model.settings.showClaude = setting(defaults, WidgetSettings::showClaudeUsage.name, true);
    model.settings.showCodex = setting(defaults, WidgetSettings::showCodexUsage.name, true);
    model.settings.showAntigravity = setting(defaults, WidgetSettings::showAntigravityUsage.name, true);
    model.settings.detailed = setting(defaults, WidgetSettings::aiPopupDetailed.name, false);
    model.showsRemaining = setting(defaults, WidgetSettings::aiUsageShowsRemaining.name, false);
    model.showClaudeDetails = setting(defaults, WidgetSettings::showClaudeCodeDetails.name, true);
    model.showCodexDetails = setting(defaults, WidgetSettings::showCodexDetails.name, true);
    model.style = storedVisualization(defaults, WidgetSettings::aiUsagePopupStyle.name, AIVisualization::bars);
    model.costsExpanded = setting(defaults, WidgetSettings::aiCostsExpanded.name, false);
    if (const auto& apps = store.apps()) {
        model.apps.claudeInstalled = apps->claudeCode || apps->claudeDesktop;
        model.apps.chatGPTUnavailableLocally = apps->chatGPT;
        model.claudeDesktopNotInstalled = !apps->claudeDesktop;
    }
    model.hasLoaded = store.hasLoaded();
    model.isRefreshing = store.isRefreshing();
    model.lastRefresh = store.lastRefresh();
    model.now = now;
    return model;
}

AIUsageWidgetModel widget(AIUsageStore& store, WidgetSize size, Size cardSize, int selection, bool showsDots,
                          Date now) {
    const UserDefaults& defaults = store.defaults();
    AIUsageWidgetModel model;
    AIUsageWidgetPages::Settings settings{setting(defaults, WidgetSettings::showClaudeUsage.name, true),
                                          setting(defaults, WidgetSettings::showCodexUsage.name, true),
                                          setting(defaults, WidgetSettings::showAntigravityUsage.name, true)};
    model.pages = AIUsageWidgetPages::pages(store.values(), settings, now);
    model.size = size;
    model.cardSize = cardSize;
    model.overview = WidgetSettings::aiUsageWidgetView.string(defaults) == "overview";
    model.style = storedVisualization(defaults, WidgetSettings::aiUsageWidgetStyle.name, AIVisualization::gauges);
    model.showsRemaining = setting(defaults, WidgetSettings::aiUsageShowsRemaining.name, false);
    model.selection = selection;
    model.showsDots = showsDots;
    return model;
}

} // namespace harbex::AIUsageViewModels
