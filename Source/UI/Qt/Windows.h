#pragma once

// The windows our views live in: the dock's borderless panel, titled windows
// with levels, and popover-like panels anchored to a rectangle.

#include "Foundation/Subscription.h"
#include "UI/Qt/Host.h"

#include <QDeadlineTimer>
#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRegion>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPainterPath;

namespace harbex::ui {

// A window level, low to high, numbered as the product speaks of them: the dock's
// own panels sit at "dock level + 1", "+ 2", "+ 3". Qt has no numbered levels, so
// a level maps to flags (stays on top above normal; kept off the task bar as a
// tool window from the dock level up; bypassing the window manager at the
// pop-up-menu level, which on X11 stacks it over every managed window), and our
// own windows are kept in level order by raising them in turn (see stackingOrder).
struct WindowLevel {
    int value = 0;

    static const WindowLevel normal;    // 0
    static const WindowLevel floating;  // 3
    static const WindowLevel dock;      // 20
    static const WindowLevel statusBar; // 25
    static const WindowLevel popUpMenu; // 101

    constexpr WindowLevel operator+(int steps) const { return {value + steps}; }
    constexpr explicit operator int() const { return value; }
    constexpr auto operator<=>(const WindowLevel&) const = default;
};
inline constexpr WindowLevel WindowLevel::normal{0};
inline constexpr WindowLevel WindowLevel::floating{3};
inline constexpr WindowLevel WindowLevel::dock{20};
inline constexpr WindowLevel WindowLevel::statusBar{25};
inline constexpr WindowLevel WindowLevel::popUpMenu{101};

// The flags for a level, keeping `base`'s other hints.
Qt::WindowFlags windowFlags(WindowLevel level, Qt::WindowFlags base = {});

// Frame autosave: where a named window's frame is kept in the user defaults,
// and the text it is kept as ("x y width height", points).
std::string frameAutosaveKey(const std::string& name);
std::string frameDescription(const Rect& frame);
std::optional<Rect> frameFromDescription(const std::string& description);

// Whether the desktop blends translucent windows with what lies beneath them
// (a compositing manager runs). Without it our translucent windows draw over a
// plain backdrop and are cut to what they draw, since a transparent pixel
// would show black. Followed as a compositing manager starts or stops; always
// true off X11.
bool desktopComposites();
// Tests decide instead of the desktop; none gives the decision back.
void setDesktopCompositesForTesting(std::optional<bool> composites);

class LeveledWindow;
// Our shown windows, bottom to top, as we last stacked them.
std::vector<const LeveledWindow*> stackingOrder();

// A window kept for the whole run by a process-wide holder must go before Qt's
// application object does (a widget deleted after it crashes the exit). The
// holder registers how to let its windows go; the application runs every
// registered release once its event loop has ended.
void releaseAtQuit(std::function<void()> release);
void releaseWindowsHeldForTheRun();

// Where the panels' hints (`.help`: the dock's tiles, its popups) show once the
// application gives it: the rounded hint just above the control, one level above
// the panel, rather than the toolkit's tooltip. `control` is the hinted view's
// frame on screen (Qt's coordinates); `level`, the panel's level; `scheme`, the
// colour scheme the control is drawn in (dark over a dark popup or appearance).
struct HintDisplay {
    std::function<void(const std::string& text, Rect control, WindowLevel level, ColorScheme scheme)> show;
    std::function<void()> hide;
};
void setPanelHintDisplay(HintDisplay display);

// What our panels, windows and popovers share: a level kept in order among our
// own windows, letting the pointer through (all of the window or outside an
// input region) without hiding, and tooltips from `.help`.
class LeveledWindow : public Host {
public:
    explicit LeveledWindow(Scene::Body body, QWidget* parent = nullptr);
    ~LeveledWindow() override;

    void setLevel(WindowLevel level);
    WindowLevel level() const { return level_; }
    // Brings the window to the top of its level, under every window of a higher one.
    void orderFront();
    // Stacked by the window system itself rather than by the window manager
    // (override-redirect on X11): above every window the manager stacks, a
    // focused full-screen one too, which the desktop's hints place over every
    // dock. A shown window is shown again for the manager to let go of it or
    // take it back.
    void setOutsideWindowManager(bool outside);
    bool isOutsideWindowManager() const { return outsideManager; }

    // The window this one belongs to (a popover's or a sheet's): under a window manager
    // it is transient for that window (WM_TRANSIENT_FOR), and it is shown at least one
    // level above it, so that it stays over it however the two are raised. None: a
    // window of its own.
    void setOwner(QWidget* owner);
    QWidget* owner() const { return owner_; }

    // Lets the pointer through to what is beneath (a hidden dock). Set on the
    // window itself, so the window stays shown and keeps its native handle.
    void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouse; }
    // Hints show through the panels' hint display, where one is given.
    void setShowsHintsAbove(bool shows) { hintsAbove = shows; }
    // The part of the window that takes the pointer, in the window's points;
    // elsewhere the pointer passes through to what is beneath (on X11 through an
    // input shape; everywhere, such events never reach the scene). None: all of it.
    void setInputRegion(std::optional<std::vector<Rect>> rects);
    const std::optional<QRegion>& inputRegion() const { return region; }
    // Whether a point of the window (its points) takes the pointer now.
    bool takesPointer(Point point) const;

