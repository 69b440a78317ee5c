/*
 * Feeds the menu bar strip with live widget values and opens widget popups from it. content()
 * turns a segment's kind and options into its parts and its value, read from the widgets' shared
 * stores; both the panel and refresh() go through it. Nothing is watched or timed until start(),
 * after which the controller's list of kinds decides which stores are watched and whether the
 * repeating refresh runs. Clicks travel the other way, through Opener, to the dock's popup
 * controller. Main-queue timers and subscriptions hold a plain pointer to the strip, so the
 * destructor ends them first.
 */
#include "App/Dock/AppMenuBarStrip.h"

#include "Dock/Layout/DockSettingsWatch.h"
#include "Foundation/UserDefaults.h"
#include "Platform/RemindersDatabase.h"
#include "UI/Services.h"
#include "Widgets/AIUsage/Store/AIUsageStore.h"
#include "Widgets/Clipboard/ClipboardStore.h"
#include "Widgets/Clock/ClockTime.h"
#include "Widgets/Clock/RemindersStore.h"
#include "Widgets/Framework/WidgetPopupController.h"
#include "Widgets/Markets/MarketStore.h"
#include "Widgets/Media/MediaStore.h"
#include "Widgets/MenuBar/MenuBarItemOptions.h"
#include "Widgets/MenuBar/MenuBarSegmentValues.h"
#include "Widgets/MenuBar/MenuBarWidgetStore.h"
#include "Widgets/Notes/QuickNote.h"
#include "Widgets/Screenshots/ScreenshotStore.h"
#include "Widgets/Shelf/ShelfStore.h"
#include "Widgets/System/DiskSpace.h"
#include "Widgets/System/NetworkSpeedUnit.h"
#include "Widgets/System/SystemMonitor.h"
#include "Widgets/System/TemperatureMonitor.h"
#include "Widgets/Toggles/QuickToggleStore.h"
#include "Widgets/Weather/WeatherModel.h"
#include "Widgets/Weather/WeatherStore.h"

#include <QGuiApplication>
#include <QScreen>

namespace harbex {

namespace Values = MenuBarSegmentValues;

namespace {

// Rects of the strip's side have y down from the top of the first screen; the
// popup controller's have y up from its bottom.
Rect flipped(Rect r, double screenHeight) { return {r.minX(), screenHeight - r.maxY(), r.width(), r.height()}; }

// The height about which both coordinate systems are flipped, taken from the primary screen even
// when a segment sits on another one; 0 when there is no screen.
double primaryHeight() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 0;
}

std::vector<MenuBarScreen> qtScreens() {
    std::vector<MenuBarScreen> screens;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry(), a = screen->availableGeometry();
        // Both rects keep Qt's downward y; Opener flips the visible frame only when it hands it to
        // the popup controller.
        screens.push_back({Rect(g.x(), g.y(), g.width(), g.height()), Rect(a.x(), a.y(), a.width(), a.height())});
    }
    return screens;
}

// Converts by number, so the two enums must keep the same values for the same units; reordering
// just one would show the wrong unit without a compile error.
Values::NetworkSpeedUnit segmentUnit(NetworkSpeedUnit unit) { return static_cast<Values::NetworkSpeedUnit>(unit); }

std::string weatherIssueSymbol(const std::optional<weather::WeatherIssue>& issue) {
    if (!issue)
        return "cloud"; // still loading
    switch (issue->kind) {
    case weather::WeatherIssue::Kind::locationPermission:
    case weather::WeatherIssue::Kind::locationUnavailable: return "location.slash";
    case weather::WeatherIssue::Kind::offline: return "wifi.slash";
    case weather::WeatherIssue::Kind::providerUnavailable: return "exclamationmark.icloud";
    case weather::WeatherIssue::Kind::cityNotFound: return "mappin.slash";
    }
    // Each listed kind returns above; this covers a value outside them, with the same symbol as
    // loading.
    return "cloud";
}

