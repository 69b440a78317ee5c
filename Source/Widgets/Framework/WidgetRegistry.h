#pragma once

// The one place that turns a widget configuration into its card.
//
// How a widget kind plugs into the frame (each kind's own folder does this once
// at start, before the dock draws; nothing else is needed for a kind to show):
//
//   // its card, drawn inside the frame's card background at the content size
//   WidgetRegistry::shared().registerCard(DockWidgetKind::weather,
//       [](const WidgetCardContext& card) { return WeatherWidget(card.style, card.size).body(); });
//   // its popup's content, below the popup's header (WidgetPopupContent.h)
//   WidgetPopupContent::shared().registerContent(DockWidgetKind::weather,
//       [](const WidgetPopupContext& popup) { return WeatherPopup(popup.editor).body(); });
//   // its settings rows, when it has any (KindOptions.h)
//   KindOptions::shared().registerOptions(DockWidgetKind::weather, KindOptions::Part::specific,
//       [](const KindOptionsContext& options) { return std::vector<ui::View>{...}; });
//
// A card lays out in `card.size` (already inset for wide cards), uses u =
// the smaller side / 52 for every length, and builds its texts with
// AIFittingText or the parts of WidgetParts.h. Popup content is 520 pt wide and
// 360 pt high, unless the kind grows to fit (DockWidgetKind.h), when it may grow
// to `popup.maxContentHeight`. Kinds that register nothing show a plain
// stand-in card and popup with their symbol, title, size and style.

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"
#include "UI/Paint.h"
#include "UI/View.h"
#include "Widgets/Framework/WidgetCardLook.h"

#include <array>
#include <functional>
#include <optional>

namespace harbex {

// What a kind's card is given.
struct WidgetCardContext {
    const WidgetConfiguration& configuration;
    std::optional<WidgetStyle> style; // resolved: stored, else the kind's first; forced for cpu, memory, network
    Size size;                        // the content size C
    bool isPreview = false;           // inside the gallery's previews
    double lift = 0;
};

using WidgetCardBuilder = std::function<ui::View(const WidgetCardContext&)>;

// How the dock learns that a card's face changed. Most kinds read state that
// announces nothing, so the dock builds their faces every second and compares.
// A kind whose builder notes every value it reads (published values, signals,
// settings) and asks its timelines' wakes for every change of time on its face
// is built again only then.
enum class WidgetCardUpdates { lookedAtEverySecond, followReadsAndTimelines };

// Where the card's content sits inside its layout size.
struct WidgetCardGeometry {
    double verticalInset = 0, horizontalInset = 0;
    Size contentSize;
    static WidgetCardGeometry of(Size layoutSize);
};

// The environment a card is drawn in.
struct WidgetCardEnvironment {
    bool isPreview = false; // widgetIsPreview
    double lift = 0;        // widgetLift: only the dock's tiles set it
    WidgetCardLookSettings look;
    ui::ColorScheme scheme = ui::ColorScheme::dark;
};

class WidgetRegistry {
public:
    static WidgetRegistry& shared();

    void registerCard(DockWidgetKind kind, WidgetCardBuilder builder,
                      WidgetCardUpdates updates = WidgetCardUpdates::lookedAtEverySecond);
    bool hasCard(DockWidgetKind kind) const;
    WidgetCardUpdates updates(DockWidgetKind kind) const { return updates_[static_cast<std::size_t>(kind)]; }

    // The resolved style of a configuration, as the card and the settings show it.
    static std::optional<WidgetStyle> resolvedStyle(const WidgetConfiguration& configuration);
    // A preview's corner radius from its reference length s (the gallery's 72 gives 13.0078125).
    static double previewCornerRadius(double s);

    // The whole card: content in its insets, at `contentOpacity`, in `size`,
    // clipped to the rounded rectangle, on the card background.
    ui::View view(const WidgetConfiguration& configuration, Size size, std::optional<Size> layoutSize,
                  double contentOpacity, double cornerRadius, const WidgetCardEnvironment& environment = {}) const;

    // The kind's view alone at the content size (the stand-in when none is registered).
    ui::View content(const WidgetCardContext& context) const;

    // The card of a kind whose own views are not built yet.
    static ui::View standInCard(const WidgetCardContext& context);

private:
    WidgetRegistry() = default;
    std::array<WidgetCardBuilder, DockWidgetKinds::allCases.size()> builders;
    std::array<WidgetCardUpdates, DockWidgetKinds::allCases.size()> updates_{};
};

} // namespace harbex
