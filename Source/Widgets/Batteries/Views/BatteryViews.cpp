/*
 * Draws the battery card of the dock and its popup from plain values, and registers both. The
 * registration closures read the store and the system monitor, build a card or popup value and
 * return its body. The card picks a layout from its size, asks the pager which page is current and
 * draws that page with parts scaled to its shorter side. The popup stacks the computer's sections
 * over the list of devices. Appearing and disappearing start and stop the watching, so these calls
 * have to stay paired.
 */
#include "Widgets/Batteries/Views/BatteryViews.h"

#include "Dock/Widgets/BatteryWidgetPager.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/ObservationTracking.h"
#include "Foundation/UserDefaults.h"
#include "Platform/DesktopSettingsPages.h"
#include "UI/Timeline.h"
#include "Widgets/Batteries/DeviceBatteryStore.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/System/SystemMonitor.h"

#include <algorithm>
#include <cmath>
#include <sstream>

namespace harbex {

using namespace ui;

namespace {

// "Bluetooth…" opens the desktop's own Bluetooth page; none where it has none.
std::function<void()> bluetoothSettings() {
    // The empty function tests as false, and devicesHeader() relies on that to draw its button
    // disabled with an explanation.
    if (!DesktopSettingsPages::has(DesktopSettingsPages::Page::bluetooth))
        return {};
    return [] { DesktopSettingsPages::open(DesktopSettingsPages::Page::bluetooth); };
}

Paint primary(double opacity = 1) { return Paint(Style::primary).opacity(opacity); }

View fitting(std::vector<std::string> candidates, Font font, std::optional<double> width = std::nullopt) {
    // A blank entry stands in for an empty list, so AIFittingText is given at least one candidate.
    if (candidates.empty())
        candidates.push_back("");
    return AIFittingText{std::move(candidates), font}.body(width);
}

View mediumItem(const BatteryWidget::MediumItem& item, double u) {
    // The ring is optional, so the row is built up: an item without one starts directly with its
    // label and value. All measures are multiples of `u`, which keeps the proportions when the
    // card changes size.
    std::vector<View> row;
    if (item.hasRing)
        row.push_back(BatteryMiniRing{item.fraction, item.color, 17 * u, std::nullopt}.body());
    row.push_back(VStack(Alignment::leading, 0,
                         {fitting(item.labels, Font::system(8.5 * u, Weight::medium)).foregroundStyle(primary(0.82)),
                          fitting(item.values, Font::rounded(12 * u, Weight::semibold).monospacedDigits())
                              .foregroundStyle(batteryPaint(item.valueColor))}));
    return HStack(Alignment::center, 3.5 * u, std::move(row)).id(item.id);
}

// Items spread over the whole width: the first leading, the last trailing, the middle ones centred.
View spreadRow(const std::vector<View>& items, double spacing) {
    std::vector<View> row;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Three items get leading, centre and trailing; two get leading and trailing. The test for
        // the first item comes first, so a single item is leading although it is also the last.
        HAlign align = i == 0 || items.size() == 1 ? HAlign::leading
                       : i + 1 == items.size()     ? HAlign::trailing
                                                   : HAlign::center;
        // Each item may grow beyond its own width, and its alignment then places it inside the
        // space it received.
        row.push_back(items[i].maxWidth(Alignment{align, VAlign::center}));
    }
    return HStack(Alignment::center, spacing, std::move(row));
}

// A figure whose digits roll: a new value comes up from below as the old one
// fades, keyed on the value (the text itself may change with it).
View rollingText(View text, const std::string& value, Animation animation) {
    // The id contains the value, so a new value counts as a new view and the transition has
    // something to bring in and take out. The stack lets the two overlap while that happens.
    return ZStack({text.id("value:" + value).transition(Transition::move(Edge::bottom).combined(Transition::fade()))})
        .animation(animation, value);
}

} // namespace

// A page comes in from the side the step heads to: from below or the trailing
// side going forward, from above or the leading side going back.
ui::Transition pageTransition(bool vertical, int direction) {
    // A direction of 0 counts as forward: vertical pages then enter from the bottom and horizontal
    // ones from the trailing side.
    const Edge edge =
        vertical ? (direction >= 0 ? Edge::bottom : Edge::top) : (direction >= 0 ? Edge::trailing : Edge::leading);
    return Transition::move(edge).combined(Transition::fade());
}

// The opacity belongs to the colour record, so it is applied to each tint alike. The primary tint
// leaves the switch and is returned after it, which also gives the function a result for a value
// outside the listed ones.
Paint batteryPaint(const BatteryColor& color) {
    switch (color.tint) {
    case BatteryColor::Tint::green: return Paint(Color::green).opacity(color.opacity);
    case BatteryColor::Tint::orange: return Paint(Color::orange).opacity(color.opacity);
    case BatteryColor::Tint::red: return Paint(Color::red).opacity(color.opacity);
    case BatteryColor::Tint::primary: break;
    }
    return primary(color.opacity);
}

// ---- Glyph -----------------------------------------------------------------

double BatteryGlyph::inset() const { return std::max(0.1 * height, 1.5); }

// The width available to the level is the body, 2.05 times the height, less the inset on both
// sides; body() uses the same factor, and the two must agree. At height 12 the inset is 1.5 and
// the inner width 24.6 - 3 = 21.6, so 50 percent fills 10.8.
double BatteryGlyph::fillWidth() const {
    double f = std::clamp(percent, 0, 100) / 100.0;
    double inner = 2.05 * height - 2 * inset();
    // A small level is still drawn at least one inset wide: at height 12, 1 percent would be 0.216
    // and becomes 1.5. Zero stays empty.
    return std::max(f * inner, f > 0 ? inset() : 0.0);
}

BatteryColor BatteryGlyph::fillColor() const {
    // Charging is tested before being plugged in, because a charging battery is usually both and
    // should be green. The level decides the colour only when neither holds.
    if (isCharging)
        return BatteryColor::green();
    if (isPluggedIn)
        return BatteryColor::primary();
    return BatteryColor::forLevel(percent, false);
}

std::string BatteryGlyph::accessibilityLabel() const {
    return "Battery " + std::to_string(percent) + " percent" + (isCharging ? ", charging" : "");
}