// Reads what the stores hold at this moment; fields a case doesn't set keep the defaults of
// MenuBarValueContent. Only the battery and weather cases use `showsSymbol`, and only the AI
// usage, clock and calendar cases use `now`.
MenuBarValueContent value(DockWidgetKind kind, const std::string& detail, bool showsSymbol, Date now) {
    MenuBarValueContent v;
    const SystemMonitor& system = SystemMonitor::shared();
    switch (kind) {
    case DockWidgetKind::system:
    case DockWidgetKind::activity:
        v.text = Values::systemText(detail, system.cpu(), system.memoryUsed(), system.memoryTotal());
        break;
    case DockWidgetKind::cpu: v.text = Values::cpuPercent(system.cpu()); break;
    case DockWidgetKind::memory: v.text = Values::memoryPercent(system.memoryUsed(), system.memoryTotal()); break;
    case DockWidgetKind::disk: {
        // Disk space is read afresh on each call; this kind has no store to watch and is therefore
        // absent from needsWatching().
        const DiskSpace disk = DiskSpace::read();
        v.text = Values::diskPercent(disk.used(), disk.free);
        break;
    }
    case DockWidgetKind::network: {
        const auto unit = WidgetSettings::networkSpeedUnit.string(*UserDefaults::standard());
        // A unit that is unset or not recognised falls back to mbps.
        const NetworkSpeedUnit chosen = SpeedUnit::fromRawValue(unit.value_or("")).value_or(NetworkSpeedUnit::mbps);
        v.text = Values::networkText(detail, system.downloadRate(), system.uploadRate(), segmentUnit(chosen));
        break;
    }
    case DockWidgetKind::battery: {
        // Stays empty on a machine that reports no battery, and both the text and the symbol are
        // then worked out from that empty value.
        std::optional<Values::Battery> battery;
        if (const auto& mac = system.battery())
            battery = Values::Battery{mac->percent, mac->isCharging};
        v.text = Values::batteryText(battery);
        v.symbol = Values::batterySymbol(battery, showsSymbol);
        break;
    }
    case DockWidgetKind::cpuTemperature: {
        const TemperatureMonitor& temperature = TemperatureMonitor::shared();
        v.text = Values::temperatureText(temperature.cpu(), temperature.hasRead());
        break;
    }
    case DockWidgetKind::weather: {
        weather::WeatherStore& store = weather::WeatherStore::shared();
        if (const auto& snapshot = store.snapshot.get()) {
            // The symbol option counts only once there is a snapshot. Without one the issue symbol
            // below is set regardless, since the text is empty and the segment would have no value
            // to show.
            if (showsSymbol)
                v.symbol = weather::WeatherCode::symbol(snapshot->code, snapshot->isDay);
            v.symbolLeads = true;
            v.text = Values::wholeNumber(snapshot->temperature) + "\u00B0";
            // Old readings are dimmed rather than hidden. refresh() compares the opacity too, so
            // turning stale is enough to lay the strip out again.
            v.opacity = store.isStale() ? 0.6 : 1;
        } else {
            v.symbol = weatherIssueSymbol(store.issue.get());
            v.symbolLeads = true;
        }
        break;
    }
    case DockWidgetKind::aiUsage: {
        const AIUsageStore& store = AIUsageStore::shared();
        std::optional<ClaudeAccountLimits::Reading> claude;
        if (const auto& usage = store.claude.get())
            claude = usage->limits.fiveHour;
        std::optional<CodexLimitReading> codex;
        if (const auto& limits = store.codexLimits.get())
            codex = limits->primary;
        v.text = Values::aiUsageText(Values::fiveHour(claude, codex, now), detail);
        break;
    }
    case DockWidgetKind::clock: {
        const TimeZone zone = TimeZone::current();
        // The skeletons name the fields wanted, with j standing for the locale's own hour cycle. A
        // detail other than these two gives the short time.
        if (detail == "seconds")
            v.text = ClockTime::skeletonText(now, zone, "jmmss");
        else if (detail == "timeDate")
            v.text = ClockTime::skeletonText(now, zone, "EEEdjmm");
        else
            v.text = ClockTime::shortTime(now, zone);
        break;
    }
    case DockWidgetKind::calendar: {
        const TimeZone zone = TimeZone::current();
        v.text = ClockTime::skeletonText(now, zone,
                                         detail == "date"   ? "dMMM"
                                         : detail == "full" ? "EEEEdMMMM"
                                                            : "EEEd");
        break;
    }
    case DockWidgetKind::media:
        // With nothing playing the text stays empty and no width limit is set.
        if (const auto& playing = media::MediaStore::shared().nowPlaying.get()) {
            v.text = Values::mediaText(playing->title, playing->artist, detail);
            v.maxTextWidth = 220;
        }
        break;
    case DockWidgetKind::notes:
        v.text = Values::noteText(WidgetSettings::quickNote.string(*UserDefaults::standard()).value_or(""), detail)
                     .value_or("");
        v.maxTextWidth = 200;
        break;
    case DockWidgetKind::clipboard: v.text = std::to_string(ClipboardStore::shared().clips.get().size()); break;
    case DockWidgetKind::search: break;
    case DockWidgetKind::currency: {
        markets::MarketStore& store = markets::MarketStore::shared();
        std::optional<Values::MarketQuote> first;
        // Only the first symbol in the list is shown. `first` stays empty when the list is empty
        // or that symbol has no quote yet, and marketText() is still asked for the text.
        if (!store.symbols.get().empty()) {
            const auto& quotes = store.quotes.get();
            if (auto found = quotes.find(store.symbols.get().front()); found != quotes.end())
                first =
                    Values::MarketQuote{found->second.shortName(), found->second.price, found->second.previousClose};
        }
        const auto text = Values::marketText(first, detail);
        v.text = text.price;
        v.change = text.change;
        v.changeIsNegative = text.changeIsNegative;
        break;
    }
    case DockWidgetKind::quickToggles: {
        const auto& states = QuickToggleStore::shared().states.get();
        std::vector<bool> on;
        // Walks the toggles in their fixed order, so the position in `on` identifies the toggle;
        // one without a known state counts as off. on.front() below is the first toggle of that
        // order and needs the list not to be empty.
        for (QuickToggle toggle : QuickToggles::allCases) {
            auto found = states.find(toggle);
            on.push_back(found != states.end() && found->second);
        }
        v.text = Values::quickTogglesText(on.front(), on);
        break;
    }
    case DockWidgetKind::shelf: v.text = std::to_string(ShelfStore::shared().items.get().size()); break;
    case DockWidgetKind::reminders: {
        const RemindersStore& store = RemindersStore::shared();
        // Without full access a dash is shown, so that a missing permission is not mistaken for an
        // empty list.
        v.text = store.status() == RemindersDatabase::fullAccess ? std::to_string(store.items().size())
                                                                 : std::string(Values::dash);
        break;
    }
    case DockWidgetKind::screenshots: v.text = std::to_string(ScreenshotStore::shared().items.get().size()); break;
    }
    return v;
}

