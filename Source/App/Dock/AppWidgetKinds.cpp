#include "App/Dock/AppWidgetKinds.h"

#include "App/Dock/AppAIUsageShare.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Layout/DockMetrics.h"
#include "Dock/Model/SystemBeep.h"
#include "Dock/Widgets/AIUsageWidgetNavigator.h"
#include "Dock/Widgets/BatteryWidgetPager.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Windows.h"
#include "UI/Services.h"
#include "UI/State.h"
#include "UI/Timeline.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageOptions.h"
#include "Widgets/AIUsage/Setup/Views/AIUsageSetupWindow.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/AIUsage/Store/LimitGauges.h"
#include "Widgets/AIUsage/Views/AIUsagePopupView.h"
#include "Widgets/AIUsage/Views/AIUsageViewModels.h"
#include "Widgets/AIUsage/Views/AIUsageWidgetView.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"
#include "Widgets/Batteries/Views/BatteryViews.h"
#include "Widgets/Clipboard/ClipboardStore.h"
#include "Widgets/Clipboard/Views/ClipboardWidget.h"
#include "Widgets/Clock/ClockEventsStore.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Clock/TimerStore.h"
#include "Widgets/Clock/Views/ClockTile.h"
#include "Widgets/Controls/Views/TooltipWindow.h"
#include "Widgets/Framework/StoreObservation.h"
#include "Widgets/Framework/Views/FittingTextMeasure.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupView.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Markets/Views/MarketsWidget.h"
#include "Widgets/Media/Views/MediaWidget.h"
#include "Widgets/Notes/Views/NotesViews.h"
#include "Widgets/Screenshots/ScreenshotStore.h"
#include "Widgets/Screenshots/Views/ScreenshotsViews.h"
#include "Widgets/Search/ItemSizes.h"
#include "Widgets/Search/Views/SearchViews.h"
#include "Widgets/Share/Views/ShareImageRendering.h"
#include "Widgets/Share/Views/SharePreviewWindow.h"
#include "Widgets/Shelf/ShelfStore.h"
#include "Widgets/Shelf/Views/ShelfViews.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/TemperatureMonitor.h"
#include "Widgets/System/Views/SpeedTestShareCard.h"
#include "Widgets/System/Views/SystemViews.h"
#include "Widgets/Toggles/QuickToggleStore.h"
#include "Widgets/Toggles/Views/QuickTogglesViews.h"
#include "Widgets/Weather/Views/WeatherWidget.h"
#include "Widgets/Weather/WeatherStore.h"

#include <algorithm>
#include <set>

