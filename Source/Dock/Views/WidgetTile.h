#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "UI/View.h"

#include <map>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

namespace WidgetTile {
// A size's layout: its class by the ratio of the longer side to the shorter
// ("small" below 1.5, "medium" below 3, "large" from 3; the longer side alone
// when the shorter is 1 point or less), a hyphen, and whether it stands tall.
std::string layout(Size size);
} // namespace WidgetTile

// Keeps a widget card from reflowing half-way between two layouts while the
// dock changes size: a change within a layout reaches the content at once; a
// change of layout fades the old content out (0.12 s), switches unseen 0.45 s
// later and fades the new one in (0.2 s). A newer change of layout cancels the
// pending switch. Main thread only.
class WidgetTileFade {
public:
    static constexpr double fadeOut = 0.12;
    static constexpr double hold = 0.45;
    static constexpr double fadeIn = 0.2;

    WidgetTileFade();
    WidgetTileFade(const WidgetTileFade&) = delete;
    WidgetTileFade& operator=(const WidgetTileFade&) = delete;

    // The size whose layout the content shows; none until the first size settles.
    Published<std::optional<Size>> settled;
    // The content's opacity (the card's background stays).
    Published<double> contentOpacity{1};

    // The tile is drawn at `size`: a new layout key starts the switch (on the main queue).
    void follow(Size size);
    // The layout size to draw the content at for `size`.
    Size layoutSize(Size size) const;
    // How the last change of the opacity animates.
    ui::Animation opacityAnimation() const;
    // The content's opacity as drawn at `date` (seconds since 1970, the frame's):
    // on its way from where it stood to `contentOpacity` while a fade runs.
    double drawnOpacity(double date) const;
    // A fade is under way at `date`: the card is drawn again each frame.
    bool fadesAt(double date) const;
    // The date a card is drawn for: the frame's in a scene's build, the main queue's outside one.
    static double frameDate();

private:
    void run(Size size);
    // Heads for `opacity` from where the drawn opacity stands now.
    void fadeTo(double opacity, bool in);

    std::optional<std::string> followedKey;
    TaskHandle task;
    bool fadingIn = true;
    double fadeFrom = 1, fadeStart = 0;
    std::shared_ptr<WidgetTileFade*> self;
};

// One fade per widget card, for as long as the card stays in the dock.
class WidgetTileFades {
public:
    WidgetTileFade& fade(const UUID& widget);
    // Forgets the cards no longer shown.
    void keepOnly(const std::vector<UUID>& widgets);
    std::size_t count() const { return fades.size(); }

private:
    std::map<UUID, std::unique_ptr<WidgetTileFade>> fades;
};

// A widget card in the dock: `size` outside, the content laid out for the
// fade's layout size at its opacity. Until the widget framework draws kinds,
// the content is the card's title. Test ids: "<testId>" (the card), "<testId>.content".
ui::View WidgetTileView(const WidgetConfiguration& configuration, const std::string& title, Size size,
                        double cornerRadius, const WidgetTileFade* fade, const std::string& testId);

} // namespace harbex