// The kinds whose stores poll or watch only while something shows them.
bool needsWatching(DockWidgetKind kind) {
    // Must name the same kinds as setWatching(): one listed only here would be marked as watched
    // without any store starting, and one listed only there would never be started.
    switch (kind) {
    case DockWidgetKind::system:
    case DockWidgetKind::activity:
    case DockWidgetKind::cpu:
    case DockWidgetKind::memory:
    case DockWidgetKind::network:
    case DockWidgetKind::battery:
    case DockWidgetKind::cpuTemperature:
    case DockWidgetKind::clipboard:
    case DockWidgetKind::currency:
    case DockWidgetKind::quickToggles:
    case DockWidgetKind::reminders:
    case DockWidgetKind::screenshots: return true;
    default: return false;
    }
}

void setWatching(DockWidgetKind kind, bool on) {
    switch (kind) {
    case DockWidgetKind::system:
    case DockWidgetKind::activity:
    case DockWidgetKind::cpu:
    case DockWidgetKind::memory:
    case DockWidgetKind::network:
    case DockWidgetKind::battery:
        // Six kinds share this monitor, and the calls are paired per kind, not per monitor. With
        // cpu and memory both in the strip it gets two starts, and removing memory gives it one
        // stop.
        on ? SystemMonitor::shared().startWatching() : SystemMonitor::shared().stopWatching();
        break;
    case DockWidgetKind::cpuTemperature:
        on ? TemperatureMonitor::shared().startWatching() : TemperatureMonitor::shared().stopWatching();
        break;
    case DockWidgetKind::clipboard:
        on ? ClipboardStore::shared().startWatching() : ClipboardStore::shared().stopWatching();
        break;
    case DockWidgetKind::currency:
        on ? markets::MarketStore::shared().startWatching() : markets::MarketStore::shared().stopWatching();
        break;
    case DockWidgetKind::quickToggles:
        on ? QuickToggleStore::shared().startWatching() : QuickToggleStore::shared().stopWatching();
        break;
    case DockWidgetKind::reminders:
        on ? RemindersStore::shared().startWatching() : RemindersStore::shared().stopWatching();
        break;
    case DockWidgetKind::screenshots:
        on ? ScreenshotStore::shared().startWatching() : ScreenshotStore::shared().stopWatching();
        break;
    default: break;
    }
}

} // namespace

