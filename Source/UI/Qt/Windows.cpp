#include "UI/Qt/Windows.h"

#include "Foundation/UserDefaults.h"
#include "UI/Qt/Canvas.h"
#include "UI/Qt/WaylandShell.h"
#include "UI/Qt/X11.h"
#include "UI/Qt/X11Desktop.h"

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace harbex::ui {

namespace {

// Every leveled window alive, bottom to top, kept sorted by level.
std::vector<LeveledWindow*>& windows() {
    static std::vector<LeveledWindow*> all;
    return all;
}

bool isPointerEvent(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::ToolTip: return true;
    default: return false;
    }
}

std::optional<QPointF> positionOf(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel: return static_cast<QSinglePointEvent*>(event)->position();
    case QEvent::ContextMenu: return QPointF(static_cast<QContextMenuEvent*>(event)->pos());
    case QEvent::ToolTip: return QPointF(static_cast<QHelpEvent*>(event)->pos());
    default: return std::nullopt;
    }
}

struct Compositing {
    std::optional<bool> forTesting;
    std::optional<bool> desktop; // read once watching started
    Signal<bool> changes;
    Subscription watch;
};

Compositing& compositing() {
    static Compositing state;
    return state;
}

void compositingMayHaveChanged(bool before) {
    if (desktopComposites() != before)
        compositing().changes.emit(desktopComposites());
}

} // namespace

bool desktopComposites() {
    Compositing& state = compositing();
    if (state.forTesting)
        return *state.forTesting;
    // The compositor blends our surfaces itself.
    if (wayland::running())
        return true;
    if (!state.desktop) {
        if (!x11::watchDesktop())
            return true;
        state.desktop = x11::compositorRunning();
        state.watch = x11::desktopChanges().connect([](const x11::DesktopChange& change) {
            if (change != x11::DesktopChange::compositor)
                return;
            const bool before = desktopComposites();
            compositing().desktop = x11::compositorRunning();
            compositingMayHaveChanged(before);
        });
    }
    return *state.desktop;
}

void setDesktopCompositesForTesting(std::optional<bool> composites) {
    const bool before = desktopComposites();
    compositing().forTesting = composites;
    compositingMayHaveChanged(before);
}

std::vector<const LeveledWindow*> stackingOrder() {
    std::vector<const LeveledWindow*> shown;
    for (const LeveledWindow* window : windows())
        if (window->isVisible())
            shown.push_back(window);
    return shown;
}

Qt::WindowFlags windowFlags(WindowLevel level, Qt::WindowFlags base) {
    Qt::WindowFlags flags = base & ~Qt::WindowType_Mask & ~Qt::WindowStaysOnTopHint & ~Qt::X11BypassWindowManagerHint;
    flags |= level >= WindowLevel::dock ? Qt::Tool : Qt::Window;
    if (level > WindowLevel::normal)
        flags |= Qt::WindowStaysOnTopHint;
    if (level >= WindowLevel::popUpMenu)
        flags |= Qt::X11BypassWindowManagerHint;
    return flags;
}

namespace {

std::vector<std::function<void()>>& quitReleases() {
    static std::vector<std::function<void()>> releases;
    return releases;
}

} // namespace

void releaseAtQuit(std::function<void()> release) { quitReleases().push_back(std::move(release)); }

void releaseWindowsHeldForTheRun() {
    // The newest first, as destructors would run.
    auto releases = std::exchange(quitReleases(), {});
    for (auto it = releases.rbegin(); it != releases.rend(); ++it)
        (*it)();
}

// ---- Leveled windows -------------------------------------------------------------------

LeveledWindow::LeveledWindow(Scene::Body body, QWidget* parent) : Host(std::move(body), parent) {
    windows().insert(windows().begin(), this);
    compositing = ui::compositing().changes.connect([this](const bool&) { followCompositing(); });
}

LeveledWindow::~LeveledWindow() { std::erase(windows(), this); }

void LeveledWindow::setNativeFlag(Qt::WindowType flag, bool on) {
    Qt::WindowFlags flags = windowFlags();
    flags.setFlag(flag, on);
    if (flags == windowFlags())
        return;
    if (QWindow* native = windowHandle()) {
        overrideWindowFlags(flags);
        native->setFlags(flags);
    } else {
        setWindowFlags(flags); // no native window yet: nothing to re-create
    }
}

