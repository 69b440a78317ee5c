#pragma once

#include "Foundation/Calendar.h"
#include "UI/DatePicker.h"
#include "UI/View.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// A single-line borderless field for popups: its placeholder is also its
// accessibility label; Return runs `onSubmit` and inserts nothing; the arrows
// go to `onMove` (-1 up, 1 down), which says whether it used them.
struct HarbexTextFieldOptions {
    std::string placeholder;
    std::string text;
    std::function<void(const std::string&)> onChange;
    double fontSize = 13;
    // When given, the field follows it and reports focus changes through it.
    std::optional<bool> isFocused;
    std::function<void(bool)> onFocusChange;
    std::function<void()> onSubmit;
    std::function<bool(int)> onMove;
};
ui::View HarbexTextField(const HarbexTextFieldOptions& options);

// Any content as a glass-style input: padded 8 × 5, a 7-point continuous rounded
// backing of the primary colour at 8 %, a 0.5-point inner border at 10 %.
ui::View GlassFieldBackground(ui::View content);
ui::View GlassTextField(const std::string& prompt, const std::string& text,
                        std::function<void(const std::string&)> onChange, std::function<void()> onSubmit);
// The borderless stepper date picker in medium-weight monospaced digits at 13 points.
ui::View GlassDatePicker(const std::string& identity, Date date, std::function<void(Date)> onChange,
                         ui::DatePickerElements elements, std::optional<Date> minimum = std::nullopt);

// Small icon buttons that only dim (to 45 %) while pressed.
ui::ButtonStyleBody StillIconButtonStyle();
// Capsule chips: white on the tint's gradient, or primary on a faint capsule.
ui::ButtonStyleBody GlassChipButtonStyle(std::optional<Color> tint = std::nullopt);

// Where a text line of `lineHeight` sits in a field of `bounds`: centred, on
// whole points, never above the field's top.
Rect centeredTextRect(Rect bounds, double lineHeight);

} // namespace harbex
