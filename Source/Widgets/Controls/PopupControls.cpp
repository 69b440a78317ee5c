/*
 * Builds the text fields, date picker and button styles of the popups by chaining modifiers onto
 * base views. The glass text field is layered: it fills in the options, makes the borderless field
 * from them, fixes its height and wraps it in the glass background. Nothing is stored here; text,
 * date and focus come in as arguments and changes go out through callbacks.
 */
#include "Widgets/Controls/PopupControls.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

View HarbexTextField(const HarbexTextFieldOptions& options) {
    // An empty onSubmit is replaced by a function that does nothing, since calling an empty
    // std::function throws.
    View field = BorderlessTextField(
                     options.placeholder, options.text, options.onChange, options.onSubmit ? options.onSubmit : [] {})
                     .font(Font::system(options.fontSize));
    // This tests whether a focus value was given, not whether it is true: a given false still
    // binds the field's focus.
    if (options.isFocused)
        field = field.focused(
            *options.isFocused, options.onFocusChange ? options.onFocusChange : [](bool) {});
    if (options.onMove)
        field = field.onMoveCommand(options.onMove);
    // The id comes from the placeholder, so two fields with the same placeholder share one id.
    return field.testId("field:" + options.placeholder);
}

View GlassFieldBackground(View content) {
    return content.paddingHorizontal(8)
        .paddingVertical(5)
        .background(RoundedRectangle(7, CornerStyle::continuous).fill(Paint(Style::primary).opacity(0.08)))
        .overlay(RoundedRectangle(7, CornerStyle::continuous).strokeBorder(Paint(Style::primary).opacity(0.10), 0.5));
}

View GlassTextField(const std::string& prompt, const std::string& text,
                    std::function<void(const std::string&)> onChange, std::function<void()> onSubmit) {
    HarbexTextFieldOptions options;
    options.placeholder = prompt;
    options.text = text;
    options.onChange = std::move(onChange);
    options.onSubmit = std::move(onSubmit);
    return GlassFieldBackground(HarbexTextField(options).frameHeight(17));
}

View GlassDatePicker(const std::string& identity, Date date, std::function<void(Date)> onChange,
                     DatePickerElements elements, std::optional<Date> minimum) {
    return DatePicker(identity, date, std::move(onChange), elements, minimum)
        .font(Font::system(13, Weight::medium).monospacedDigits());
}

ButtonStyleBody StillIconButtonStyle() {
    return [](const ButtonStyleConfiguration& configuration) {
        return configuration.label.font(Font::system(13, Weight::medium))
            .foregroundStyle(Style::secondary)
            .paddingHorizontal(3)
            .frame(Frame{.minWidth = 22, .minHeight = 22})
            .opacity(configuration.isPressed ? 0.45 : 1);
    };
}

ButtonStyleBody GlassChipButtonStyle(std::optional<Color> tint) {
    // The tint is captured by value because the style runs after this function has returned.
    return [tint](const ButtonStyleConfiguration& configuration) {
        const Paint backing = tint ? Paint(LinearGradient{{{tint->mixed(Color::white, 0.15), 0}, {*tint, 1}}})
                                   : Paint(Style::primary).opacity(0.10);
        return configuration.label.font(Font::system(12, Weight::semibold))
            .foregroundStyle(tint ? Paint(Color::white) : Paint(Style::primary))
            .paddingHorizontal(10)
            .paddingVertical(5)
            .background(Capsule().fill(backing))
            .overlay(Capsule().strokeBorder(Color::white.opacity(tint ? 0.20 : 0.08), 0.5))
            .opacity(configuration.isPressed ? 0.6 : 1);
    };
}

// A line height of zero or less counts as 16. The height is rounded up and the top rounded down:
// in a field 17 high at y 0, a line of 15.2 becomes 16 and sits at y 0. A line of 20 would start
// at -2, so it is held at 0.
Rect centeredTextRect(Rect bounds, double lineHeight) {
    const double height = std::ceil(lineHeight > 0 ? lineHeight : 16);
    const double y = std::max(bounds.minY(), std::floor(bounds.minY() + (bounds.size.height - height) / 2));
    return {{bounds.minX(), y}, {bounds.size.width, height}};
}

} // namespace harbex