void LeveledWindow::setLevel(WindowLevel wanted) {
    ownLevel = wanted;
    WindowLevel level = wanted;
    if (const auto* above = dynamic_cast<const LeveledWindow*>(owner_.data()))
        level = std::max(level, above->level() + 1);
    Qt::WindowFlags flags = ui::windowFlags(level, windowFlags());
    if (outsideManager)
        flags |= Qt::X11BypassWindowManagerHint;
    level_ = level;
    if (flags != windowFlags()) {
        if (QWindow* native = windowHandle()) {
            // Changing the hints of the native window keeps it shown and keeps its handle.
            overrideWindowFlags(flags);
            native->setFlags(flags);
            applyInputShape(); // the window system resets the input shape with the hints
        } else {
            setWindowFlags(flags);
        }
    }
    orderFront();
}

void LeveledWindow::setOwner(QWidget* owner) {
    owner_ = owner ? owner->window() : nullptr;
    followOwner();
}

void LeveledWindow::followOwner() {
    if (QWindow* native = windowHandle()) {
        QWindow* parent = owner_ ? owner_->windowHandle() : nullptr;
        if (native->transientParent() != parent)
            native->setTransientParent(parent);
    }
    if (level_ != ownLevel || owner_)
        setLevel(ownLevel);
}

void LeveledWindow::orderFront() {
    // Our place: the top of our level.
    auto& all = windows();
    std::erase(all, this);
    const auto above = std::find_if(all.begin(), all.end(), [&](const LeveledWindow* w) { return w->level_ > level_; });
    const auto at = all.insert(above, this);
    if (!isVisible())
        return;
    raise();
    // The window system knows one layer of windows that stay on top: raise the
    // higher levels again so that they stay above us.
    for (auto it = std::next(at); it != all.end(); ++it)
        if ((*it)->isVisible())
            (*it)->raise();
}

void LeveledWindow::setOutsideWindowManager(bool outside) {
    if (outside == outsideManager)
        return;
    outsideManager = outside;
    if (wayland::running())
        wayland::stackingChanged(*this);
    const bool bypass = outside || (ui::windowFlags(level_, {}) & Qt::X11BypassWindowManagerHint);
    if (windowFlags().testFlag(Qt::X11BypassWindowManagerHint) == bypass)
        return;
    // The hint counts when the window is mapped: a mapped window stays the
    // manager's until it is withdrawn and mapped again. Off X11 there is no
    // manager to leave, and the window stays as it is.
    const bool shown = (isVisible() || showWhenWithdrawn) && x11::available();
    if (isVisible() && x11::available())
        hide();
    setNativeFlag(Qt::X11BypassWindowManagerHint, bypass);
    if (shown)
        showOnceWithdrawn(QDeadlineTimer(1000));
}

void LeveledWindow::showOnceWithdrawn(QDeadlineTimer deadline) {
    // A window mapped again before its manager has let go of it is taken down
    // by the manager as it lets go: wait until it has (a manager that does not
    // answer is given a second).
    showWhenWithdrawn = true;
    if (QWindow* native = windowHandle(); native && x11::isManaged(*native) && !deadline.hasExpired()) {
        QTimer::singleShot(10, this, [this, deadline] {
            if (showWhenWithdrawn && !isVisible())
                showOnceWithdrawn(deadline);
        });
        return;
    }
    showWhenWithdrawn = false;
    show();
}

void LeveledWindow::setIgnoresMouseEvents(bool ignores) {
    if (ignores == ignoresMouse)
        return;
    ignoresMouse = ignores;
    setNativeFlag(Qt::WindowTransparentForInput, ignores);
    if (!ignores)
        applyInputShape(); // taking the pointer again gives the whole window back
}

void LeveledWindow::setInputRegion(std::optional<std::vector<Rect>> rects) {
    if (!rects) {
        region.reset();
    } else {
        QRegion united;
        for (const Rect& r : *rects)
            united += QRectF(r.minX(), r.minY(), r.width(), r.height()).toAlignedRect();
        region = united;
    }
    applyInputShape();
}

void LeveledWindow::applyInputShape() {
    applyShape(); // the shown part takes in the input region too
    if (ignoresMouse || !windowHandle())
        return; // transparent for input: the window system already lets everything through
    x11::setInputShape(*windowHandle(), region);
}

void LeveledWindow::setOpaqueBackdropColour(QColor colour) {
    backdropColour = colour;
    followCompositing();
}

