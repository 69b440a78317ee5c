/*
 * Works out how a dock tile looks at a given moment and builds its view from that. The motion
 * functions are pure: they turn a launch phase, a nod date and the current time into an offset, a
 * scale and an opacity, with no state kept between frames. DockTileView decides once per build
 * whether the tile needs frames, then its timeline closure calls those functions again for each
 * date it is given. The progress bar and badge are laid over the finished button, and the hop is
 * applied last so that everything moves together.
 */
#include "Dock/Views/DockTileView.h"

#include "Dock/Views/DockBadgeView.h"
#include "Dock/Views/DockTileImage.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

namespace harbex {

namespace {

constexpr double nodSeconds = 0.42;

// One smooth dip per cycle: `w` is 0 at positions 0 and 1 and peaks at 1 halfway, so cycles join
// without a jump. At 0.5 the tile is at scale 0.93 and opacity 0.68; with reduced motion it keeps
// its size and only fades, to 0.6.
LaunchMotion pulse(double position, bool reduceMotion) {
    const double w = (1 - std::cos(2 * std::numbers::pi * position)) / 2;
    if (reduceMotion)
        return {0, 1, 1 - 0.4 * w};
    return {0, 1 - 0.07 * w, 1 - 0.32 * w};
}

} // namespace

LaunchMotion launchMotion(const std::optional<LaunchPhase>& launch, LaunchAnimation style, Date now,
                          double bounceHeight, bool reduceMotion) {
    if (!launch || style == LaunchAnimation::off)
        return {};
    // Under reduced motion a bounce falls through to the pulse below, and takes the pulse's cycle
    // length with it.
    if (style == LaunchAnimation::bounce && !reduceMotion) {
        const auto p = launch->cyclePosition(now, LaunchAnimations::bounceCycle);
        if (!p)
            return {};
        // A parabola that leaves and meets the ground at the cycle's ends: with a height of 20,
        // position 0.25 gives 15 and 0.5 gives the full 20.
        return {4 * *p * (1 - *p) * bounceHeight, 1, 1};
    }
    const auto p = launch->cyclePosition(now, LaunchAnimations::pulseCycle);
    if (!p)
        return {};
    return pulse(*p, reduceMotion);
}

double nodFactor(const std::optional<Date>& nod, Date now, bool reduceMotion) {
    if (!nod || reduceMotion)
        return 1;
    const double f = now.secondsSince(*nod) / nodSeconds;
    // Outside the nod's time, including a nod dated after `now`, the tile is at rest.
    if (f <= 0 || f >= 1)
        return 1;
    return 1 - 0.1 * std::sin(std::numbers::pi * f);
}

bool tileAnimates(const std::optional<LaunchPhase>& launch, LaunchAnimation style, const std::optional<Date>& nod,
                  Date now) {
    // Uses the same duration as `nodFactor`, so frames keep coming until the dip has returned to
    // 1.
    if (nod && now.secondsSince(*nod) < nodSeconds)
        return true;
    return launch && style != LaunchAnimation::off;
}

ui::View RunningDot(bool backgroundOnly) {
    return ui::Circle()
        .fill(ui::Style::primary)
        .opacity(backgroundOnly ? 0.26 : 0.75)
        .animation(ui::Animation::easeInOut(0.4), backgroundOnly ? "background" : "windows");
}

ui::View OpenTileChevron(double size, DockPlacement placement) {
    // The box takes 80% of the size and is centred in a frame of the full size: 50 gives a box of
    // 40.
    const double s = 0.8 * size;
    const char* symbol = placement == DockPlacement::left     ? "chevron.left"
                         : placement == DockPlacement::bottom ? "chevron.down"
                         : placement == DockPlacement::right  ? "chevron.right"
                                                              : "chevron.up";
    const ui::View box = ui::ZStack({
        ui::RoundedRectangle(0.225 * s, ui::CornerStyle::continuous)
            .fill(Color::black.opacity(0.32))
            .material(Color(1, 1, 1, 0.2)),
        ui::RoundedRectangle(0.225 * s, ui::CornerStyle::continuous).strokeBorder(Color::white.opacity(0.14), 1),
        ui::Symbol(symbol).symbolSize(0.36 * s, ui::Weight::semibold).foregroundStyle(Color::white.opacity(0.9)),
    });
    return box.frame(s, s)
        .frame(size, size)
        .transition(ui::Transition::scaled(0.85).combined(ui::Transition::fade()))
        .allowsHitTesting(false);
}

ui::View DockProgressBar(double progress, double iconLength, const std::string& testId) {
    const double width = 0.72 * iconLength;
    const double height = std::max(4.0, 0.09 * iconLength);
    // Progress outside 0…1 is clamped here. The fill is still drawn at least as wide as it is
    // high, so it stays a round capsule: for a length of 50, progress 0.05 comes to 1.8 and is
    // drawn 4.5 wide.
    const double filled = std::clamp(progress, 0.0, 1.0) * width;
    const ui::View bar =
        ui::ZStack(ui::Alignment::leading,
                   {ui::Capsule().fill(Color::black.opacity(0.55)).frame(width, height),
                    ui::Capsule().fill(Color::white.opacity(0.95)).frame(std::max(height, filled), height)})
            .overlay(ui::Capsule().strokeBorder(Color::white.opacity(0.3), 0.5))
            .shadow(ui::Shadow{Color::black.opacity(0.25), 1.5, 0, 0.5})
            .animation(ui::Animation::easeInOut(0.25), std::to_string(int(progress * 100)))
            .allowsHitTesting(false)
            .accessibilityLabel("Progress")
            .accessibilityValue(std::to_string(int(std::lround(progress * 100))) + " percent")
            .testId(testId);
    return bar.offset(0, -0.1 * iconLength);
}

ui::View DockTileView(const DockTileInput& input) {
    const ui::FrameContext& frame = ui::currentFrame();
    const Date now(frame.date);
    const bool paused = !input.attention && !tileAnimates(input.launch, input.style, input.nod, now);
    DockTileInput tile = input;
    // The closure holds its own copy of the input, because it can run after the caller's reference
    // is gone.
    return ui::TimelineView(paused, [tile](double date) {
        const bool reduceMotion = ui::currentFrame().reduceMotion;
        const Date at(date);
        // Asking for attention hops as a launch does, one cycle after another; a launch under way goes first.
        const LaunchMotion motion =
            tile.attention && !tile.launch
                ? launchMotion(LaunchPhase{Date(0)}, LaunchAnimation::bounce, at, tile.bounceHeight, reduceMotion)
                : launchMotion(tile.launch, tile.style, at, tile.bounceHeight, reduceMotion);
        const double scale = motion.scale * nodFactor(tile.nod, at, reduceMotion);

        // An open tile's icon is made transparent rather than removed, so it still takes part in
        // the layout under the chevron. A length of 0 counts as not given.
        ui::View icon =
            (tile.icon ? DockTileImage(*tile.icon, tile.iconLength > 0 ? std::optional(tile.iconLength) : std::nullopt)
                       : ui::EmptyView())
                .scaleEffect(scale)
                .brightness(tile.highlighted ? -0.3 : 0)
                .opacity(tile.openChevron ? 0 : 1)
                .testId(tile.testId + ".icon");
        std::vector<ui::View> layers{icon};
        if (tile.openChevron)
            layers.push_back(OpenTileChevron(*tile.openChevron, tile.geo.placement).testId(tile.testId + ".chevron"));
        // The two opacities multiply: a dimmed tile halfway through a pulse shows at 0.68 × 0.45,
        // about 0.31.
        const ui::View group = ui::ZStack(std::move(layers))
                                   .opacity(motion.opacity * (tile.dimmed ? 0.45 : 1))
                                   .animation(ui::Animation::easeInOut(0.25), tile.dimmed ? "dim" : "lit")
                                   .testId(tile.testId + ".group");

        // The offset points away from the dock's edge, and y grows downwards, so a bottom dock
        // needs a negative `dy`.
        double dx = 0, dy = 0;
        switch (tile.geo.placement) {
        case DockPlacement::left: dx = motion.offset; break;
        case DockPlacement::bottom: dy = -motion.offset; break;
        case DockPlacement::right: dx = -motion.offset; break;
        case DockPlacement::top: dy = motion.offset; break;
        }
        // Calling an empty `std::function` throws, so a tile without an action gets one that does
        // nothing.
        auto action = tile.action ? tile.action : [] {};
        ui::View button =
            ui::Button(group, action, ui::ButtonStyle::plain).accessibilityLabel(tile.name).testId(tile.testId);
        // Added outside the group, the bar and the badge keep their full size and opacity while
        // the icon pulses, nods or is dimmed.
        if (tile.progress)
            button = button.overlay(ui::Alignment::bottom,
                                    DockProgressBar(*tile.progress, tile.iconLength, tile.testId + ".progress"));
        if (tile.badge)
            button = button.overlay(ui::Alignment::topTrailing,
                                    DockBadgeView(tile.badge, tile.iconLength, tile.testId + ".badge"));
        return button.offset(dx, dy);
    });
}

} // namespace harbex