    // Tooltips from `.help` also while the application is inactive (Qt shows them
    // only in the active window otherwise). They appear after `toolTipDelay`.
    void setShowsToolTipsWhenInactive(bool shows);
    bool showsToolTipsWhenInactive() const { return testAttribute(Qt::WA_AlwaysShowToolTips); }
    static constexpr double toolTipDelay = 0.7; // seconds

    // Called for Escape when no view handled it.
    std::function<void()> onCancel;

    // The colour a translucent window draws over while the desktop does not
    // composite (the application's window colour unless told otherwise).
    void setOpaqueBackdropColour(QColor colour);
    // The part of the window the window system shows now (window points);
    // none: all of it.
    std::optional<QRegion> shownShape() const { return shape; }

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Changes a window-system hint on the native window without re-creating it
    // (QWidget::setWindowFlag would, and a re-created window is hidden).
    void setNativeFlag(Qt::WindowType flag, bool on);
    // Re-applies the input shape to the native window.
    void applyInputShape();
    void drawnRegionChanged() override;

private:
    // Draws translucent or over the backdrop, as the desktop composites or not.
    void followCompositing();
    void applyShape();

    // Transient for the owner's window, and above its level.
    void followOwner();
    // Shows the window once its window manager has let go of it, or when `deadline` passes.
    void showOnceWithdrawn(QDeadlineTimer deadline);

    // Shows, moves or hides the hint for the view now under the pointer; false
    // when the toolkit's tooltip is to show it instead.
    bool followHint(bool show);

    WindowLevel level_ = WindowLevel::normal;
    WindowLevel ownLevel = WindowLevel::normal; // as set, before the owner raises it
    bool hintsAbove = false;
    std::optional<std::pair<std::string, Rect>> hintShown; // the text and the control's screen frame
    QPointer<QWidget> owner_;
    bool ignoresMouse = false;
    bool outsideManager = false;
    bool showWhenWithdrawn = false;
    std::optional<QRegion> region;
    std::optional<QColor> backdropColour;
    std::optional<QRegion> shape;
    Subscription compositing;
};

// Borderless, transparent, non-activating; at the dock level unless told otherwise.
class Panel : public LeveledWindow {
public:
    explicit Panel(Scene::Body body, QWidget* parent = nullptr);
    void setFrame(const Rect& screenFrame);
    Rect frame() const;
    // A panel that can become key takes keyboard focus (a text field in it can be
    // typed into) and makes itself key on a mouse down; it still shows without
    // activating the application.
    void setCanBecomeKey(bool can);
    bool canBecomeKey() const { return canBecomeKey_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool canBecomeKey_ = false;
};

// Where a titled window's content goes (Qt's coordinates) so that its whole frame,
// `extents` around the content, lies inside `area`: moved in, and made smaller
// down to `minimum` where it would not fit. The title bar stays inside even
// when nothing else can.
QRect contentInside(const QRect& content, const QMargins& extents, const QRect& area, const QSize& minimum = {});

// A titled window with a level.
class Window : public LeveledWindow {
public:
    explicit Window(std::string title, Scene::Body body, QWidget* parent = nullptr);
    // Places the content at `content` with the frame the window manager draws
    // around it (title bar and borders) inside `area`, all in Qt's coordinates:
    // Qt places the content alone, so a window placed at the top of the screen
    // had its title bar above it. A window not yet framed is placed again as
    // soon as its manager tells the frame's extents.
    void placeInside(const QRect& content, const QRect& area);
    // The content frame placeInside last gave the window.
    const std::optional<QRect>& placedFrame() const { return placed; }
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
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void saveFrame();
    void applyPlacement();

    struct Placement {
        QRect content;
        QRect area;
    };
    std::optional<Placement> placement; // waits for the frame's extents
    std::optional<QRect> placed;

    std::string autosaveName;
    bool frameRestored = false; // saving starts after the saved frame was applied
};

// How a popover's backing is drawn.
enum class PopoverBackground {
    glass,  // translucent, tinted, with a light rim: what is behind shows through
    opaque, // a plain light surface
};

// A panel shown next to a rectangle of the screen. It grabs neither pointer nor
// keyboard: windows beneath keep working while it is up. A mouse down in another
// of our windows, or Escape while it has focus, closes it.
class Popover : public LeveledWindow {
public:
    explicit Popover(Scene::Body body, QWidget* parent = nullptr);
    ~Popover() override;
    // Shows the popover on `preferredEdge` of `anchor` (screen points); it flips to
    // the opposite edge when it would leave the screen.
    void show(const Rect& anchor, Edge preferredEdge = Edge::bottom);
    Edge shownEdge() const { return edge; }
    void setBackground(PopoverBackground background);
    PopoverBackground background() const { return background_; }
    std::function<void()> onClose;

protected:
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Edge edge = Edge::bottom;
    double arrowAt = 0; // along the arrow's side, in the popover's points
    PopoverBackground background_ = PopoverBackground::glass;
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