View BatteryGlyph::body() const {
    const double h = height, p = inset(), width = 2.05 * h;
    // The layers go from back to front: outline, then level. The level is padded by the inset and
    // put in a frame of the full body size aligned to the leading edge, so it grows from that side
    // instead of from the middle.
    std::vector<View> layers{
        RoundedRectangle(0.3 * h, CornerStyle::continuous).strokeBorder(primary(0.35), std::max(0.07 * h, 1.0)),
        RoundedRectangle(std::max(0.3 * h - 0.6 * p, 1.0), CornerStyle::continuous)
            .fill(batteryPaint(fillColor()))
            .frame(fillWidth(), h - 2 * p)
            .padding(p)
            .frame(width, h, Alignment::leading),
    };
    // Added last so that the bolt lies over the level; its shadow sets it off from the fill.
    if (isCharging)
        layers.push_back(Symbol("bolt.fill")
                             .symbolSize(0.62 * h, Weight::bold)
                             .foregroundStyle(Style::primary)
                             .shadow(Shadow{Color(0, 0, 0, 0.3), 0.5, 0, 0}));
    // The terminal stands outside the body, so the glyph is wider than 2.05 times its height: with
    // the gap of 0.06 and the terminal of 0.1 it takes 2.21 heights, or 66.3 at height 30.
    return HStack(Alignment::center, 0.06 * h,
                  {
                      ZStack(std::move(layers)).frame(width, h),
                      RoundedRectangle(0.08 * h, CornerStyle::continuous).fill(primary(0.35)).frame(0.1 * h, 0.36 * h),
                  })
        .help(accessibilityLabel());
}

// ---- Rings -----------------------------------------------------------------

double BatteryMiniRing::arc() const {
    // Zero and negative fractions give no arc. Others are held between 0.02 and 1, so 0.005 still
    // shows as 7.2 degrees and 1.2 closes the circle without running past it.
    if (fraction <= 0)
        return 0;
    return std::max(std::min(fraction, 1.0), 0.02);
}

View BatteryMiniRing::body() const {
    const double l = lineWidth(), d = diameter;
    // A stroke is centred on its path, so padding by half the line width keeps its outer edge
    // within the diameter. The track and the arc use the same padding and therefore cover each
    // other exactly.
    std::vector<View> layers{Circle().stroke(primary(0.22), l).padding(l / 2)};
    if (arc() > 0)
        layers.push_back(Arc(0, 360 * arc()).stroke(batteryPaint(color), l).padding(l / 2));
    // The text is kept clear of the stroke by the padding and may shrink to 60 percent of its size
    // before it is cut. Its font does not go below 8 points to begin with.
    if (inside)
        layers.push_back(Text(*inside)
                             .font(Font::rounded(std::max(0.3 * d, 8.0), Weight::semibold).monospacedDigits())
                             .lineLimit(1)
                             .minimumScaleFactor(0.6)
                             .padding(0.14 * d));
    return ZStack(std::move(layers)).frame(d, d);
}

View BatteryRing::body() const {
    const double d = diameter, l = 0.12 * d;
    // The ring stands for the device's lowest level. Without levels `p` is empty, which leaves the
    // bare track, a dash in the middle and "connected" in the tooltip.
    auto p = device.percent();
    double f = p ? *p / 100.0 : 0;
    std::vector<View> layers{Circle().stroke(primary(0.22), l).padding(l / 2)};
    if (!device.levels.empty() && f > 0) {
        // One percent gives 0.01, which is raised to 0.02 so that the arc can be seen.
        double t = f > 0.004 ? std::max(f, 0.02) : f;
        // The arc is capped at a full circle, while its colour comes from the unchanged percentage
        // and the charging state.
        layers.push_back(Arc(0, 360 * std::min(t, 1.0))
                             .stroke(batteryPaint(BatteryColor::forLevel(p.value_or(0), device.isCharging)), l)
                             .padding(l / 2));
    }
    // The number alone is the key of the rolling animation, so a change of charging state or
    // colour does not make the figure roll.
    layers.push_back(rollingText(Text(p ? std::to_string(*p) + "%" : "—")
                                     .font(Font::rounded(std::max(0.3 * d, 8.0), Weight::semibold).monospacedDigits())
                                     .foregroundStyle(primary(device.levels.empty() ? 0.6 : 1))
                                     .lineLimit(1)
                                     .minimumScaleFactor(0.6)
                                     .padding(0.14 * d),
                                 std::to_string(p.value_or(0)), Animation::spring(0.5, 1.0)));
    // The tooltip carries what the ring shows by colour, for example "Mouse 40 percent, charging".
    std::string label =
        device.name +
        (p ? " " + std::to_string(*p) + " percent" + (device.isCharging ? ", charging" : "") : ", connected");
    return ZStack(std::move(layers)).frame(d, d).help(label);
}

View BatteryPageDots::body() const {
    // Without pages there is nothing to lay out. One page is different: its dot is built below and
    // then made invisible.
    if (count <= 0)
        return EmptyView();
    std::vector<View> dots;
    for (int i = 0; i < count; ++i)
        dots.push_back(Circle().fill(primary(i == index ? 0.85 : 0.3)).frame(size, size));
    // mediumPage() computes the room for a horizontal set from this 0.55 gap, so the two have to
    // change together.
    View set = vertical ? VStack(Alignment::center, 0.6 * size, std::move(dots))
                        : HStack(Alignment::center, 0.55 * size, std::move(dots));
    // Hiding works by opacity, so the dots keep their place and the layout around them does not
    // jump when they fade.
    return set.opacity(visible && count > 1 ? 1 : 0).animation(Animation::easeInOut(0.3), visible ? "1" : "0");
}

// ---- Card ------------------------------------------------------------------