void LeveledWindow::followCompositing() {
    if (desktopComposites() || !testAttribute(Qt::WA_TranslucentBackground)) {
        Host::setOpaqueBackdrop(std::nullopt);
        return;
    }
    Host::setOpaqueBackdrop(backdropColour.value_or(palette().color(QPalette::Window)));
}

void LeveledWindow::drawnRegionChanged() { applyShape(); }

void LeveledWindow::applyShape() {
    std::optional<QRegion> wanted;
    if (opaqueBackdrop()) {
        // What the window draws; where it draws nothing but takes the pointer (a
        // hidden dock's strip at the screen edge) it keeps that part, in the backdrop.
        wanted = drawnRegion();
        if (region && !ignoresMouse && !region->intersects(*wanted))
            *wanted += *region;
    }
    if (wanted == shape)
        return;
    shape = wanted;
    if (windowHandle())
        x11::setBoundingShape(*windowHandle(), shape);
}

bool LeveledWindow::takesPointer(Point point) const {
    if (ignoresMouse)
        return false;
    return !region || region->contains(QPoint(int(std::floor(point.x)), int(std::floor(point.y))));
}

void LeveledWindow::setShowsToolTipsWhenInactive(bool shows) { setAttribute(Qt::WA_AlwaysShowToolTips, shows); }

namespace {

HintDisplay& panelHints() {
    static HintDisplay display;
    return display;
}

} // namespace

void setPanelHintDisplay(HintDisplay display) { panelHints() = std::move(display); }

bool LeveledWindow::followHint(bool show) {
    const HintDisplay& display = panelHints();
    if (!hintsAbove || !display.show || !display.hide)
        return false;
    const std::string& text = scene().tooltip();
    std::optional<std::pair<std::string, Rect>> wanted;
    if (!text.empty()) {
        const Rect f = scene().tooltipFrame();
        const QPoint origin = mapToGlobal(QPoint(int(std::lround(f.minX())), int(std::lround(f.minY()))));
        wanted = {text, Rect{double(origin.x()), double(origin.y()), f.width(), f.height()}};
    }
    if (wanted == hintShown || (!show && !hintShown))
        return true;
    if (hintShown) {
        hintShown.reset();
        display.hide();
    }
    if (show && wanted) {
        hintShown = wanted;
        display.show(wanted->first, wanted->second, level_, scene().tooltipScheme());
    }
    return true;
}

bool LeveledWindow::event(QEvent* event) {
    // A panel's hint: shown where the toolkit would show its tooltip, gone as the
    // pointer leaves the hinted view or the window, presses or the window hides.
    switch (event->type()) {
    case QEvent::ToolTip: {
        const QPointF at = static_cast<QHelpEvent*>(event)->pos();
        if (takesPointer({at.x(), at.y()})) {
            scene().pointerMoved({at.x(), at.y()});
            if (followHint(true))
                return true;
        }
        break;
    }
    case QEvent::MouseMove:
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Hide:
        if (hintShown) {
            const bool moved = event->type() == QEvent::MouseMove;
            const bool handled = Host::event(event);
            if (moved)
                followHint(false);
            else if (hintShown) {
                hintShown.reset();
                if (panelHints().hide)
                    panelHints().hide();
            }
            return handled;
        }
        break;
    default: break;
    }
    // The window system does this for us on X11; doing it here too keeps every
    // platform (and every test) alike: the pointer outside the input region, or
    // over a window that lets it through, never reaches the scene.
    if (isPointerEvent(event->type())) {
        if (const auto at = positionOf(event); at && !takesPointer({at->x(), at->y()})) {
            if (event->type() == QEvent::MouseMove && underMouse()) {
                QEvent leave(QEvent::Leave);
                Host::event(&leave);
            }
            event->ignore();
            return true;
        }
    }
    return Host::event(event);
}

void LeveledWindow::showEvent(QShowEvent* event) {
    // Before the window is mapped: its manager reads whose it is as it takes it in.
    followOwner();
    followCompositing();
    Host::showEvent(event);
    shape.reset(); // a new native window has its whole shape
    applyInputShape();
    orderFront();
}

void LeveledWindow::keyPressEvent(QKeyEvent* event) {
    Host::keyPressEvent(event);
    if (!event->isAccepted() && event->key() == Qt::Key_Escape && onCancel) {
        event->accept();
        onCancel();
    }
}

