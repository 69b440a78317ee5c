#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Foundation/Subscription.h"
#include "Widgets/MenuBar/MenuBarItemKind.h"

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace harbex {

class MenuBarWidgetStore;

// What the strip draws: its segments in order, the one whose popup shows, and
// where each segment was last laid out (strip coordinates, insets included).
struct MenuBarStripState {
    Published<std::vector<MenuBarItemKind>> kinds;
    Published<std::optional<MenuBarItemKind>> open;
    std::map<MenuBarItemKind, Rect> frames;
};

// One screen, in screen coordinates with y growing downwards.
struct MenuBarScreen {
    Rect frame;
    Rect visibleFrame;
};

// The widget popup controller as the strip needs it. It posts
// `MenuBarStripController::widgetPopupShown` after every open and close.
class MenuBarPopupOpener {
public:
    virtual ~MenuBarPopupOpener() = default;
    // Opens the popup hanging below `anchor`, switches it to this widget, or
    // closes it when it already shows this widget.
    virtual void toggle(const WidgetConfiguration& widget, Rect anchor, const MenuBarScreen& screen,
                        const MenuBarItemKind& kind) = 0;
    virtual void prewarm(const WidgetConfiguration& widget, const MenuBarItemKind& kind) = 0;
};

// The window along the top edge that shows the strip: made while at least one
// kind is enabled, gone with the last one.
class MenuBarStripWindow {
public:
    virtual ~MenuBarStripWindow() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    // Screen frame of the strip's window, while shown.
    virtual std::optional<Rect> frame() const = 0;
    virtual void setWidth(double width) = 0;
};

struct MenuBarStripEnvironment {
    std::function<std::vector<MenuBarScreen>()> screens;
    std::function<Point()> pointer;
    double barThickness = 24; // points: the strip's own height
};

// Follows the store's shown kinds, finds the segment under the pointer, opens a
// segment's popup on a press and builds it in advance while the pointer rests.
class MenuBarStripController {
public:
    // Posted by the popup controller: user info "id" (UUID) after an open,
    // none after a close.
    static constexpr const char* widgetPopupShown = "Harbex.widgetPopupShown";
    static constexpr double prewarmDelay = 0.1; // seconds of rest on one segment
    static constexpr double hoverBand = 44;     // points below a screen's top edge
    static constexpr double verticalSlack = 4;  // points above and below the window

    MenuBarStripController(MenuBarWidgetStore& store, MenuBarStripWindow& window, MenuBarPopupOpener* popups,
                           MenuBarStripEnvironment environment);

    MenuBarStripState state;

    void start();
    void update();
    void pointerMoved();
    // A press of the strip, by mouse (left or right, on the press) or keyboard.
    void pressed();
    void open(const MenuBarItemKind& kind, Rect segmentFrame);
    std::optional<MenuBarItemKind> kind(Point screenPoint) const;
    // The segments report their laid-out frames and the strip its width.
    void reportFrame(const MenuBarItemKind& kind, Rect frame) { state.frames[kind] = frame; }
    void reportWidth(double width);

    bool isShown() const { return shown_; }
    std::optional<MenuBarItemKind> lastPrewarmKind() const { return lastPrewarmKind_; }

private:
    std::optional<MenuBarItemKind> kindAtX(double x) const;

    MenuBarWidgetStore& store;
    MenuBarStripWindow& window;
    MenuBarPopupOpener* popups;
    MenuBarStripEnvironment environment;
    std::vector<Subscription> cancellables;
    bool shown_ = false;
    TaskHandle prewarmTask;
    std::optional<MenuBarItemKind> lastPrewarmKind_;
};

} // namespace harbex
