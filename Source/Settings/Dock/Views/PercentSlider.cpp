/*
 * Builds a settings row that edits one number in two ways, by dragging a track and by typing in a
 * field. PercentSlider feeds both from a single spec, and both report through the same onChange in
 * stored units rather than in the displayed ones. The track draws its knob from the value it is
 * given, so the knob moves once the caller has stored the new value and the view is rebuilt; only
 * the dragging flag is view state.
 */
#include "Settings/Dock/Views/PercentSlider.h"

#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Window/Views/SettingsRows.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace harbex {

using namespace ui;

namespace {

constexpr double knobWidth = 22;  // points
constexpr double knobHeight = 16; // points
constexpr double trackInset = 11; // points, half the knob

} // namespace

// The knob's centre travels from 11 to width - 11, so x is mapped over width - 22 points and
// clamped outside them. With width 170 and range 0 to 1, x = 85 gives (85 - 11) / 148 = 0.5. The
// floor of 1 avoids dividing by zero or a negative width on a very narrow track.
double glassTrackValue(double x, double width, double lower, double upper) {
    const double f = std::clamp((x - trackInset) / std::max(width - knobWidth, 1.0), 0.0, 1.0);
    return lower + (upper - lower) * f;
}

View GlassTrackSlider(double value, double lower, double upper, std::function<void(double)> onChange, double width) {
    const double span = upper - lower;
    const double clamped = std::clamp(value, std::min(lower, upper), std::max(lower, upper));
    // An empty range puts the knob at the left end instead of dividing by zero. A reversed range
    // works too: lower 1, upper 0 and value 0.25 give -0.75 / -1 = 0.75.
    const double fraction = span == 0 ? 0 : (clamped - lower) / span;
    // Inverse of glassTrackValue, so change both together: at width 170 a fraction of 0.5 puts the
    // knob's left edge at 74 and its centre at 85.
    const double knobX = std::max(width - knobWidth, 1.0) * fraction;
    const auto dragging = State<bool>::at("glassTrack.dragging", false);
    View track = Capsule().fill(Paint(Style::primary).opacity(0.16)).frameHeight(5).paddingHorizontal(trackInset);
    View knob = Capsule()
                    .fill(Paint(Color::white))
                    .frame(knobWidth, knobHeight)
                    .shadow(Shadow{Color::black.opacity(0.3), *dragging ? 3.0 : 1.5, 0, 1})
                    .scaleEffect(*dragging ? 1.08 : 1)
                    .offset(knobX, 0);
    // One element for screen readers: the value as a percentage, adjusted a twentieth of the range at a time.
    const double step = (upper - lower) / 20;
    // Each step starts from the value captured at this build, so a further step needs a rebuild
    // with the new value. The result stays within the range, whichever bound is larger.
    auto nudge = [onChange, value, lower, upper](double by) {
        return [onChange, value, by, lower, upper] {
            if (onChange)
                onChange(std::clamp(value + by, std::min(lower, upper), std::max(lower, upper)));
        };
    };
    return ZStack(Alignment::leading, {track, knob})
        .frame(width, 22)
        .background(Rectangle().fill(Paint(Color::clear)))
        .accessibilityRole(AccessibilityRole::slider)
        .accessibilityValue(std::to_string(std::lround(value * 100)) + " percent")
        .accessibilityAdjustable(nudge(step), nudge(-step))
        .onDragGesture(
            [onChange, dragging, width, lower, upper](const DragGestureValue& drag) {
                // The end of a drag only clears the flag that enlarges the knob; values are sent
                // during the other phases.
                if (drag.phase == DragGestureValue::Phase::ended) {
                    dragging.set(false);
                    return;
                }
                dragging.set(true);
                if (onChange)
                    onChange(glassTrackValue(drag.location.x, width, lower, upper));
            },
            0);
}

View PercentField(double value, double lower, double upper, const std::string& unit, double multiplier, int decimals,
                  std::function<void(double)> onChange) {
    View field = SettingsRows::numberField(
                     "percentField." + unit + std::to_string(lower) + "-" + std::to_string(upper),
                     PercentValue::fieldLabel(unit), value, PercentValue::text(value, multiplier, decimals),
                     [onChange, lower, upper, multiplier](double typed) {
                         const double stored = PercentValue::stored(typed, lower, upper, multiplier);
                         if (onChange)
                             onChange(stored);
                         // The field gets back the same converted number that onChange received,
                         // so both work from one value.
                         return stored;
                     })
                     .font(Font::system(12).monospacedDigits())
                     .multilineTextAlignment(TextAlignment::trailing)
                     .frameWidth(44);
    return HStack(Alignment::center, 2,
                  {field, Text(unit)
                              .foregroundStyle(Paint(Style::secondary))
                              .frame(Frame{.minWidth = 12, .alignment = Alignment::leading})});
}

View PercentSlider(const PercentSliderSpec& spec) {
    std::vector<View> parts;
    if (spec.leading)
        parts.push_back(Symbol(SettingsRows::drawable(*spec.leading))
                            .foregroundStyle(Paint(Style::secondary))
                            .scaleEffect(spec.leadingScale));
    parts.push_back(GlassTrackSlider(spec.value, spec.lower, spec.upper, spec.onChange, spec.width));
    if (spec.trailing)
        parts.push_back(Symbol(SettingsRows::drawable(*spec.trailing)).foregroundStyle(Paint(Style::secondary)));
    parts.push_back(
        PercentField(spec.value, spec.lower, spec.upper, spec.unit, spec.multiplier, spec.decimals, spec.onChange));
    return HStack(Alignment::center, 8, parts).font(Font::system(12));
}

} // namespace harbex
