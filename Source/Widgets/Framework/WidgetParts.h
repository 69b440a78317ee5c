#pragma once

#include "Foundation/Color.h"
#include "UI/View.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

// The pieces widget cards are built from. Every length is a multiple of `u`,
// the caller's unit (its card size / 52), so one design serves every size.
// Candidate lists go from longest to shortest (AIFittingText); `width`, where
// a body takes one, is the width the caller gives the piece, when it knows it.

struct WidgetHeader {
    std::vector<std::string> title;
    std::vector<std::string> detail; // empty: no detail
    double u = 1;
    ui::View body(std::optional<double> width = std::nullopt) const;
};

struct WidgetStat {
    std::vector<std::string> label;
    std::vector<std::string> value;
    ui::Paint color = ui::Style::primary;
    double valueSize = 12; // in units of u
    double u = 1;
    ui::View body(std::optional<double> width = std::nullopt) const;
};

struct WidgetRingStat {
    double fraction = 0;
    ui::Paint color = ui::Style::accent;
    std::vector<std::string> label;
    std::vector<std::string> value;
    std::optional<std::string> inside;
    double diameter = 18; // in units of u
    double u = 1;
    ui::View body(std::optional<double> width = std::nullopt) const;
};

struct WidgetChart {
    struct Series {
        std::vector<double> values;
        ui::Paint color = ui::Style::accent;
        bool filled = false;
    };
    std::vector<Series> series;
    double maxValue = 1;
    double u = 1;
    ui::View body() const;
};

struct WidgetPartsBar {
    struct Part {
        double fraction = 0;
        ui::Paint color;
    };
    std::vector<Part> parts;
    double u = 1;

    // Widths of the parts that show, for a bar `width` wide: a fraction above 1
    // counts as 1, each at least 1.5u; parts at or below 0.004 are left out.
    std::vector<double> segmentWidths(double width) const;
    ui::View body(double width) const;
};

struct WidgetKey {
    ui::Paint color = ui::Style::accent;
    std::vector<std::string> text;
    double u = 1;
    ui::View body(std::optional<double> width = std::nullopt) const;
};

// A small ring with a text inside, as the battery widgets draw it.
ui::View widgetMiniRing(double fraction, const ui::Paint& color, double diameter,
                        const std::optional<std::string>& inside);
// A line (or filled area) through `values` scaled to `maxValue`, filling its frame.
ui::View widgetSparkline(const std::vector<double>& values, double maxValue, const ui::Paint& color, bool filled);

} // namespace harbex