namespace {

// The card's measures: its size, whether it stands taller than wide, its shorter
// side `x` and the unit `u` its parts scale with (a 52nd of that side).
struct CardGeometry {
    double w = 0, h = 0;
    bool tall = false;
    double x = 0, u = 0;
};

View noBatteryTile(const CardGeometry& g) {
    // Shown when the list of devices is empty. The sizes follow `u` as on the other pages, so a
    // card 104 points on its shorter side has u = 2 and a symbol of 26.
    return VStack(Alignment::center, 2 * g.u,
                  {
                      Symbol("battery.0percent").symbolSize(13 * g.u),
                      Text("No battery").font(Font::system(8.5 * g.u, Weight::semibold)),
                  })
        .foregroundStyle(primary(0.82))
        .frame(g.w, g.h);
}

// One device a page: its ring and name, the dots down the trailing side.
View smallPage(const DeviceBattery& device, const CardGeometry& g, int count, int index, bool dots,
               const BatteryWidgetPager& pager) {
    const double w = g.w, u = g.u;
    // The device's id identifies the page, so moving to another device replaces the view and runs
    // the transition, while a new level on the same device updates it in place.
    View page = VStack(Alignment::center, 3 * u,
                       {
                           BatteryRing{device, 27 * u}.body(),
                           fitting(BatteryWidget::names(device), Font::system(8.5 * u, Weight::semibold), w - 6 * u)
                               .foregroundStyle(primary(0.82))
                               .paddingHorizontal(3 * u),
                       })
                    .padding(Edge::top, 4 * u)
                    .frame(w, g.h)
                    .id(device.id)
                    .transition(pageTransition(true, pager.direction.get()));
    // The dots are laid over the page after its id and transition were set, so they stay still
    // while the page moves under them.
    return page.overlay(Alignment::trailing,
                        BatteryPageDots{count, index, 3.2 * u, true, dots}.body().padding(Edge::trailing, 3 * u));
}

// One device a page: a header with the dots, then its items in a row (a column when tall).
View mediumPage(const DeviceBattery& device, const std::optional<MacBattery>& battery, const CardGeometry& g,
                std::size_t count, int index, bool dots, const BatteryWidgetPager& pager) {
    const double w = g.w, u = g.u;
    std::vector<View> items;
    // The last argument is false here and true in soleMember(), which has the room to show each
    // item's detail.
    for (const auto& item : BatteryWidget::items(device, battery, false))
        items.push_back(mediumItem(item, u));
    // The header leaves room for the dots: n dots and their gaps, the row's spacing.
    const double dotsWidth = count * 3 * u + (count - 1) * 1.65 * u;
    // With three dots and u = 1 the dots take 9 + 3.3 = 12.3, so a card 150 wide leaves 150 - 4 -
    // 12.3 = 133.7 for the name. The lower bound keeps a narrow card with many pages from asking
    // for a negative width.
    const double headerWidth = std::max(0.0, w - 4 * u - dotsWidth);
    // A tall card has too little width for a row, so the same items are stacked there.
    View itemsView = g.tall ? VStack(Alignment::leading, 4 * u, std::move(items)) : spreadRow(items, 5 * u);
    // The dots are part of the header here, so they belong to the page that moves. The direction
    // of that move follows the card's shape: vertical when tall, horizontal otherwise.
    return VStack(Alignment::leading, 4 * u,
                  {
                      HStack(Alignment::center, 4 * u,
                             {
                                 fitting(BatteryWidget::headerNames(device, battery),
                                         Font::system(9 * u, Weight::semibold), headerWidth)
                                     .foregroundStyle(primary(0.82))
                                     .frameWidth(headerWidth, Alignment::leading),
                                 BatteryPageDots{int(count), index, 3 * u, false, dots}.body(),
                             }),
                      itemsView,
                  })
        .frame(w, g.h, Alignment::leading)
        .id(device.id)
        .transition(pageTransition(g.tall, pager.direction.get()));
}

// A group of one on a wide card: the header, then every item with its ring and detail.
View soleMember(const DeviceBattery& device, const std::optional<MacBattery>& battery, double u) {
    std::vector<View> items;
    for (const auto& item : BatteryWidget::items(device, battery, true)) {
        std::vector<View> row;
        // The ring holds the item's first value, so an item with a ring must have at least one.
        if (item.hasRing)
            row.push_back(BatteryMiniRing{item.fraction, item.color, 29 * u, item.values.front()}.body());
        // An item with a ring already shows its value inside it, so the second line gives the
        // detail instead. An item without a ring has the value there, in larger type.
        row.push_back(
            VStack(Alignment::leading, u,
                   {
                       fitting(item.labels, Font::system(8.5 * u, Weight::medium)).foregroundStyle(primary(0.82)),
                       fitting(item.hasRing ? item.detail : item.values,
                               Font::rounded(item.hasRing ? 10 * u : 12 * u, Weight::semibold).monospacedDigits())
                           .foregroundStyle(batteryPaint(item.valueColor)),
                   }));
        // The item's id keeps it the same view from one reading to the next, even when items
        // before it come or go.
        items.push_back(HStack(Alignment::center, 5 * u, std::move(row)).id(item.id));
    }
    return VStack(Alignment::leading, 4 * u,
                  {
                      fitting(BatteryWidget::headerNames(device, battery), Font::system(9 * u, Weight::semibold))
                          .foregroundStyle(primary(0.82)),
                      spreadRow(items, 10 * u),
                  })
        .maxWidth(Alignment::leading);
}

// A group of two on a wide card: the ring beside the name and its detail.
View pairMember(const DeviceBattery& device, const std::optional<MacBattery>& battery, double u) {
    // The ring takes 31 of the 52 units of the card's height, and the two members share the width
    // through maxWidth. The detail turns green while the device charges.
    return HStack(Alignment::center, 6 * u,
                  {
                      BatteryRing{device, 31 * u}.body(),
                      VStack(Alignment::leading, 1.5 * u,
                             {
                                 fitting(BatteryWidget::names(device), Font::system(10.5 * u, Weight::semibold)),
                                 fitting(BatteryWidget::detailNames(device, battery),
                                         Font::rounded(9 * u, Weight::medium).monospacedDigits())
                                     .foregroundStyle(device.isCharging ? Paint(Color::green).opacity(0.9)
                                                                        : primary(0.82)),
                             }),
                  })
        .maxWidth(Alignment::leading);
}

// Three or more, or any group on a tall card: the ring above the name and its detail.
View ringMember(const DeviceBattery& device, const std::optional<MacBattery>& battery, const CardGeometry& g, int n) {
    const double w = g.w, x = g.x;
    // Three members are drawn 4 percent larger than other numbers; the ring and both fonts use the
    // same factor.
    const double q = n == 3 ? 1.04 : 1;
    // The widest a name may be. On a wide card it is the member's share after the margins and the
    // gaps of 0.08 `x` that groupPage() sets: with w = 200, x = 52 and n = 3 that is (200 - 12.48
    // - 8.32) / 3, about 59.7. A tall card gives a name nearly the whole width.
    const double limit = g.tall ? w - 0.2 * x : (w - 0.24 * x - 0.08 * x * (n - 1)) / std::max(n, 1);
    // The fonts scale with the card but stop at 8 and 7 points, so small cards stay readable;
    // fitting() then has to find a text that suits the limit.
    return VStack(
               Alignment::center, 0.05 * x,
               {
                   BatteryRing{device, 0.46 * x * q}.body(),
                   VStack(
                       Alignment::center, 0.01 * x,
                       {
                           fitting(BatteryWidget::names(device),
                                   Font::system(std::max(0.125 * x * q, 8.0), Weight::semibold), limit),
                           fitting(BatteryWidget::detailNames(device, battery),
                                   Font::rounded(std::max(0.11 * x * q, 7.0), Weight::medium).monospacedDigits(), limit)
                               .foregroundStyle(device.isCharging ? Paint(Color::green).opacity(0.9) : primary(0.82)),
                       }),
               })
        .maxWidth();
}

// A group of devices a page, each member drawn for how many share it.
View groupPage(const std::vector<DeviceBattery>& devices, const std::optional<MacBattery>& battery,
               const CardGeometry& g, int index, bool dots, const BatteryWidgetPager& pager) {
    const double x = g.x;
    const auto groups = BatteryWidget::groups(devices);
    // A position past the last group falls back to the first, which still requires at least one
    // group. The reference points into `groups`, so that vector has to live as long as `group` is
    // used.
    const auto& group = groups[index < int(groups.size()) ? index : 0];
    const int n = int(group.size());
    std::vector<View> members;
    for (const auto& device : group) {
        // The number of members and the card's shape choose the drawing. A tall card uses
        // ringMember() even for one or two, since the other two forms set things side by side.
        View member = n == 1 && !g.tall   ? soleMember(device, battery, g.u)
                      : n == 2 && !g.tall ? pairMember(device, battery, g.u)
                                          : ringMember(device, battery, g, n);
        // The id follows the device and not its position, so a member remains itself when its
        // neighbours change.
        members.push_back(member.id(device.id).help(device.name));
    }
    View page = g.tall ? VStack(Alignment::center, 0.08 * x, std::move(members)).paddingVertical(0.12 * x)
                       : HStack(Alignment::center, 0.08 * x, std::move(members));
    // The page is identified by its index, so a changed level does not set off the page
    // transition. The dots are overlaid after it and stay in their corner while groups slide past.
    return page.frame(g.w, g.h)
        .id("group:" + std::to_string(index))
        .transition(pageTransition(false, pager.direction.get()))
        .overlay(Alignment::topTrailing, BatteryPageDots{int(groups.size()), index, 3.5, false, dots}
                                             .body()
                                             .padding(Edge::top, 3)
                                             .padding(Edge::trailing, 6));
}

} // namespace

