/*
 * Works out a card's layout key, runs the fade between two layouts and builds the card's view.
 * follow() posts run() to the main queue, and run() either takes the new size at once or fades
 * out, waits and then swaps `settled`. The view only reads this state: layoutSize() holds the old
 * size until the swap, and drawnOpacity() computes a frame's opacity from `fadeFrom`, `fadeStart`
 * and `contentOpacity`.
 */
#include "Dock/Views/WidgetTile.h"

#include <algorithm>
#include <set>

namespace harbex {

std::string WidgetTile::layout(Size size) {
    const double longer = std::max(size.width, size.height), shorter = std::min(size.width, size.height);
    // The guard keeps a zero side out of the division; a size of 0 by 0 gives ratio 0 and so
    // "small-false".
    const double ratio = shorter <= 1 ? longer : longer / shorter;
    const char* kind = ratio < 1.5 ? "small" : ratio < 3 ? "medium" : "large";
    // 60 by 100 has ratio 1.67, and 60 * 1.5 = 90 is below 100, so its key is "medium-true".
    return std::string(kind) + "-" + (size.width * 1.5 < size.height ? "true" : "false");
}

WidgetTileFade::WidgetTileFade() : self(std::make_shared<WidgetTileFade*>(this)) {}

void WidgetTileFade::follow(Size size) {
    const std::string key = WidgetTile::layout(size);
    if (followedKey == key)
        return;
    followedKey = key;
    // `task` holds either the posted run() or the delayed swap, so this one call drops whichever
    // is still pending.
    task.cancel();
    // `self` dies with the fade, so a block that runs later finds the weak pointer empty and
    // leaves the fade alone.
    std::weak_ptr<WidgetTileFade*> weak = self;
    // Runs after the build that saw the new size, never inside it.
    task = MainQueue::shared().postAfter(0, [weak, size] {
        if (auto owner = weak.lock())
            (*owner)->run(size);
    });
}

void WidgetTileFade::run(Size size) {
    const auto& shown = settled.get();
    if (shown && WidgetTile::layout(*shown) != WidgetTile::layout(size)) {
        fadeTo(0, false);
        std::weak_ptr<WidgetTileFade*> weak = self;
        task = MainQueue::shared().postAfter(hold, [weak, size] {
            auto owner = weak.lock();
            if (!owner)
                return;
            WidgetTileFade& fade = **owner;
            fade.settled = size; // unseen: the content is faded out
            fade.fadeTo(1, true);
        });
        return;
    }
    // Reached for the first size, for a change within the layout, and when the size returns to the
    // shown layout before the swap.
    settled = size;
    // The target is still 0 if a fade-out was cut short, so the content has to be brought back.
    if (contentOpacity.get() < 1)
        fadeTo(1, true);
}

void WidgetTileFade::fadeTo(double opacity, bool in) {
    const double now = MainQueue::shared().now().secondsSince1970;
    // Must come first: drawnOpacity() still needs the old start, direction and target. A fade-out
    // cut short at 0.4 thus turns round from 0.4 without a jump.
    fadeFrom = drawnOpacity(now);
    fadeStart = now;
    fadingIn = in;
    contentOpacity = opacity;
}

double WidgetTileFade::drawnOpacity(double date) const {
    const double to = contentOpacity.get();
    // Going from 1 to 0 at progress 0.25 gives 1 + (0 - 1) * 0.25 = 0.75.
    return fadeFrom + (to - fadeFrom) * opacityAnimation().progress(date - fadeStart);
}

double WidgetTileFade::frameDate() {
    const double date = ui::currentFrame().date;
    return date > 0 ? date : MainQueue::shared().now().secondsSince1970;
}

bool WidgetTileFade::fadesAt(double date) const {
    return fadeFrom != contentOpacity.get() && date - fadeStart < opacityAnimation().duration;
}

Size WidgetTileFade::layoutSize(Size size) const {
    const auto& shown = settled.get();
    if (!shown || WidgetTile::layout(*shown) == WidgetTile::layout(size))
        return size;
    return *shown;
}

ui::Animation WidgetTileFade::opacityAnimation() const {
    return fadingIn ? ui::Animation::easeIn(fadeIn) : ui::Animation::easeOut(fadeOut);
}

WidgetTileFade& WidgetTileFades::fade(const UUID& widget) {
    auto& slot = fades[widget];
    if (!slot)
        slot = std::make_unique<WidgetTileFade>();
    return *slot;
}

void WidgetTileFades::keepOnly(const std::vector<UUID>& widgets) {
    const std::set<UUID> kept(widgets.begin(), widgets.end());
    // Erasing an entry destroys its fade, which also disarms its queued blocks.
    std::erase_if(fades, [&](const auto& entry) { return !kept.contains(entry.first); });
}

ui::View WidgetTileView(const WidgetConfiguration& configuration, const std::string& title, Size size,
                        double cornerRadius, const WidgetTileFade* fade, const std::string& testId) {
    (void)configuration;
    const Size layout = fade ? fade->layoutSize(size) : size;
    // Drawn again each frame of a fade, at the opacity of that frame: the card's frame may be
    // moving meanwhile, and only the content's opacity is the fade's.
    const double date = WidgetTileFade::frameDate();
    const double opacity = fade ? fade->drawnOpacity(date) : 1;
    if (fade && fade->fadesAt(date))
        ui::BuildingFrame::timelineRuns();
    // The content keeps its layout inside the card while a switch is pending.
    const ui::View content = ui::Text(title)
                                 .font(ui::Font::system(11, ui::Weight::semibold))
                                 .lineLimit(WidgetTile::layout(layout).starts_with("small") ? 2 : 1)
                                 .foregroundStyle(Color::white)
                                 .padding(6)
                                 .frame(layout.width, layout.height)
                                 .frame(size.width, size.height)
                                 .clipped()
                                 .opacity(opacity)
                                 .testId(testId + ".content");
    return ui::ZStack(
               {
                   ui::RoundedRectangle(cornerRadius, ui::CornerStyle::continuous).fill(Color::black.opacity(0.35)),
                   ui::RoundedRectangle(cornerRadius, ui::CornerStyle::continuous)
                       .strokeBorder(Color::white.opacity(0.25), 1),
                   content,
               })
        .frame(size.width, size.height)
        .testId(testId);
}

} // namespace harbex
