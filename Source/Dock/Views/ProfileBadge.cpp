#include "Dock/Views/ProfileBadge.h"

#include "Dock/Layout/DockTint.h"

#include <algorithm>

namespace harbex {

using namespace ui;

double profileBadgeBorderWidth(double size) { return std::max(0.03 * size, 0.5); }

View ProfileBadge(const DockProfile& profile, double size, bool isActive) {
    const Color color = DockTint::profileColor(profile.color);
    // The symbol fills 56 % of the badge, as a 71.68-point glyph does on a 128-point badge.
    const double symbolSide = size * 0.56;
    // A symbol's box is 1.2 times its point size.
    const View symbol = Symbol(profile.symbol)
                            .symbolSize(symbolSide / 1.2, Weight::bold)
                            .foregroundStyle(Color::white)
                            .frame(symbolSide, symbolSide)
                            .testId("profileBadge.symbol")
                            .id("symbol." + profile.symbol)
                            .transition(Transition::fade().combined(Transition::scaled(0.5)));
    return ZStack({
                      Circle().fill(LinearGradient{{{color.mixed(Color::white, 0.22), 0}, {color, 1}}}),
                      // Inside the edge, so the badge is exactly `size` across.
                      Circle().strokeBorder(Color::black.opacity(0.12), profileBadgeBorderWidth(size)),
                      symbol,
                  })
        .frame(size, size)
        .opacity(isActive ? 1.0 : 0.55)
        .animation(Animation{}, profile.symbol); // one symbol gives way to the next
}

} // namespace harbex