// The strip's requests, carried to the dock's widget popup with the top of the
// screen as the popup's edge.
class AppMenuBarStrip::Opener final : public MenuBarPopupOpener {
public:
    explicit Opener(std::function<WidgetPopupController*()> popups) : popups(std::move(popups)) {}

    void toggle(const WidgetConfiguration& widget, Rect anchor, const MenuBarScreen& screen,
                const MenuBarItemKind& kind) override {
        // The controller is asked for at each request instead of being kept, so one that is made
        // later is still found; without one the click does nothing.
        WidgetPopupController* controller = popups ? popups() : nullptr;
        if (!controller)
            return;
        const double height = primaryHeight();
        // On a primary screen 1080 high, an anchor at y 0 with height 24 reaches down to 24 and
        // becomes y 1056, its lower edge counted from the bottom.
        controller->toggle(widget, flipped(anchor, height), DockPlacement::top, flipped(screen.visibleFrame, height),
                           false, kind.widgetKind);
    }

    void prewarm(const WidgetConfiguration& widget, const MenuBarItemKind& kind) override {
        if (WidgetPopupController* controller = popups ? popups() : nullptr)
            controller->prewarm(widget, kind.widgetKind);
    }

private:
    std::function<WidgetPopupController*()> popups;
};

AppMenuBarStrip::AppMenuBarStrip(std::function<WidgetPopupController*()> popups)
    : opener(std::make_unique<Opener>(std::move(popups))) {
    // The panel comes first because the controller takes a reference to it; attach() then gives
    // the panel its way back to the controller. The content function captures nothing, so it
    // doesn't depend on this object's lifetime.
    panel_ = std::make_unique<MenuBarStripPanel>(
        [](const MenuBarItemKind& kind) { return content(kind, MainQueue::shared().now()); });
    controller_ = std::make_unique<MenuBarStripController>(
        MenuBarWidgetStore::shared(), *panel_, opener.get(),
        MenuBarStripEnvironment{qtScreens, [] { return ui::Services::shared().pointer().location(); }});
    panel_->attach(*controller_);
}

AppMenuBarStrip::~AppMenuBarStrip() {
    // The timer and the subscriptions both call into this object, so they end before anything
    // else. With the subscriptions gone no change of kinds can start a watcher again, and the
    // empty list then stops each one still running.
    tick.invalidate();
    subscriptions.clear();
    followWatchers({});
}

