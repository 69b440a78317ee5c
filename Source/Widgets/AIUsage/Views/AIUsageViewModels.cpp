/*
 * Gathers the store's values, the state of its hub and the user's settings into plain models for
 * the popup and the widget card. Both functions read afresh at each call and keep nothing, so a
 * model shows one moment and has to be built again after a change. The time comes from the caller.
 */
#include "Widgets/AIUsage/Views/AIUsageViewModels.h"

#include "Dock/Widgets/WidgetSettings.h"

namespace harbex::AIUsageViewModels {

namespace {

// The user's own choice, else the declared default (some of these keys nobody registers).
bool setting(const UserDefaults& defaults, const Setting<bool>& declaration) {
    return declaration.storedOrDeclared(defaults);
}

} // namespace

// Fields not set here keep the model's defaults, among them isRepairing, the expanded rows and the
// measured heights; the host has to fill them in after each call.
AIUsagePopupModel popup(AIUsageStore& store, Date now) {
    const UserDefaults& defaults = store.defaults();
    AIUsagePopupModel model;
    model.values = store.values();
    model.states = store.hub().states();
    model.setupState = store.setupState();
    model.settings.showClaude = setting(defaults, WidgetSettings::showClaudeUsage);
    model.settings.showCodex = setting(defaults, WidgetSettings::showCodexUsage);
    model.settings.showAntigravity = setting(defaults, WidgetSettings::showAntigravityUsage);
    model.settings.detailed = setting(defaults, WidgetSettings::aiPopupDetailed);
    model.showsRemaining = setting(defaults, WidgetSettings::aiUsageShowsRemaining);
    model.showClaudeDetails = setting(defaults, WidgetSettings::showClaudeCodeDetails);
    model.showCodexDetails = setting(defaults, WidgetSettings::showCodexDetails);
    model.style = storedVisualization(defaults, WidgetSettings::aiUsagePopupStyle);
    model.costsExpanded = setting(defaults, WidgetSettings::aiCostsExpanded);
    // While the store has no answer about the installed apps, the defaults stay, so Claude's
    // desktop app is not reported as missing before that is known.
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
    AIUsageWidgetPages::Settings settings{setting(defaults, WidgetSettings::showClaudeUsage),
                                          setting(defaults, WidgetSettings::showCodexUsage),
                                          setting(defaults, WidgetSettings::showAntigravityUsage)};
    model.pages = AIUsageWidgetPages::pages(store.values(), settings, now);
    model.size = size;
    model.cardSize = cardSize;
    // Only the exact word "overview" selects the overview; with any other value the card shows one
    // page at a time.
    model.overview = WidgetSettings::aiUsageWidgetView.string(defaults) == "overview";
    model.style = storedVisualization(defaults, WidgetSettings::aiUsageWidgetStyle);
    model.showsRemaining = setting(defaults, WidgetSettings::aiUsageShowsRemaining);
    // Passed on unchecked: the view itself limits it to the pages there are.
    model.selection = selection;
    model.showsDots = showsDots;
    return model;
}

} // namespace harbex::AIUsageViewModels