// ---- Panels ---------------------------------------------------------------------------

Panel::Panel(Scene::Body body, QWidget* parent) : LeveledWindow(std::move(body), parent) {
    setWindowFlags(ui::windowFlags(WindowLevel::dock, Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                                                          Qt::NoDropShadowWindowHint));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setShowsToolTipsWhenInactive(true);
    setShowsHintsAbove(true);
    setFocusPolicy(Qt::NoFocus);
    setLevel(WindowLevel::dock);
}

void Panel::setFrame(const Rect& f) { setGeometry(int(f.minX()), int(f.minY()), int(f.width()), int(f.height())); }

Rect Panel::frame() const { return {double(x()), double(y()), double(width()), double(height())}; }

void Panel::setCanBecomeKey(bool can) {
    canBecomeKey_ = can;
    setNativeFlag(Qt::WindowDoesNotAcceptFocus, !can);
    setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus);
}

void Panel::mousePressEvent(QMouseEvent* event) {
    if (canBecomeKey_ && !isActiveWindow()) {
        activateWindow();
        setFocus(Qt::MouseFocusReason);
    }
    LeveledWindow::mousePressEvent(event);
}

// ---- Windows ----------------------------------------------------------------------------

namespace {

// A window draws only what its view draws: without a background of its own
// its content would lie on black, and the text in it would be unreadable.
Scene::Body onWindowBackground(Scene::Body body) {
    return [body = std::move(body)] { return ZStack({Rectangle().fill(Paint(Style::windowBackground)), body()}); };
}

} // namespace

Window::Window(std::string title, Scene::Body body, QWidget* parent)
    : LeveledWindow(onWindowBackground(std::move(body)), parent) {
    setWindowTitle(QString::fromStdString(title));
}

std::string frameAutosaveKey(const std::string& name) { return "NSWindow Frame " + name; }

std::string frameDescription(const Rect& frame) {
    char text[128];
    std::snprintf(text, sizeof text, "%g %g %g %g", frame.minX(), frame.minY(), frame.width(), frame.height());
    return text;
}

std::optional<Rect> frameFromDescription(const std::string& description) {
    std::istringstream in(description);
    double x = 0, y = 0, width = 0, height = 0;
    if (!(in >> x >> y >> width >> height) || !(width > 0) || !(height > 0))
        return std::nullopt;
    return Rect{x, y, width, height};
}

void Window::setFrameAutosaveName(std::string name) {
    autosaveName = std::move(name);
    frameRestored = false;
    if (isVisible()) {
        frameRestored = true;
        saveFrame();
    }
}

// The content's frame: what setGeometry takes back, whatever the title bar's height.
Rect Window::frame() const {
    const QRect g = geometry();
    return {double(g.x()), double(g.y()), double(g.width()), double(g.height())};
}

void Window::saveFrame() {
    if (autosaveName.empty() || !frameRestored)
        return;
    UserDefaults::standard()->set(frameAutosaveKey(autosaveName), frameDescription(frame()));
}

QRect contentInside(const QRect& content, const QMargins& extents, const QRect& area, const QSize& minimum) {
    const int width = std::max(std::min(content.width(), area.width() - extents.left() - extents.right()),
                               std::max(minimum.width(), 1));
    const int height = std::max(std::min(content.height(), area.height() - extents.top() - extents.bottom()),
                                std::max(minimum.height(), 1));
    // The lowest place wins over the highest: the title bar and the left edge are what stay inside.
    const int lowestX = area.x() + extents.left();
    const int lowestY = area.y() + extents.top();
    const int x = std::max(std::min(content.x(), area.x() + area.width() - extents.right() - width), lowestX);
    const int y = std::max(std::min(content.y(), area.y() + area.height() - extents.bottom() - height), lowestY);
    return {x, y, width, height};
}

void Window::placeInside(const QRect& content, const QRect& area) {
    placement = Placement{content, area};
    applyPlacement();
    // Shown, but not framed yet: the manager is asked, and its answer places the window again.
    if (placement && windowHandle())
        x11::requestFrameExtents(*windowHandle());
}

void Window::applyPlacement() {
    if (!placement)
        return;
    const std::optional<QMargins> extents = windowHandle() ? x11::frameExtents(*windowHandle()) : std::nullopt;
    placed = contentInside(placement->content, extents.value_or(QMargins()), placement->area, minimumSize());
    if (extents)
        placement.reset(); // placed by the frame it has
    setGeometry(*placed);
}

