#include "UI/Qt/Windows.h"

#include "UI/Qt/Canvas.h"

#include "Foundation/UserDefaults.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace harbex::ui {

Panel::Panel(Scene::Body body, QWidget* parent) : Host(std::move(body), parent) {
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void Panel::setFrame(const Rect& f) { setGeometry(int(f.minX()), int(f.minY()), int(f.width()), int(f.height())); }

Rect Panel::frame() const { return {double(x()), double(y()), double(width()), double(height())}; }

void Panel::setIgnoresMouseEvents(bool ignores) {
    setAttribute(Qt::WA_TransparentForMouseEvents, ignores);
    setWindowFlag(Qt::WindowTransparentForInput, ignores);
}

Window::Window(std::string title, Scene::Body body, QWidget* parent) : Host(std::move(body), parent) {
    setWindowTitle(QString::fromStdString(title));
}

Qt::WindowFlags windowFlags(WindowLevel level, Qt::WindowFlags base) {
    Qt::WindowFlags flags = base & ~Qt::WindowType_Mask & ~Qt::WindowStaysOnTopHint & ~Qt::X11BypassWindowManagerHint;
    flags |= level >= WindowLevel::statusBar ? Qt::Tool : Qt::Window;
    if (level != WindowLevel::normal)
        flags |= Qt::WindowStaysOnTopHint;
    if (level == WindowLevel::popUpMenu)
        flags |= Qt::X11BypassWindowManagerHint;
    return flags;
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

void Window::setLevel(WindowLevel level) {
    level_ = level;
    const bool visible = isVisible();
    setWindowFlags(ui::windowFlags(level, windowFlags()));
    if (visible)
        show(); // changing flags hides a window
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

void Window::showEvent(QShowEvent* event) {
    Host::showEvent(event);
    if (autosaveName.empty() || frameRestored)
        return;
    if (const auto saved = UserDefaults::standard()->string(frameAutosaveKey(autosaveName)))
        if (const auto frame = frameFromDescription(*saved))
            setGeometry(int(frame->minX()), int(frame->minY()), int(frame->width()), int(frame->height()));
    frameRestored = true;
    saveFrame();
}

void Window::moveEvent(QMoveEvent* event) {
    Host::moveEvent(event);
    saveFrame();
}

void Window::resizeEvent(QResizeEvent* event) {
    Host::resizeEvent(event);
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
constexpr double arrowHalfWidth = 9;        // points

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
    case Edge::top: arrow.moveTo(at - arrowHalfWidth, l + 1); arrow.lineTo(at, 0); arrow.lineTo(at + arrowHalfWidth, l + 1); break;
    case Edge::bottom:
        arrow.moveTo(at - arrowHalfWidth, size.height - l - 1);
        arrow.lineTo(at, size.height);
        arrow.lineTo(at + arrowHalfWidth, size.height - l - 1);
        break;
    case Edge::leading: arrow.moveTo(l + 1, at - arrowHalfWidth); arrow.lineTo(0, at); arrow.lineTo(l + 1, at + arrowHalfWidth); break;
    case Edge::trailing:
        arrow.moveTo(size.width - l - 1, at - arrowHalfWidth);
        arrow.lineTo(size.width, at);
        arrow.lineTo(size.width - l - 1, at + arrowHalfWidth);
        break;
    }
    arrow.closeSubpath();
    return outline.united(arrow);
}

// The popover draws its own backing, arrow included, behind the content it is given.
Popover::Popover(Scene::Body body, QWidget* parent)
    : Host(
          [this, body = std::move(body)] {
              const Edge shown = edge;
              const double at = arrowAt;
              return (body ? body() : EmptyView())
                  .padding(facingSide(shown), popoverArrowLength)
                  .background(Canvas([shown, at](QPainter& p, Size size) {
                      const QPainterPath outline = popoverOutline(size, shown, at);
                      p.fillPath(outline, QColor(255, 255, 255, 250));
                      p.strokePath(outline, QPen(QColor(0, 0, 0, 28), 1));
                  }));
          },
          parent) {
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
}

Rect popoverFrame(const Rect& anchor, Size size, const Rect& screen, Edge& edge, double gap) {
    auto place = [&](Edge e) -> Rect {
        switch (e) {
        case Edge::bottom: return {anchor.midX() - size.width / 2, anchor.maxY() + gap, size.width, size.height};
        case Edge::top: return {anchor.midX() - size.width / 2, anchor.minY() - gap - size.height, size.width, size.height};
        case Edge::leading: return {anchor.minX() - gap - size.width, anchor.midY() - size.height / 2, size.width, size.height};
        case Edge::trailing: return {anchor.maxX() + gap, anchor.midY() - size.height / 2, size.width, size.height};
        }
        return {};
    };
    auto fits = [&](const Rect& r) {
        return r.minX() >= screen.minX() && r.minY() >= screen.minY() && r.maxX() <= screen.maxX() && r.maxY() <= screen.maxY();
    };
    const Edge opposite = edge == Edge::bottom ? Edge::top : edge == Edge::top ? Edge::bottom : edge == Edge::leading ? Edge::trailing : Edge::leading;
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
    const Rect frame = popoverFrame(anchor, {double(width()), double(height())},
                                    {double(available.x()), double(available.y()), double(available.width()), double(available.height())},
                                    edge);
    const bool alongTop = edge == Edge::top || edge == Edge::bottom;
    arrowAt = alongTop ? anchor.midX() - frame.minX() : anchor.midY() - frame.minY();
    scene().invalidate(); // the arrow moved
    move(int(frame.minX()), int(frame.minY()));
    QWidget::show();
}

void Popover::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (onClose)
        onClose();
}

} // namespace harbex::ui
