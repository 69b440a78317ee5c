#pragma once

#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Color.h"
#include "Foundation/UserDefaults.h"
#include "UI/View.h"

#include <memory>
#include <optional>
#include <string_view>

namespace harbex {

// The pane behind every widget card.
enum class WidgetCardStyle { glass, frosted, plain };

std::string_view rawValue(WidgetCardStyle style);
std::optional<WidgetCardStyle> widgetCardStyleNamed(std::string_view raw);

// The card look the user tunes on the Widgets settings page, shared by every card.
struct WidgetCardLookSettings {

    WidgetCardStyle style = WidgetCardStyle::glass;
    double tintDarkness = 0.7;
    double sheen = 0.05;
    double grain = 0.05;
    double edge = 0.5;

    // A value that is absent or does not decode keeps its default.
    static WidgetCardLookSettings read(const UserDefaults& defaults);
    bool operator==(const WidgetCardLookSettings&) const = default;
};

// The colours of the card's layers, worked out for one colour scheme.
struct WidgetCardLayers {
    std::optional<double> liftOpacity; // the blur layer; none at a lift of 0
    Color pane;                        // the pane's fill (a material's tint for glass and frosted)
    bool paneIsMaterial = true;
    Color tint;
    Color sheenStart, sheenEnd;
    std::optional<double> grainOpacity; // none when the grain is off
    Color edgeStops[3];
    Color shadow;
    double shadowRadius = 4, shadowY = 2;

    static WidgetCardLayers make(const WidgetCardLookSettings& settings, ui::ColorScheme scheme, double lift);
};

// The card background in a rounded rectangle of `cornerRadius` (continuous corners).
ui::View widgetCardBackground(double cornerRadius, const WidgetCardLookSettings& settings, ui::ColorScheme scheme,
                              double lift = 0);

// The grain: 128 × 128 box-blurred noise as an 8-bit grey image (PGM bytes),
// made once per run and shown at 64 × 64 points.
std::shared_ptr<const ui::EncodedImage> widgetGrainImage();

// The arc a small gauge shows for `fraction`: capped at 1, and at least 2 % for
// any value above 0.004.
double smallGaugeArc(double fraction);
ui::View smallGaugeTile(double fraction, const ui::Paint& color, const std::string& value, const std::string& label,
                        double size);

// Which ends of a scrolling list fade: `start` once scrolled past the first
// point, `end` while more than a point of content lies beyond the container.
struct SoftScrollOverflow {
    bool start = false, end = false;
    bool operator==(const SoftScrollOverflow&) const = default;
    static SoftScrollOverflow of(double offset, double containerLength, double contentLength);
};

// The list's ends fade over 36 pt where `fades` says there is more to scroll;
// a 14 pt strip beside it (the scroll bar's) never fades. The caller keeps the
// overflow from the scroll view's geometry (onScrollGeometry), animating its
// changes over 0.18 s.
ui::View softScrollEdges(ui::View scrollView, ui::Axis axis, SoftScrollOverflow fades);

// A weather symbol in its colours; in light mode a symbol with white parts
// gets two soft shadows so the white reads.
ui::View weatherSymbolStyle(ui::View symbol, bool hasWhite, ui::ColorScheme scheme);

} // namespace harbex
