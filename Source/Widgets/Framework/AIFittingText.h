#pragma once

#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A text that shows the first of its candidates that fits the width it gets,
// so callers pass their texts from longest to shortest ("Memory", "Mem").
//
// Measuring needs fonts, which only the Qt half of the UI layer has: the
// application (and every view test) installs a measure once through
// setMeasure(); without one a plain estimate is used.
struct AIFittingText {
    using Measure = std::function<double(const std::string& text, const ui::Font& font)>;

    std::vector<std::string> candidates;
    ui::Font font;

    // The index of the first candidate whose one-line width is at most `width`;
    // the last when none fits, 0 for an empty list.
    static std::size_t fittingIndex(const std::vector<std::string>& candidates, const ui::Font& font, double width,
                                    const Measure& measure);

    // The first candidate that fits the width the layout offers, on one line at
    // full size; when none fits, the last, shrinking to half its size before it is
    // cut. A width told here (where the caller knows it) leaves out the candidates
    // that are too long for it.
    ui::View body(std::optional<double> width = std::nullopt) const;

    static void setMeasure(Measure measure);
    static const Measure& measure();
};

} // namespace harbex
