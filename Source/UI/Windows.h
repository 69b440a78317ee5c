#pragma once

// The windows our views live in: the dock's borderless panel, titled windows
// with levels, and popover-like panels anchored to a rectangle.

#include "UI/Host.h"

#include <string>

namespace harbex::ui {

enum class WindowLevel { normal, floating, statusBar, popUpMenu };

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
    // Called when the user closes the window (after it is hidden).
    std::function<void()> onClose;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    WindowLevel level_ = WindowLevel::normal;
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
};

// Where a popover of `size` goes next to `anchor` inside `screen` (all in points);
// the edge it ends up on comes back in `edge`.
Rect popoverFrame(const Rect& anchor, Size size, const Rect& screen, Edge& edge, double gap = 6);

} // namespace harbex::ui
