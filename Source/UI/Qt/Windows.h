#pragma once

// The windows our views live in: the dock's borderless panel, titled windows
// with levels, and popover-like panels anchored to a rectangle.

#include "UI/Qt/Host.h"

#include <optional>
#include <string>

class QPainterPath;

namespace harbex::ui {

// Window levels, low to high. Qt has no numbered levels: normal and floating map
// to stays-on-top off and on; the status (dock) level also keeps the window off the
// task bar as a tool window; the pop-up-menu level further bypasses the window
// manager, which on X11 stacks it over every managed window.
enum class WindowLevel { normal, floating, statusBar, popUpMenu };

// The flags for a level, keeping `base`'s other hints.
Qt::WindowFlags windowFlags(WindowLevel level, Qt::WindowFlags base = {});

// Frame autosave: where a named window's frame is kept in the user defaults,
// and the text it is kept as ("x y width height", points).
std::string frameAutosaveKey(const std::string& name);
std::string frameDescription(const Rect& frame);
std::optional<Rect> frameFromDescription(const std::string& description);

// Borderless, transparent, non-activating and always on top.
class Panel : public Host {
public:
    explicit Panel(Scene::Body body, QWidget* parent = nullptr);
    void setFrame(const Rect& screenFrame);
    Rect frame() const;
    // Lets the pointer through to what is beneath (a hidden dock).
    void setIgnoresMouseEvents(bool ignores);
};

// A titled window with a level.
class Window : public Host {
public:
    explicit Window(std::string title, Scene::Body body, QWidget* parent = nullptr);
    void setLevel(WindowLevel level);
    WindowLevel level() const { return level_; }
    // Names the window's frame in UserDefaults::standard(): a saved frame is
    // restored when the window is shown, and every move or resize saves it.
    void setFrameAutosaveName(std::string name);
    const std::string& frameAutosaveName() const { return autosaveName; }
    Rect frame() const;
    // Called when the user closes the window (after it is hidden).
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void saveFrame();

    WindowLevel level_ = WindowLevel::normal;
    std::string autosaveName;
    bool frameRestored = false; // saving starts after the saved frame was applied
};

// A panel shown next to a rectangle of the screen, closed by a click outside or Escape.
class Popover : public Host {
public:
    explicit Popover(Scene::Body body, QWidget* parent = nullptr);
    // Shows the popover on `preferredEdge` of `anchor` (screen points); it flips to
    // the opposite edge when it would leave the screen.
    void show(const Rect& anchor, Edge preferredEdge = Edge::bottom);
    Edge shownEdge() const { return edge; }
    std::function<void()> onClose;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    Edge edge = Edge::bottom;
    double arrowAt = 0; // along the arrow's side, in the popover's points
};

// A popover's outline in its own points: a rounded rectangle with an arrow that
// stands out of the side facing the anchor (the popover shown on `shownEdge`
// of its anchor) at `arrowAt` along that side, kept clear of the corners.
QPainterPath popoverOutline(Size size, Edge shownEdge, double arrowAt);
inline constexpr double popoverArrowLength = 8; // points the arrow stands out

// Where a popover of `size` goes next to `anchor` inside `screen` (all in points);
// the edge it ends up on comes back in `edge`.
Rect popoverFrame(const Rect& anchor, Size size, const Rect& screen, Edge& edge, double gap = 6);

} // namespace harbex::ui
