/*
 * Builds the badge as one chain of modifiers in which every length except the thin border and the
 * shadow is a fraction of s, so the badge scales with the icon. The label's text drives both the
 * pulse and the size animation.
 */
#include "Dock/Views/DockBadgeView.h"

#include "Dock/System/DockBadges.h"

namespace harbex {

ui::View DockBadgeView(const std::optional<std::string>& label, double iconLength, const std::string& testId) {
    if (!label)
        return ui::EmptyView();
    const double s = DockBadges::badgeSize(iconLength);
    // There is no maximum width: a short label stays as wide as it is high, a longer one stretches
    // the capsule sideways.
    ui::Frame frame;
    frame.minWidth = s;
    frame.minHeight = s;
    frame.maxHeight = s;
    const ui::View badge =
        ui::Text(*label)
            .font(ui::Font::system(0.62 * s, ui::Weight::semibold).monospacedDigits())
            .foregroundStyle(Color::white)
            .lineLimit(1)
            .fixedSize()
            .paddingHorizontal(0.28 * s)
            .frame(frame)
            .background(ui::Capsule().fill(Color::red))
            .overlay(ui::Capsule().strokeBorder(Color::white.opacity(0.18), 0.5))
            .shadow(ui::Shadow{Color::black.opacity(0.25), 1.5, 0, 0.5})
            .keyframeAnimation(
                *label, {{ui::KeyframeProperty::scale,
                          {1, {ui::Keyframe::spring(1.16, 0.12, 0.5, 0.85), ui::Keyframe::spring(1, 0.32, 0.5, 0.7)}}}})
            .animation(ui::Animation::spring(0.3, 0.85), *label)
            .transition(ui::Transition::scaled(0.25).combined(ui::Transition::fade()))
            .allowsHitTesting(false)
            .accessibilityLabel(*label + " notifications")
            .testId(testId);
    // With s = 20 the badge moves 4 to the right and 3 up, past the icon's corner.
    return badge.offset(0.2 * s, -0.15 * s).animation(ui::Animation::spring(0.36, 0.55), "shown");
}

} // namespace harbex