bool Window::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    if (placement && eventType == "xcb_generic_event_t" && x11::isFrameExtentsChange(message))
        applyPlacement();
    return LeveledWindow::nativeEvent(eventType, message, result);
}

void Window::showEvent(QShowEvent* event) {
    LeveledWindow::showEvent(event);
    // The native window exists now: its manager can tell the frame it will draw before it is shown.
    if (placement && windowHandle())
        x11::requestFrameExtents(*windowHandle());
    if (autosaveName.empty() || frameRestored)
        return;
    if (const auto saved = UserDefaults::standard()->string(frameAutosaveKey(autosaveName)))
        if (const auto frame = frameFromDescription(*saved))
            setGeometry(int(frame->minX()), int(frame->minY()), int(frame->width()), int(frame->height()));
    frameRestored = true;
    saveFrame();
}

void Window::moveEvent(QMoveEvent* event) {
    LeveledWindow::moveEvent(event);
    saveFrame();
}

void Window::resizeEvent(QResizeEvent* event) {
    LeveledWindow::resizeEvent(event);
    saveFrame();
}

void Window::closeEvent(QCloseEvent* event) {
    saveFrame();
    QWidget::closeEvent(event);
    if (onClose)
        onClose();
}

namespace {

constexpr double popoverCornerRadius = 10; // points
constexpr double arrowHalfWidth = 9;       // points

Edge facingSide(Edge shownEdge) {
    switch (shownEdge) {
    case Edge::bottom: return Edge::top;
    case Edge::top: return Edge::bottom;
    case Edge::leading: return Edge::trailing;
    case Edge::trailing: return Edge::leading;
    }
    return Edge::top;
}

} // namespace

QPainterPath popoverOutline(Size size, Edge shownEdge, double arrowAt) {
    const Edge side = facingSide(shownEdge);
    const bool horizontalSide = side == Edge::top || side == Edge::bottom;
    const double along = horizontalSide ? size.width : size.height;
    const double margin = popoverCornerRadius + arrowHalfWidth;
    const double at = along <= 2 * margin ? along / 2 : std::clamp(arrowAt, margin, along - margin);
    const double l = popoverArrowLength;
    const QRectF body(side == Edge::leading ? l : 0, side == Edge::top ? l : 0, size.width - (horizontalSide ? 0 : l),
                      size.height - (horizontalSide ? l : 0));
    QPainterPath outline;
    outline.addRoundedRect(body, popoverCornerRadius, popoverCornerRadius);
    QPainterPath arrow;
    switch (side) {
    case Edge::top:
        arrow.moveTo(at - arrowHalfWidth, l + 1);
        arrow.lineTo(at, 0);
        arrow.lineTo(at + arrowHalfWidth, l + 1);
        break;
    case Edge::bottom:
        arrow.moveTo(at - arrowHalfWidth, size.height - l - 1);
        arrow.lineTo(at, size.height);
        arrow.lineTo(at + arrowHalfWidth, size.height - l - 1);
        break;
    case Edge::leading:
        arrow.moveTo(l + 1, at - arrowHalfWidth);
        arrow.lineTo(0, at);
        arrow.lineTo(l + 1, at + arrowHalfWidth);
        break;
    case Edge::trailing:
        arrow.moveTo(size.width - l - 1, at - arrowHalfWidth);
        arrow.lineTo(size.width, at);
        arrow.lineTo(size.width - l - 1, at + arrowHalfWidth);
        break;
    }
    arrow.closeSubpath();
    return outline.united(arrow);
}

namespace {

void paintPopoverBacking(QPainter& p, const QPainterPath& outline, PopoverBackground background) {
    p.setRenderHint(QPainter::Antialiasing);
    if (background == PopoverBackground::opaque) {
        p.fillPath(outline, QColor(255, 255, 255, 250));
        p.strokePath(outline, QPen(QColor(0, 0, 0, 28), 1));
        return;
    }
    // Glass: a light tint that lets what is behind show through, brighter at the
    // top as if lit from above, with a light rim inside a faint dark edge.
    const QRectF bounds = outline.boundingRect();
    QLinearGradient tint(bounds.topLeft(), bounds.bottomLeft());
    tint.setColorAt(0, QColor(255, 255, 255, 200));
    tint.setColorAt(1, QColor(246, 246, 248, 176));
    p.fillPath(outline, tint);
    p.strokePath(outline, QPen(QColor(0, 0, 0, 36), 1));
    p.save();
    p.setClipPath(outline);
    p.strokePath(outline, QPen(QColor(255, 255, 255, 150), 2)); // half of it falls inside: a 1-point rim
    p.restore();
}

} // namespace

