#include "Widgets/Framework/WidgetPopupContent.h"

#include "Widgets/Framework/WidgetRegistry.h"

namespace harbex {

using namespace ui;

namespace {

// Names every popup and has no default, so the compiler refuses a popup added
// to the enumeration until it is named here too, and `popupCount` follows.
constexpr bool isPopup(WidgetPopupContent::Popup popup) {
    using enum WidgetPopupContent::Popup;
    switch (popup) {
    case clock:
    case timer:
    case pomodoro:
    case calendar:
    case weather:
    case aiUsage:
    case temperature:
    case network:
    case battery:
    case media:
    case notes:
    case clipboard:
    case search:
    case markets:
    case quickToggles:
    case shelf:
    case reminders:
    case screenshots:
    case system: return true;
    }
    // Reached for a number past the last popup; this is what ends the count below.
    return false;
}

constexpr std::size_t popupCount = [] {
    std::size_t cases = 0;
    // Counts up from 0 to the first number that names no popup, which gives 19 here. This relies
    // on the enumerators having no explicit values: a gap would end the count early and leave
    // later popups without a slot.
    while (isPopup(static_cast<WidgetPopupContent::Popup>(cases)))
        ++cases;
    return cases;
}();

} // namespace

WidgetPopupContent::Popup WidgetPopupContent::popupFor(const WidgetConfiguration& c) {
    switch (c.kind) {
    case DockWidgetKind::clock:
        // The clock is the one kind whose style matters here; styles other than these two open the
        // clock popup.
        if (c.style == WidgetStyle::pomodoro)
            return Popup::pomodoro;
        if (c.style == WidgetStyle::timer)
            return Popup::timer;
        return Popup::clock;
    case DockWidgetKind::calendar: return Popup::calendar;
    case DockWidgetKind::weather: return Popup::weather;
    case DockWidgetKind::aiUsage: return Popup::aiUsage;
    case DockWidgetKind::cpuTemperature: return Popup::temperature;
    case DockWidgetKind::network: return Popup::network;
    case DockWidgetKind::battery: return Popup::battery;
    case DockWidgetKind::media: return Popup::media;
    case DockWidgetKind::notes: return Popup::notes;
    case DockWidgetKind::clipboard: return Popup::clipboard;
    case DockWidgetKind::search: return Popup::search;
    case DockWidgetKind::currency: return Popup::markets;
    case DockWidgetKind::quickToggles: return Popup::quickToggles;
    case DockWidgetKind::shelf: return Popup::shelf;
    case DockWidgetKind::reminders: return Popup::reminders;
    case DockWidgetKind::screenshots: return Popup::screenshots;
    // These five kinds open the same popup, so its builder must read the kind from the context if
    // it needs to tell them apart.
    case DockWidgetKind::system:
    case DockWidgetKind::cpu:
    case DockWidgetKind::memory:
    case DockWidgetKind::disk:
    case DockWidgetKind::activity: return Popup::system;
    }
    // Only a kind outside the listed ones gets here.
    return Popup::clock;
}

// Several kinds share a popup, so there are fewer slots than kinds.
WidgetPopupContent::WidgetPopupContent() : builders(popupCount) {}

WidgetPopupContent& WidgetPopupContent::shared() {
    // Created on first use and kept until the program ends.
    static WidgetPopupContent content;
    return content;
}

void WidgetPopupContent::registerContent(Popup popup, WidgetPopupBuilder builder) {
    builders[static_cast<std::size_t>(popup)] = std::move(builder);
}

bool WidgetPopupContent::hasContent(Popup popup) const {
    return static_cast<bool>(builders[static_cast<std::size_t>(popup)]);
}

View WidgetPopupContent::content(const WidgetPopupContext& context) const {
    // An empty std::function tests false, so an unregistered popup is never called.
    if (const auto& builder = builders[static_cast<std::size_t>(popupFor(context.configuration))])
        return builder(context);
    return standIn(context);
}

View WidgetPopupContent::standIn(const WidgetPopupContext& context) {
    const auto& c = context.configuration;
    std::string line(title(c.kind));
    // The style is added only when one resolves for this configuration; otherwise the line is the
    // kind's title alone.
    if (const auto style = WidgetRegistry::resolvedStyle(c))
        line += " · " + std::string(title(*style));
    return VStack(
               Alignment::center, 10,
               {
                   Spacer(),
                   Symbol(std::string(symbol(c.kind))).symbolSize(44, Weight::light).foregroundStyle(Style::secondary),
                   Text(line).font(Font::title3().weighted(Weight::semibold)),
                   Text("This widget's full view is on its way.")
                       .font(Font::callout())
                       .foregroundStyle(Style::secondary),
                   Spacer(),
               })
        .maxWidth()
        .testId("popup.standIn");
}

} // namespace harbex