View BatteryWidgetCard::body() const {
    const double w = size.width, h = size.height;
    // A square card counts as wide.
    const bool tall = h > w;
    const double x = tall ? w : h;
    const CardGeometry g{w, h, tall, x, x / 52};
    // This return has to come before the pages: the code below takes `devices.size() - 1`, which
    // would wrap around for an empty list.
    if (devices.empty())
        return noBatteryTile(g);
    const auto layout = BatteryWidget::layout(w, h);
    // The registration reports page ids made by the same two functions, so the pager's position
    // refers to the same pages as these.
    const auto ids = BatteryWidget::pageIDs(devices, layout);
    const int index = pager.resolvedIndex(ids);
    const bool dots = pager.dotsVisible.get();

    // The index is held to the last device as a bound on the access; the dots get the index as the
    // pager gave it.
    if (layout == BatteryWidget::Layout::small)
        return smallPage(devices[std::min<std::size_t>(index, devices.size() - 1)], g, int(devices.size()), index, dots,
                         pager);
    if (layout == BatteryWidget::Layout::medium)
        return mediumPage(devices[std::min<std::size_t>(index, devices.size() - 1)], battery, g, devices.size(), index,
                          dots, pager);
    return groupPage(devices, battery, g, index, dots, pager);
}

// ---- Popup -----------------------------------------------------------------

// ---- Power flow ------------------------------------------------------------------

std::string PowerFlow::chargerText() const {
    // A known wattage is shown ahead of the plugged-in state; the words are used only without one.
    if (battery.adapterWatts)
        return std::to_string(*battery.adapterWatts) + " W";
    return battery.isPluggedIn ? "Connected" : "Unplugged";
}

std::string PowerFlow::macText() const {
    // A dash tells a missing measurement apart from a measured zero.
    return battery.systemWatts ? BatteryRules::watts(*battery.systemWatts) : "\u2014";
}

std::string PowerFlow::batteryText() const {
    if (!battery.batteryWatts)
        return "\u2014";
    const std::string text = BatteryRules::watts(*battery.batteryWatts);
    // The plus sign marks power going into the battery. Values up to 0.05 W get none, so a battery
    // that is practically idle does not look as if it were charging; negative values keep the text
    // as it was made.
    return *battery.batteryWatts > 0.05 ? "+" + text : text;
}