std::pair<MenuBarSegmentParts, MenuBarValueContent> AppMenuBarStrip::content(const MenuBarItemKind& kind, Date now) {
    const MenuBarItemOptions options = MenuBarItemOptions::of(kind);
    const MenuBarSegmentParts parts = MenuBarSegmentParts::of(kind, options);
    // The parts decide whether the value may carry its own symbol, so they have to be worked out
    // before the value.
    return {parts, value(kind.widgetKind, MenuBarItemOptions::detailOf(kind), parts.valueShowsSymbol, now)};
}

void AppMenuBarStrip::start() {
    if (started)
        return;
    started = true;
    // Subscribed before the controller starts, so kinds that it sets while starting are already
    // followed.
    subscriptions.push_back(
        controller_->state.kinds.observeDidChange([this](const std::vector<MenuBarItemKind>& kinds) {
            followWatchers(kinds);
            if (kinds.empty()) {
                // An empty strip needs no refresh; the timer is made again when the first kind
                // returns.
                tick.invalidate();
                return;
            }
            if (!tick.isValid())
                tick = MainQueue::shared().scheduleRepeating(refreshInterval, 0.1, [this] { refresh(); });
        }));
    // A change of a setting the segments read (an option: symbol, name, detail) shows at once.
    settingsRead = std::make_unique<DockSettingsWatch>(UserDefaults::standard());
    settingsRead->start([this] { refresh(); });
    controller_->start();
    // Covers kinds that were in the state already and so announced no change. Repeating it after
    // the observer has run does nothing, because followWatchers() acts only on differences, and
    // the isValid() check below likewise prevents a second timer.
    followWatchers(controller_->state.kinds.get());
    if (!controller_->state.kinds->empty() && !tick.isValid())
        tick = MainQueue::shared().scheduleRepeating(refreshInterval, 0.1, [this] { refresh(); });
}

void AppMenuBarStrip::refresh() {
    // One time for the whole pass, so that a clock and a calendar segment can't fall on different
    // sides of midnight.
    const Date now = MainQueue::shared().now();
    std::vector<std::string> texts;
    auto read = [&] {
        for (const auto& kind : controller_->state.kinds.get()) {
            auto [parts, v] = content(kind, now);
            // Joins what can alter a segment's look or width into one string to compare. A shown
            // kind symbol, a hidden name, the text 42% and full opacity give "1042%1.000000".
            texts.push_back(std::to_string(parts.showsKindSymbol) + std::to_string(parts.showsName) + v.text +
                            v.symbol.value_or("") + v.change.value_or("") + std::to_string(v.opacity));
        }
    };
    // Reading through the watch ties the settings used here to it, so that a later change of one
    // calls refresh() again. Before start() there is no watch and the values are simply read.
    if (settingsRead)
        settingsRead->record(read);
    else
        read();
    // Most ticks may bring the same values; the panel is laid out only when a segment's string,
    // their number or their order differs from the last pass.
    if (texts == lastTexts)
        return;
    lastTexts = std::move(texts);
    panel_->relayout();
}

void AppMenuBarStrip::followWatchers(const std::vector<MenuBarItemKind>& kinds) {
    // A set, so several segments of one widget kind count as one watcher.
    std::set<DockWidgetKind> wanted;
    for (const auto& kind : kinds)
        if (needsWatching(kind.widgetKind))
            wanted.insert(kind.widgetKind);
    // Compares the old set with the new one and touches only the differences: going from cpu and
    // clipboard to cpu and network stops clipboard, starts network and leaves cpu running.
    for (DockWidgetKind kind : watching)
        if (!wanted.count(kind))
            setWatching(kind, false);
    for (DockWidgetKind kind : wanted)
        if (!watching.count(kind))
            setWatching(kind, true);
    // Replaced last, since both loops need the old set; it is the record that keeps each start
    // matched by one stop.
    watching = std::move(wanted);
}

} // namespace harbex
