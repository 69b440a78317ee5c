#pragma once

#include "UI/State.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// The slider of a settings slider row: an optional leading symbol, the glass
// track, an optional trailing symbol and a number field with its unit.
struct PercentSliderSpec {
    double value = 0;
    std::function<void(double)> onChange;
    double lower = 0, upper = 1;
    std::optional<std::string> leading, trailing;
    double leadingScale = 1;
    double width = 170; // points, the track
    std::string unit = "%";
    double multiplier = 100;
    int decimals = 0;
};

ui::View PercentSlider(const PercentSliderSpec& spec);
// A capsule track with a white knob; a click on the track jumps the knob there.
ui::View GlassTrackSlider(double value, double lower, double upper, std::function<void(double)> onChange, double width);
ui::View PercentField(double value, double lower, double upper, const std::string& unit, double multiplier,
                      int decimals, std::function<void(double)> onChange);

// The value a pointer at `x` (in the track's own width `width`) stands for.
double glassTrackValue(double x, double width, double lower, double upper);

} // namespace harbex