View PowerFlow::body() const {
    // Draws one station of the flow. An inactive one loses its colour in the symbol and the circle
    // but keeps its size. The width of 66 is counted in the line width below, so changing it here
    // alone would make the row too wide or too narrow.
    auto node = [](const std::string& symbol, const std::string& title, const std::string& value, bool active,
                   Color color) {
        return VStack(Alignment::center, 3,
                      {
                          Symbol(symbol)
                              .symbolSize(16, Weight::medium)
                              .foregroundStyle(active ? Paint(color) : Paint(Style::secondary))
                              .frame(36, 36)
                              .background(Circle().fill(Paint(active ? color : Color::gray).opacity(0.14))),
                          Text(title).font(Font::system(10, Weight::semibold)),
                          Text(value)
                              .font(Font::rounded(11, Weight::semibold).monospacedDigits())
                              .foregroundStyle(Style::secondary)
                              .lineLimit(1),
                      })
            .frameWidth(66)
            .id(title);
    };
    // With neither charging nor discharging the battery's line shows just its track, and its node
    // is grey.
    const bool flowing = charging() || discharging();
    // The popup gives the flow 262 × 104: three 66-point nodes and 8 points of padding leave 24 for each line.
    const double lineWidth = (width - 16 - 3 * 66) / 2, lineHeight = height - 16;
    // Orange stands for power leaving the battery. The same colour goes to the line and the node.
    const Color batteryColor = discharging() ? Color::orange : Color::green;
    // The stations stand in the order charger, computer, battery. Power normally runs from left to
    // right; only the battery's line is reversed while discharging, so its dots then run back
    // towards the computer.
    return HStack(
               Alignment::center, 0,
               {
                   node("powerplug.fill", "Charger", chargerText(), battery.isPluggedIn, Color::green),
                   FlowLine{battery.isPluggedIn, false, Color::green, lineWidth, lineHeight, "line.charger"}.body().id(
                       "line.charger"),
                   node("laptopcomputer", "Computer", macText(), true, Color::blue),
                   FlowLine{flowing, discharging(), batteryColor, lineWidth, lineHeight, "line.battery"}.body().id(
                       "line.battery"),
                   node("battery.100percent", "Battery", batteryText(), flowing, batteryColor),
               })
        .padding(8)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(primary(0.05)));
}

// Gives the place of one of three dots at a moment as a pure function of time, so no state has to
// be kept between steps.
FlowLine::Dot FlowLine::dot(int index, double seconds, double width, bool reversed) {
    // The inner fmod keeps the sign of its argument, so a time before the reference date would be
    // negative. Adding one period and taking the remainder again brings it into the range from 0
    // up to 1.
    const double base = std::fmod(std::fmod(seconds, period) + period, period) / period;
    double p = base + index / 3.0;
    // Wraps a dot that has passed the end: a base of 0.8 with index 1 is 1.133 and becomes 0.133.
    p -= std::floor(p);
    const double pi = std::acos(-1.0);
    // The sine makes the opacity 0 at both ends and 1 in the middle, which hides the jump back to
    // the start. The position is the left edge of a dot 6 points wide: on a width of 24, p = 0.25
    // gives 3, or 15 when reversed.
    return {p, std::sin(p * pi), (reversed ? 1 - p : p) * width - 3};
}

View FlowLine::body() const {
    // The track and the dots run 14 points above the bottom of the line's area,
    // level with the middle of the nodes' circles.
    std::vector<View> layers{Capsule().fill(primary(0.1)).frame(width, 3).position(width / 2, height - 14)};
    // An inactive line gets no timeline, so it costs no redrawing. The closure captures a copy of
    // the line because it is called long after this temporary value is gone.
    if (active)
        // Only the dots are built and drawn again at each step, not the popup around them.
        layers.push_back(
            TimelineView(TimelineSchedule::every(1 / stepsPerSecond), name + ".dots", [line = *this](double now) {
                // The clock counts from the reference date (2001-01-01), so every line on screen moves in step.
                const double seconds = now - 978307200.0;
                std::vector<View> dots;
                for (int i = 0; i < 3; ++i) {
                    // dot() returns a left edge, and position() below takes the centre, hence the
                    // 3 points added there.
                    const auto d = dot(i, seconds, line.width, line.reversed);
                    // The fade goes on a frame of its own around the dot and its glow: the glow is
                    // the same at every step, and is blurred once rather than at each step.
                    dots.push_back(Circle()
                                       .fill(line.color)
                                       .frame(6, 6)
                                       .shadow(Shadow{line.color.resolved(ColorScheme::dark), 3, 0, 0})
                                       .frame(6, 6)
                                       .opacity(d.opacity)
                                       .position(d.x + 3, line.height - 14));
                }
                // The fixed frame gives the dots the same area and origin as the track, so their
                // coordinates match it.
                return ZStack(Alignment::topLeading, std::move(dots))
                    .frame(line.width, line.height, Alignment::topLeading);
            }));
    return ZStack(Alignment::topLeading, std::move(layers)).frame(width, height, Alignment::topLeading);
}

double PowerChart::top() const {
    // Starting from zero leaves negative samples out, and the finite test keeps a NaN or an
    // infinity from spoiling the scale.
    double top = 0;
    for (double v : history)
        if (std::isfinite(v))
            top = std::max(top, v);
    // The scale never falls below 1, so a history that is empty or all zero still has an axis with
    // some height.
    return top <= 1 ? 1 : top;
}

std::string PowerChart::peakText() const { return "Peak " + BatteryRules::watts(top()); }

View PowerChart::body() const {
    std::vector<ChartPoint> points;
    // A sample that is not finite is drawn as zero instead of being skipped, so the later ones
    // keep their place in time.
    for (std::size_t i = 0; i < history.size(); ++i)
        points.push_back({static_cast<double>(i), std::isfinite(history[i]) ? history[i] : 0});
    ChartSpec spec;
    // The area and the line are two marks over the same points; the fill fades downwards and comes
    // first, so the line lies on top of it.
    spec.marks.push_back({MarkKind::area, points,
                          Paint(LinearGradient{{{Color::yellow.opacity(0.45), 0}, {Color::orange.opacity(0.03), 1}}}),
                          0});
    spec.marks.push_back({MarkKind::line, points,
                          Paint(LinearGradient{{{Color::yellow, 0}, {Color::orange, 1}}, {0, 0.5}, {1, 0.5}}), 2});
    spec.yMin = 0;
    // A quarter more than the top leaves air above the curve: 20 W gives an axis up to 25.
    spec.yMax = top() * 1.25;
    spec.xMin = 0;
    // Sixty samples run from 0 to 59. The size is converted to double before 1 is taken off, so an
    // empty history gives -1 and not a huge unsigned number, and the minimum of 1 keeps the axis
    // from having no length.
    spec.xMax = std::max<double>(static_cast<double>(history.size()) - 1, 1);
    spec.showsValueAxis = true;
    // The chart may grow in both directions, so the height and width set by the popup decide its
    // size.
    return VStack(
               Alignment::leading, 4,
               {
                   HStack(
                       Alignment::center, 8,
                       {
                           Text("Power draw").font(Font::system(12, Weight::semibold)),
                           Spacer(),
                           Text(peakText()).font(Font::caption().monospacedDigits()).foregroundStyle(Style::secondary),
                       }),
                   Chart(spec).frame(Frame{.maxWidth = infinity, .maxHeight = infinity}),
               })
        .padding(10)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(primary(0.05)));
}