namespace harbex::AppWidgetKinds {

namespace {

// Flips a Boolean setting of the AI-usage popup (its default is off).
void toggle(AIUsageStore& store, const Setting<bool>& setting) {
    UserDefaults& defaults = store.defaults();
    setting.set(defaults, !setting.get(defaults));
}

AIUsagePopupActions aiUsageActions(AIUsageStore& store) {
    AIUsagePopupActions actions;
    // A login notice grants the consent and asks that provider at once; a set-up
    // notice opens the set-up window; a repair runs here, with the popup's spinner.
    actions.notice = [&store](const AIUsagePopupRules::Notice& notice) {
        if (notice.provider) {
            store.defaults().set(AIProviderRefresher::keychainAccessKey(*notice.provider), PlistValue(true));
            store.providers().refresh(*notice.provider, true, true);
        } else if (!notice.repairs) {
            AIUsageSetupWindow::show(store);
        }
    };
    actions.refresh = [&store] { store.refresh(true); };
    actions.toggleDetailed = [&store] { toggle(store, WidgetSettings::aiPopupDetailed); };
    actions.toggleCosts = [&store] { toggle(store, WidgetSettings::aiCostsExpanded); };
    actions.share = [] { AppAIUsageShare::share(); };
    return actions;
}

void registerAIUsage(AIUsageStore& store) {
    // The card reads the store's published values and asks to be built again
    // when time alone changes a gauge (and once a minute, for the day's texts):
    // the dock need not build it every second to compare.
    WidgetRegistry::shared().registerCard(
        DockWidgetKind::aiUsage,
        [&store](const WidgetCardContext& card) {
            const AIUsageWidgetNavigator& navigator = AIUsageWidgetNavigator::shared();
            // The content size the dock gives the card: a size worked out here from a
            // setting of its own drew the card wider than its slot, cut at both edges.
            const WidgetSize size = card.configuration.size;
            const Size cardSize = card.size;
            const Date now = MainQueue::shared().now();
            LimitGauges::ChangeWatch changes;
            const AIUsageWidgetModel model = AIUsageViewModels::widget(store, size, cardSize, navigator.selection.get(),
                                                                       navigator.showsDots.get(), now);
            const double minute = ui::TimelineSchedule::everyMinute().next(now.secondsSince1970);
            ui::TimelineWakes::request(std::min(minute, changes.earliest().value_or(minute)));
            const int pages = int(model.pages.size());
            if (!card.isPreview && pages != navigator.pageCount())
                MainQueue::shared().post([pages] { AIUsageWidgetNavigator::shared().setPageCount(pages); });
            // Scrolling over the card pages through the providers: the dock's slot catches it.
            return AIUsageWidgetView::body(model);
        },
        WidgetCardUpdates::followReadsAndTimelines);
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::aiUsage, [&store](const WidgetPopupContext&
                                                                                                  context) {
        // "Details" and "Less", the share's cost block and the options write these
        // settings: the open popup follows them at once.
        for (const SettingKey* key : std::initializer_list<const SettingKey*>{
                 &WidgetSettings::aiPopupDetailed, &WidgetSettings::aiCostsExpanded, &WidgetSettings::aiUsagePopupStyle,
                 &WidgetSettings::aiUsageShowsRemaining, &WidgetSettings::showClaudeUsage,
                 &WidgetSettings::showCodexUsage, &WidgetSettings::showAntigravityUsage,
                 &WidgetSettings::showClaudeCodeDetails, &WidgetSettings::showCodexDetails})
            observeSetting(store.defaults(), *key);
        AIUsagePopupActions actions = aiUsageActions(store);
        AIUsagePopupModel model = AIUsageViewModels::popup(store, MainQueue::shared().now());
        // Which period rows are open is the popup's own state: it starts closed
        // with each new popup and lives while the popup shows.
        const auto expanded = ui::State<std::set<std::string>>::at("aiUsage.expandedRows", {});
        model.expandedRows = expanded.value();
        const auto repairing = ui::State<bool>::at("aiUsage.isRepairing", false);
        model.isRepairing = repairing.value();
        actions.notice = [&store, notice = actions.notice, repairing](const AIUsagePopupRules::Notice& shown) {
            if (!shown.provider && shown.repairs) {
                if (repairing.value())
                    return;
                repairing.set(true);
                store.repair([repairing](auto) { repairing.set(false); });
                return;
            }
            notice(shown);
        };
        actions.toggleRow = [expanded](const std::string& key) {
            std::set<std::string> rows = expanded.value();
            if (!rows.erase(key))
                rows.insert(key);
            expanded.set(std::move(rows));
        };
        // The parts' heights at the popup's width decide whether the cards scroll:
        // only when they do not fit the height the popup may take (less the view's own margin).
        const double inner = WidgetPopupView::contentWidth - 2 * AIUsagePopupView::margin;
        if (context.maxContentHeight)
            model.maxHeight = *context.maxContentHeight - 2 * AIUsagePopupView::margin;
        model.cardsHeight = ui::sizeThatFits(AIUsagePopupView::cards(model, actions), {inner, std::nullopt}).height;
        model.footerHeight = ui::sizeThatFits(AIUsagePopupView::footer(model, actions), {inner, std::nullopt}).height;
        if (const auto notice = AIUsagePopupRules::notice(model.states, model.setupState))
            model.noticeHeight =
                ui::sizeThatFits(AIUsagePopupView::notice(*notice, model.isRepairing, actions), {inner, std::nullopt})
                    .height;
        return AIUsagePopupView::body(model, actions);
    });
}

} // namespace