// The popover draws its own backing, arrow included, behind the content it is given.
Popover::Popover(Scene::Body body, QWidget* parent)
    : LeveledWindow(
          [this, body = std::move(body)] {
              const Edge shown = edge;
              const double at = arrowAt;
              const PopoverBackground background = background_;
              return (body ? body() : EmptyView())
                  .padding(facingSide(shown), popoverArrowLength)
                  .background(Canvas([shown, at, background](QPainter& p, Size size) {
                      paintPopoverBacking(p, popoverOutline(size, shown, at), background);
                  }));
          },
          parent) {
    // A tool window, not a Qt popup: a popup grabs the pointer and the keyboard.
    setWindowFlags(ui::windowFlags(WindowLevel::dock + 1, Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint));
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setShowsToolTipsWhenInactive(true);
    setLevel(WindowLevel::dock + 1);
    onCancel = [this] { hide(); };
}

Popover::~Popover() { qApp->removeEventFilter(this); }

void Popover::setBackground(PopoverBackground background) {
    background_ = background;
    scene().invalidate();
}

bool Popover::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress && isVisible()) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() != this)
            hide();
        // A click in the popover (on its search field, say) gives it the keyboard.
        else if (widget && !isActiveWindow())
            activateWindow();
    }
    return false; // the click goes on to where it was aimed
}

Rect popoverFrame(const Rect& anchor, Size size, const Rect& screen, Edge& edge, double gap) {
    auto place = [&](Edge e) -> Rect {
        switch (e) {
        case Edge::bottom: return {anchor.midX() - size.width / 2, anchor.maxY() + gap, size.width, size.height};
        case Edge::top:
            return {anchor.midX() - size.width / 2, anchor.minY() - gap - size.height, size.width, size.height};
        case Edge::leading:
            return {anchor.minX() - gap - size.width, anchor.midY() - size.height / 2, size.width, size.height};
        case Edge::trailing: return {anchor.maxX() + gap, anchor.midY() - size.height / 2, size.width, size.height};
        }
        return {};
    };
    auto fits = [&](const Rect& r) {
        return r.minX() >= screen.minX() && r.minY() >= screen.minY() && r.maxX() <= screen.maxX() &&
               r.maxY() <= screen.maxY();
    };
    const Edge opposite = edge == Edge::bottom    ? Edge::top
                          : edge == Edge::top     ? Edge::bottom
                          : edge == Edge::leading ? Edge::trailing
                                                  : Edge::leading;
    Rect frame = place(edge);
    if (!fits(frame) && fits(place(opposite))) {
        edge = opposite;
        frame = place(edge);
    }
    // Slide along the edge to stay on screen.
    const double x = std::clamp(frame.minX(), screen.minX(), std::max(screen.minX(), screen.maxX() - size.width));
    const double y = std::clamp(frame.minY(), screen.minY(), std::max(screen.minY(), screen.maxY() - size.height));
    return {x, y, size.width, size.height};
}

void Popover::show(const Rect& anchor, Edge preferredEdge) {
    sizeToFit();
    QScreen* screen = QGuiApplication::screenAt(QPoint(int(anchor.midX()), int(anchor.midY())));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1920, 1080);
    edge = preferredEdge;
    const Rect frame = popoverFrame(
        anchor, {double(width()), double(height())},
        {double(available.x()), double(available.y()), double(available.width()), double(available.height())}, edge);
    const bool alongTop = edge == Edge::top || edge == Edge::bottom;
    arrowAt = alongTop ? anchor.midX() - frame.minX() : anchor.midY() - frame.minY();
    scene().invalidate(); // the arrow moved
    move(int(frame.minX()), int(frame.minY()));
    qApp->installEventFilter(this);
    QWidget::show();
}

void Popover::hideEvent(QHideEvent* event) {
    LeveledWindow::hideEvent(event);
    qApp->removeEventFilter(this);
    if (onClose)
        onClose();
}

} // namespace harbex::ui
