#pragma once

#include "Dock/Core/DockImage.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"
#include "UI/View.h"

#include <memory>
#include <optional>

namespace harbex::ui {
class Panel;
}

namespace harbex {

// The picture that follows the pointer while a tile is dragged: the tile's
// icon centred on the pointer in a small panel that takes no clicks, and,
// once letting go would remove the tile, a "Remove" badge floating above it.
// It ends by itself when the buttons come up without the badge; with the
// badge it stays until the removal makes it vanish. The panel is made once
// and reused. Main thread only.
class DragGhost {
public:
    static constexpr double followInterval = 1.0 / 120; // seconds
    static constexpr double badgeFade = 0.15;           // seconds
    static constexpr double vanishDuration = 0.22;      // seconds
    static constexpr double badgeHeight = 26;
    static constexpr double badgeLift = 22; // between the icon's top and the badge
    static constexpr double fontSize = 13;

    DragGhost();
    ~DragGhost();
    DragGhost(const DragGhost&) = delete;
    DragGhost& operator=(const DragGhost&) = delete;

    void begin(DockImageRef image, Size iconSize);
    void setRemoving(bool removing);
    void end();
    // Shrinks the icon to half around its middle and fades it and the badge
    // out, then hides the panel unless a new drag began meanwhile.
    void vanish();

    bool isShowing() const;
    bool isRemoving() const { return removing; }
    bool isVanishing() const { return vanishing; }
    // The panel, made at the first drag; none before.
    ui::Panel* panel() { return panel_.get(); }

    // The badge's width: the text's width rounded up, plus 2 and 24 of margins.
    static double badgeWidth();
    // The ghost's frame for the pointer (the window system's points, y down):
    // the icon centred on the pointer, the badge above it.
    static Rect frameFor(Point pointer, Size iconSize);
    // What the panel draws, `size` being the panel's.
    static ui::View body(const DockImageRef& image, Size iconSize, bool removing, bool vanishing);

private:
    void place();
    void follow();
    void redraw(std::optional<ui::Animation> animation);

    std::unique_ptr<ui::Panel> panel_;
    DockImageRef image;
    Size iconSize;
    bool removing = false;
    bool vanishing = false;
    Timer timer;
    TaskHandle vanished;
};

} // namespace harbex
