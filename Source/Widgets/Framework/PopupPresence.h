#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/Published.h"
#include "Look/DockPlacement.h"
#include "UI/View.h"

#include <functional>
#include <memory>

namespace harbex {

// The window a presence animates: it scales and fades the window's content
// about a unit point and calls back once the animation ends. A window without
// content leaves the presence to animate the view declaratively.
class PresenceWindow {
public:
    virtual ~PresenceWindow() = default;
    virtual bool hasContent() const = 0;
    virtual void animateContent(bool opening, Point origin, double startScale, double duration,
                                std::function<void()> completion) = 0;
};

// The show-and-hide animator shared by the dock family's popups. Owners call
// present() after ordering the window in and dismiss(then) before ordering it
// out; only the newest of overlapping requests takes effect.
class PopupPresence {
public:
    enum class Style { grow, drop };

    static constexpr double presentDelay = 0.034;   // seconds: the window appears laid out first
    static constexpr double openDuration = 0.28;    // seconds
    static constexpr double closeDuration = 0.12;   // seconds
    static constexpr double completionDelay = 0.15; // seconds, when no window animates

    PopupPresence();
    ~PopupPresence();

    Published<bool> shown{false};
    Style style = Style::grow;
    DockPlacement placement = DockPlacement::bottom;
    Point origin{0.5, 1}; // unit point of the content, y downwards
    double startScale = 0.12;
    std::weak_ptr<PresenceWindow> window;

    void aim(Rect anchor, Rect windowFrame);
    void present();
    void dismiss(std::function<void()> then);

    int generation() const { return generation_; }

    // What the root view applies: hidden, a grow popup is shrunk to 0.12 about
    // the origin and a drop popup sits 4 pt higher, both transparent and deaf.
    ui::View apply(ui::View content) const;

private:
    int generation_ = 0;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