// ---- Popup -------------------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> BatteryPopupContent::healthRows() const {
    // A row needs both its setting switched on and a value in the record. The result may be empty,
    // in which case addMacSections() leaves out the whole column.
    std::vector<std::pair<std::string, std::string>> rows;
    if (!battery)
        return rows;
    if (showCondition && battery->condition)
        rows.emplace_back("Condition", *battery->condition);
    if (showCapacity && battery->maximumCapacity)
        rows.emplace_back("Maximum Capacity", std::to_string(*battery->maximumCapacity) + "%");
    if (showCycles && battery->cycleCount)
        rows.emplace_back("Cycle Count", std::to_string(*battery->cycleCount));
    return rows;
}

bool BatteryPopupContent::showsAccessPrompt() const {
    // With access already allowed there is nothing to ask for. Otherwise the prompt appears only
    // if some accessory lacks a level, so an empty list or one with all levels known shows none.
    if (authorization == PermissionStatus::allowed)
        return false;
    return std::any_of(accessories.begin(), accessories.end(),
                       [](const auto& device) { return device.levels.empty(); });
}

namespace {

// What the popup's animations watch: any change of the battery record.
std::string recordKey(const MacBattery& b) {
    // A missing value is written as "-", so going from unknown to zero still changes the key.
    auto number = [](const auto& value) {
        if (!value)
            return std::string("-");
        std::ostringstream text;
        text << *value;
        return text.str();
    };
    // The string serves as the value the animations compare, so a field added to the record
    // animates only if it is added here as well.
    std::ostringstream key;
    key << b.percent << b.isCharging << b.isPluggedIn << b.isFullyCharged << number(b.minutesRemaining) << '/'
        << number(b.adapterWatts) << '/' << number(b.batteryWatts) << '/' << number(b.systemWatts) << '/'
        << number(b.cycleCount) << '/' << number(b.maximumCapacity) << '/' << b.condition.value_or("");
    return key.str();
}

// A small text button on a faint capsule, readable in both schemes.
View smallButton(std::string title, const std::function<void()>& action) {
    // A missing action is replaced by one that does nothing, so the button can be pressed without
    // calling an empty function. The padding comes before the background, which makes the capsule
    // enclose it.
    return Button(
        Text(std::move(title))
            .font(Font::system(11, Weight::medium))
            .lineLimit(1)
            .fixedSize()
            .paddingHorizontal(8)
            .paddingVertical(3)
            .background(Capsule().fill(primary(0.12))),
        action ? action : [] {}, ButtonStyle::plain);
}

View card(View content) {
    // Adds no padding of its own; callers pad their content first so that the background reaches
    // around it.
    return content.background(RoundedRectangle(12, CornerStyle::continuous).fill(primary(0.05)));
}

View deviceRow(const DeviceBattery& device) {
    std::vector<View> texts{
        Text(device.name).font(Font::system(13, Weight::medium)).lineLimit(1).truncationMode(Truncation::tail)};
    // Explains the missing figure under the name, while the branch below puts "Connected" where
    // the levels would stand.
    if (device.levels.empty())
        texts.push_back(Text("Doesn’t report its battery level")
                            .font(Font::caption())
                            .foregroundStyle(Style::secondary)
                            .lineLimit(1));
    if (device.isCharging)
        texts.push_back(Text("Charging").font(Font::caption()).foregroundStyle(Color::green).lineLimit(1));
    std::vector<View> row{
        Symbol(device.symbol).symbolSize(17).foregroundStyle(Style::secondary).frameWidth(26),
        VStack(Alignment::leading, 1, std::move(texts)).maxWidth(Alignment::leading),
    };
    // A device without levels stays in the list, because being connected is worth showing in
    // itself.
    if (device.levels.empty()) {
        row.push_back(Text("Connected").font(Font::callout()).foregroundStyle(Style::secondary).fixedSize());
    } else {
        std::vector<View> levels;
        for (std::size_t i = 0; i < device.levels.size(); ++i) {
            const auto& level = device.levels[i];
            std::vector<View> item;
            // The label tells the parts of a device apart, such as "L" and "R"; a single battery
            // has none and starts with its glyph.
            if (level.label)
                item.push_back(Text(*level.label).font(Font::caption()).foregroundStyle(Style::secondary));
            // Passed as not plugged in, so the glyph is green while charging and otherwise
            // coloured by its level.
            item.push_back(BatteryGlyph{level.percent, device.isCharging, false, 12}.body());
            // The figure turns orange at 20 and below, but not while the device is charging: 21 is
            // primary, 20 is orange.
            item.push_back(Text(std::to_string(level.percent) + "%")
                               .font(Font::rounded(13, Weight::semibold).monospacedDigits())
                               .foregroundStyle(level.percent > 20 || device.isCharging ? Paint(Style::primary)
                                                                                        : Paint(Color::orange)));
            // Identified by position because the labels are optional and could not serve as ids.
            levels.push_back(HStack(Alignment::center, 6, std::move(item)).fixedSize().id(std::to_string(i)));
        }
        // The levels keep their natural width and are given room first, so a long device name is
        // the part that gets truncated.
        row.push_back(HStack(Alignment::center, 14, std::move(levels)).fixedSize().layoutPriority(1));
    }
    std::string tooltip = device.levels.empty()
                              ? device.name + " is connected, but doesn’t tell this computer its battery level."
                              : device.name;
    // The tooltip repeats the full name, which the row may have cut short.
    return card(HStack(Alignment::center, 12, std::move(row))
                    .frame(Frame{.minHeight = 30})
                    .paddingHorizontal(12)
                    .paddingVertical(7))
        .help(tooltip)
        .id(device.id);
}

// The computer's level in large digits, with a bolt while charging, over its status.
View macLevel(const MacBattery& battery) {
    // A full battery has green status text too, but the bolt below appears only while it charges.
    const bool green = battery.isCharging || battery.isFullyCharged;
    // Keyed on the percentage, so the large figure rolls when the level changes and stays still
    // when only the status text does.
    std::vector<View> level{rollingText(
        Text(std::to_string(battery.percent) + "%").font(Font::rounded(34, Weight::semibold).monospacedDigits()),
        std::to_string(battery.percent), Animation::spring(0.5, 1.0))};
    if (battery.isCharging)
        level.push_back(Symbol("bolt.fill").symbolSize(18, Weight::semibold).foregroundStyle(Color::green));
    return VStack(Alignment::leading, 2,
                  {
                      HStack(Alignment::firstTextBaseline, 6, std::move(level)),
                      Text(battery.statusText())
                          .font(Font::callout().weighted(Weight::medium).monospacedDigits())
                          .foregroundStyle(green ? Paint(Color::green) : Paint(Style::secondary)),
                  });
}

View healthColumn(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::vector<View> health;
    // Labels double as ids, so they have to differ from one another; healthRows() gives each row
    // its own.
    for (const auto& [label, value] : rows)
        health.push_back(
            HStack(Alignment::center, 8,
                   {
                       Text(label).font(Font::system(12)).foregroundStyle(Style::secondary).lineLimit(1),
                       Text(value).font(Font::system(12, Weight::semibold).monospacedDigits()).lineLimit(1),
                   })
                .fixedSize()
                .id(label));
    return VStack(Alignment::trailing, 4, std::move(health));
}

// The computer's card (glyph, level, health), then its power flow beside the chart.
void addMacSections(std::vector<View>& sections, const BatteryPopupContent& popup) {
    // Dereferenced without a test: body() calls this function only when the popup has a battery.
    const MacBattery& battery = *popup.battery;
    std::vector<View> macRow{
        BatteryGlyph{battery.percent, battery.isCharging, battery.isPluggedIn, 30}.body(),
        macLevel(battery),
        Spacer(12),
    };
    auto rows = popup.healthRows();
    // An empty column would still take part in the spacing of the row, so it is not added at all.
    if (!rows.empty())
        macRow.push_back(healthColumn(rows));
    // The record's key drives the spring, so the card moves when a reading differs and not each
    // time the popup is rebuilt.
    sections.push_back(card(HStack(Alignment::center, 16, std::move(macRow)).paddingHorizontal(14).paddingVertical(12))
                           .id("mac")
                           .animation(Animation::spring(0.5, 1.0), recordKey(battery)));
    // The flow has a fixed width that its line lengths are computed from, and the chart takes the
    // rest: 520 - 262 - 12 = 246. Both are 104 high so that their backgrounds line up.
    sections.push_back(
        HStack(Alignment::top, 12,
               {
                   PowerFlow{battery}.body().frame(262, 104),
                   PowerChart{popup.powerHistory}.body().frame(Frame{.maxWidth = infinity}).frameHeight(104),
               })
            .id("power")
            .animation(Animation::spring(0.5, 1.0), recordKey(battery)));
}

View noBatteryNotice() {
    // Takes the place of the computer's two sections and points to the devices, so the popup is
    // not mistaken for a failed reading.
    return card(HStack(Alignment::center, 12,
                       {
                           Symbol("powerplug.fill").symbolSize(24).foregroundStyle(Style::secondary),
                           VStack(Alignment::leading, 2,
                                  {
                                      Text("This computer has no battery.").font(Font::body().weighted(Weight::medium)),
                                      Text("It runs on power. The batteries of connected devices are listed below.")
                                          .font(Font::caption())
                                          .foregroundStyle(Style::secondary),
                                  }),
                           Spacer(0),
                       })
                    .paddingHorizontal(14)
                    .paddingVertical(12));
}

// "Devices" with how many are connected, the refresh button and the way to the Bluetooth settings.
View devicesHeader(const BatteryPopupContent& popup) {
    const auto& accessories = popup.accessories;
    // The count covers all listed accessories, with or without a level. A missing refresh action
    // becomes one that does nothing, whereas a missing settings action shows as a disabled button
    // whose tooltip gives the reason.
    return HStack(Alignment::center, 8,
                  {
                      Text("Devices").font(Font::headline()),
                      Spacer(),
                      Text(accessories.empty() ? "None connected" : std::to_string(accessories.size()) + " connected")
                          .font(Font::caption())
                          .foregroundStyle(Style::secondary),
                      Button(
                          Symbol("arrow.clockwise").symbolSize(12), popup.onRefresh ? popup.onRefresh : [] {},
                          ButtonStyle::borderless)
                          .help("Read the devices again"),
                      popup.onBluetoothSettings
                          ? smallButton("Bluetooth…", popup.onBluetoothSettings)
                                .help("Open the desktop's Bluetooth settings, to connect or pair devices")
                          : smallButton("Bluetooth…", [] {})
                                .disabled()
                                .help(DesktopSettingsPages::unavailableText(DesktopSettingsPages::Page::bluetooth)),
                  });
}

View deviceList(const std::vector<DeviceBattery>& accessories) {
    // One explaining card is returned in place of an empty column.
    if (accessories.empty())
        return card(Text("Bluetooth devices appear here while they're connected to this computer.")
                        .font(Font::callout())
                        .foregroundStyle(Style::secondary)
                        .paddingHorizontal(14)
                        .paddingVertical(10)
                        .maxWidth(Alignment::leading));
    std::vector<View> rows;
    for (const auto& device : accessories)
        rows.push_back(deviceRow(device));
    return VStack(Alignment::leading, 6, std::move(rows));
}

// Asks for Bluetooth access, or says where to grant it once it was denied.
View accessPrompt(const BatteryPopupContent& popup) {
    // Restricted access counts as denied here, so the wording for undecided access is kept for the
    // case where asking is still possible.
    const bool denied = BluetoothAccess::isDenied(popup.authorization);
    // The line limit is lifted so that the long sentence wraps instead of being cut off; the
    // button beside it keeps its size.
    return card(HStack(Alignment::center, 10,
                       {
                           denied ? Symbol("exclamationmark.triangle.fill").foregroundStyle(Color::yellow)
                                  : Symbol("info.circle.fill").foregroundStyle(Style::secondary),
                           Text(denied ? "With Bluetooth allowed for Harbex in System Settings, the levels of "
                                         "headsets and other devices show as in the Bluetooth menu."
                                       : "Allow Bluetooth to show the levels of headsets and other devices as the "
                                         "Bluetooth menu does.")
                               .font(Font::caption())
                               .foregroundStyle(Style::secondary)
                               .lineLimit(std::nullopt),
                           Spacer(0),
                           smallButton(denied ? "System Settings…" : "Allow…", popup.onAllowBluetooth),
                       })
                    .paddingHorizontal(12)
                    .paddingVertical(8))
        .id("access");
}

View devicesSection(const BatteryPopupContent& popup) {
    std::vector<View> section{devicesHeader(popup), deviceList(popup.accessories)};
    // The prompt follows the list because it explains levels that are missing there.
    if (popup.showsAccessPrompt())
        section.push_back(accessPrompt(popup));
    section.push_back(Text("A level shows when the device reports one to this computer.")
                          .font(Font::caption())
                          .foregroundStyle(Style::secondary)
                          .lineLimit(std::nullopt));
    return VStack(Alignment::leading, 8, std::move(section));
}

} // namespace