std::vector<Subscription> observeChanges(std::function<void()> redraw) {
    std::vector<Subscription> result;
    AIUsageWidgetNavigator& navigator = AIUsageWidgetNavigator::shared();
    result.push_back(navigator.selection.observeDidChange([redraw](const int&) { redraw(); }));
    result.push_back(navigator.showsDots.observeDidChange([redraw](const bool&) { redraw(); }));
    AIUsageStore& store = AIUsageStore::shared();
    result.push_back(store.claude.observeDidChange([redraw](const auto&) { redraw(); }));
    result.push_back(store.codex.observeDidChange([redraw](const auto&) { redraw(); }));
    result.push_back(store.codexLimits.observeDidChange([redraw](const auto&) { redraw(); }));
    result.push_back(store.antigravityQuota.observeDidChange([redraw](const auto&) { redraw(); }));
    // The shelf lights up while files are dragged over it; toggles and screenshots follow their stores.
    result.push_back(ShelfStore::shared().items.observeDidChange([redraw](const auto&) { redraw(); }));
    result.push_back(ShelfStore::shared().isTargeted.observeDidChange([redraw](const auto&) { redraw(); }));
    result.push_back(ScreenshotStore::shared().items.observeDidChange([redraw](const auto&) { redraw(); }));
    result.push_back(QuickToggleStore::shared().states.observeDidChange([redraw](const auto&) { redraw(); }));
    return result;
}

// The network popup shares a speed test through the share preview, and beeps
// when there is nothing to share.
static NetworkPopupHooks systemPopupHooks() {
    SpeedTestShareImage::Presenter presenter{
        SharePreviewWindow::present,
        [](const ui::View& card, Size size, double scale) {
            return ShareImageRendering::png(card, ui::sizeThatFits(card, {size.width, std::nullopt}), scale);
        },
        [](const std::string& message, const std::string& information) {
            ui::Services::shared().alerts().runModal({.messageText = message, .informativeText = information});
        }};
    return {[presenter](const SpeedTest::Measurement& measurement, NetworkSpeedUnit unit) {
                SpeedTestShareImage::share(measurement, unit, presenter);
            },
            SystemBeep::play};
}

void registerAll() {
    // The cards that choose among texts by a width they know measure them in the fonts drawn.
    installFittingTextMeasure();
    // The dock's and its popups' hints: the rounded hint just above the control.
    ui::setPanelHintDisplay({[](const std::string& text, Rect control, ui::WindowLevel level, ui::ColorScheme scheme) {
                                 TooltipWindow::shared().setHintedWindowLevel(level.value);
                                 TooltipWindow::shared().setScheme(scheme);
                                 TooltipWindow::shared().show(text, control);
                             },
                             [] { TooltipWindow::shared().hide(); }});
    ClockViews::registerAll({ClockEventsStore::shared(), RemindersStore::shared(), TimerStore::timer(),
                             TimerStore::pomodoro(), weather::WeatherStore::shared()});
    registerBatteryWidget(DeviceBatteryStore::shared(), BatteryWidgetPager::shared());
    registerAIUsage(AIUsageStore::shared());
    AIUsageOptions::registerAll(AIUsageStore::shared());
    registerWeatherWidget(weather::WeatherStore::shared());
    registerMarketsWidget(markets::MarketStore::shared());
    registerMediaWidget(media::MediaStore::shared());
    registerClipboardWidget(ClipboardStore::shared());
    registerQuickNoteWidget();
    registerSearchWidget({FileIndex::shared(), AppLibrary::shared(), ItemSizes::shared()});
    registerScreenshotsWidget(ScreenshotStore::shared());
    registerShelfWidget(ShelfStore::shared());
    registerQuickTogglesWidget(QuickToggleStore::shared());
    // The system cards read the shared sampler, which samples every 2 s from its first use.
    registerSystemWidgets(SystemMonitor::shared(), TemperatureMonitor::shared(), systemPopupHooks());
}

} // namespace harbex::AppWidgetKinds