View BatteryPopupContent::body() const {
    std::vector<View> sections;
    // The battery decides between the two sections about the computer and the notice; the devices
    // follow in either case.
    if (battery)
        addMacSections(sections, *this);
    else
        sections.push_back(noBatteryNotice());
    sections.push_back(devicesSection(*this));
    // The width is fixed while the height follows the content, so a longer list of devices makes
    // the popup taller.
    return VStack(Alignment::leading, 12, std::move(sections))
        .frame(Frame{.width = 520, .alignment = Alignment::topLeading});
}

// ---- Registration ------------------------------------------------------------

void registerBatteryWidget(DeviceBatteryStore& store, BatteryWidgetPager& pager, SystemMonitor* monitor) {
    // The closures keep references to the store and the pager, so both have to outlive the
    // registrations. A null monitor is resolved to the shared one when a closure runs, not at
    // registration.
    WidgetRegistry::shared().registerCard(
        DockWidgetKind::battery, [&store, &pager, monitor](const WidgetCardContext& card) {
            // Read once, so that the page ids reported and the card drawn below come from the same
            // list.
            auto devices = store.devices();
            // A preview reports no pages, so it cannot disturb the paging of a real card with the
            // same configuration.
            if (!card.isPreview) {
                pager.report(card.configuration.id.uuidString(),
                             BatteryWidget::pageIDs(devices, BatteryWidget::layout(card.size.width, card.size.height)));
            }
            // The list is moved into the card, so nothing after this line may use `devices`.
            View body = BatteryWidgetCard{std::move(devices), store.macBattery(), pager, card.size}.body();
            // A preview is returned without the handlers below and therefore does not start
            // watching.
            if (card.isPreview)
                return body;
            // The popup's level, flow and chart come from the system monitor's samples,
            // taken while the card is on screen.
            return body
                .onAppear([&store, monitor] {
                    // The store and the monitor are started together, and the handler below stops
                    // both. The store counts its watchers, so a start without its stop would keep
                    // the timer running after the card has gone.
                    store.startWatching();
                    (monitor ? *monitor : SystemMonitor::shared()).startWatching();
                })
                .onDisappear([&store, monitor] {
                    store.stopWatching();
                    (monitor ? *monitor : SystemMonitor::shared()).stopWatching();
                });
        });
    WidgetPopupContent::shared().registerContent(
        WidgetPopupContent::Popup::battery, [&store, monitor](const WidgetPopupContext&) {
            SystemMonitor& system = monitor ? *monitor : SystemMonitor::shared();
            // The popup redraws with every sample: the level, the flow and the chart follow it.
            ObservationTracking::noteRead(&system.sampled, [&system](std::function<void()> changed) {
                // Hands the subscription back to the tracking, which can then end it; the callback
                // is moved in so that it lives as long as the connection.
                return system.sampled.connect([changed = std::move(changed)] { changed(); });
            });
            auto defaults = UserDefaults::standard();
            // Each setting falls back to its declared default when the user has stored nothing.
            auto setting = [&](const Setting<bool>& declaration) { return declaration.getOrDeclared(*defaults); };
            // Shared by the two handlers below: one fills it when the popup appears, the other
            // replaces it with an empty subscription, which ends the observation.
            auto observer = std::make_shared<Subscription>();
            // The store reads the same power-supply folder; a monitor without a power
            // reader (tests) leaves the computer's battery to it.
            auto battery = system.battery() ? system.battery() : store.macBattery();
            // The values are taken now, as a snapshot, while the actions refer to the store and
            // act on its state at the time of the click.
            return BatteryPopupContent{battery,
                                       store.bluetooth.get(),
                                       store.bluetoothAuthorization(),
                                       setting(WidgetSettings::batteryShowCondition),
                                       setting(WidgetSettings::batteryShowMaximumCapacity),
                                       setting(WidgetSettings::batteryShowCycleCount),
                                       [&store] { store.refresh(); },
                                       bluetoothSettings(),
                                       [&store] { store.startBluetooth(); },
                                       {system.powerHistory().begin(), system.powerHistory().end()}}
                .body()
                .onAppear([&store, observer] {
                    // The popup counts as a watcher of its own, so the store keeps reading even if
                    // the card disappears while the popup is open.
                    store.startWatching();
                    // startWatching() refreshes only for the first watcher, and the card usually
                    // is that one, so the popup asks for a reading itself. If a pass is already
                    // running, this leads to one more after it.
                    store.refresh();
                    // While the popup shows, an access decision reads the devices again.
                    *observer = NotificationCenter::shared().observe(DeviceBatteryStore::bluetoothAccessChanged,
                                                                     [&store](const auto&) { store.refresh(); });
                })
                .onDisappear([&store, observer] {
                    *observer = Subscription();
                    // Balances the start above; a card that is still on screen keeps the store
                    // watching.
                    store.stopWatching();
                });
        });
}

} // namespace harbex
