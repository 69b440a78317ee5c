#include "UI/Qt/Host.h"

#include "Foundation/MainQueue.h"
#include "UI/Qt/AccessibleScene.h"
#include "UI/Qt/ControlGeometry.h"
#include "UI/Qt/DragData.h"
#include "UI/Qt/DrawnRegion.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/TextEngine.h"
#include "UI/Qt/X11Presenter.h"
#include "UI/Services.h"

#include <QDrag>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QToolTip>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>

namespace harbex::ui {

namespace {

constexpr double fallbackRefreshRate = 60; // frames a second, for a screen that does not say
bool framesFollowQueue = false;
// A pixel this opaque (of 255) is part of what a window over a backdrop shows:
// faint enough to keep a light glass, above the fringes of antialiased edges.
constexpr int drawnAlphaThreshold = 26;

Point pointOf(const QPointF& p) { return {p.x(), p.y()}; }

std::string keyName(const QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "return";
    case Qt::Key_Escape: return "escape";
    case Qt::Key_Space: return "space";
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return "delete";
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return "tab";
    case Qt::Key_Left: return "leftArrow";
    case Qt::Key_Right: return "rightArrow";
    case Qt::Key_Up: return "upArrow";
    case Qt::Key_Down: return "downArrow";
    default: break;
    }
    if (event->key() >= Qt::Key_A && event->key() <= Qt::Key_Z)
        return std::string(1, char('a' + (event->key() - Qt::Key_A)));
    return event->text().toLower().toStdString();
}

KeyModifier modifiersOf(Qt::KeyboardModifiers m) {
    KeyModifier out = KeyModifier::none;
    // Control is the command key here, as Linux users expect shortcuts on it.
    if (m & Qt::ControlModifier)
        out = out | KeyModifier::command;
    if (m & Qt::MetaModifier)
        out = out | KeyModifier::control;
    if (m & Qt::AltModifier)
        out = out | KeyModifier::option;
    if (m & Qt::ShiftModifier)
        out = out | KeyModifier::shift;
    return out;
}

// Back-tab is Shift-Tab whatever modifiers come with it: X sends it with Shift
// held, but a synthesised or remapped key may carry none, and it still goes back.
KeyModifier modifiersOf(const QKeyEvent* event) {
    const KeyModifier held = modifiersOf(event->modifiers());
    return event->key() == Qt::Key_Backtab ? held | KeyModifier::shift : held;
}

Qt::CursorShape qtCursor(Cursor cursor) {
    switch (cursor) {
    case Cursor::arrow: return Qt::ArrowCursor;
    case Cursor::pointingHand: return Qt::PointingHandCursor;
    case Cursor::openHand: return Qt::OpenHandCursor;
    case Cursor::closedHand: return Qt::ClosedHandCursor;
    case Cursor::iBeam: return Qt::IBeamCursor;
    case Cursor::resizeLeftRight: return Qt::SizeHorCursor;
    case Cursor::resizeUpDown: return Qt::SizeVerCursor;
    case Cursor::crosshair: return Qt::CrossCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

Host::Host(Scene::Body body, QWidget* parent)
    : QWidget(parent), scene_(std::move(body), {double(width()), double(height())}) {
    setMouseTracking(true);
    setAcceptDrops(true);
    setFocusPolicy(Qt::StrongFocus);
    // Every paint event copies each pixel it is asked for from the kept picture (over the
    // backdrop where there is one): a cleared background beneath it would be painted over.
    setAttribute(Qt::WA_OpaquePaintEvent);
    if (!parent && x11::WindowPresenter::available())
        setAttribute(Qt::WA_PaintOnScreen);
    frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer, &QTimer::timeout, this, [this] { tick(); });
    elapsed.start();
    AccessibleScene::installFactory();
    scene_.onNeedsDisplay = [this] { scheduleUpdate(); };
    scene_.toScreen = [this](Point p) {
        const QPoint global = mapToGlobal(QPoint(int(p.x), int(p.y)));
        return Point{double(global.x()), double(global.y())};
    };
    scene_.onExternalDrag = [this](const DragPayload& payload) {
        QMimeData* data = mimeDataOf(payload);
        QImage preview;
        QPoint hotSpot;
        if (const auto& active = scene_.activeDrag(); active && active->preview) {
            // The preview the view gave, drawn at the screen's scale, held at its centre.
            const double scale = pictureScale();
            preview = renderToImage(View(active->preview), active->previewSize, scale);
            preview.setDevicePixelRatio(scale);
            hotSpot = QPoint(int(active->previewSize.width / 2), int(active->previewSize.height / 2));
        }
        // Another program may copy what it is given or link to it, never take it away from where it lies.
        const Qt::DropActions actions = Qt::CopyAction | Qt::LinkAction;
        if (dragCarrier() && dragCarrier()(*this, data, preview, hotSpot, actions))
            return;
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        if (!preview.isNull()) {
            drag->setPixmap(QPixmap::fromImage(preview));
            drag->setHotSpot(hotSpot);
        }
        drag->exec(actions, Qt::CopyAction);
    };
}

Host::~Host() {
    if (watchingWindow && windowHandle())
        windowHandle()->removeEventFilter(this);
    // Screen readers may still ask the widget's interface while Qt takes it down: they find no scene.
    accessible.reset();
}

AccessibleScene& Host::accessibility() {
    if (!accessible)
        accessible = std::make_unique<AccessibleScene>(*this);
    return *accessible;
}

void Host::focusField(const std::string& key) {
    if (const auto editor = editors.find(key); editor != editors.end())
        editor->second->setFocus(Qt::OtherFocusReason);
}

void Host::setFramesFollowMainQueue(bool follow) { framesFollowQueue = follow; }

void Host::scheduleUpdate() {
    if (resting()) {
        changedWhileHidden = true;
        return;
    }
    if (updateScheduled)
        return;
    updateScheduled = true;
    // Coalesce a burst of changes into one rebuild on the next pass of the loop. Asked from
    // inside a pass of the main queue (the dock following the pointer's move), the rebuild
    // runs later in that same pass, after the work already due: a turn of the loop of its own
    // for every frame cost a sweep along the dock a few per cent.
    if (MainQueue::shared().isMainThread() && MainQueue::shared().isRunningDueTasks()) {
        MainQueue::shared().post([self = QPointer<Host>(this)] {
            if (self)
                self->runScheduledUpdate();
        });
        return;
    }
    QTimer::singleShot(0, this, [this] { runScheduledUpdate(); });
}

void Host::runScheduledUpdate() {
    updateScheduled = false;
    if (resting()) {
        changedWhileHidden = true;
        return;
    }
    // While the frame clock runs, its next tick shows the change: inputs that change
    // more often than the screen refreshes (a pointer followed beside an animation)
    // cost one frame per refresh, not one per change.
    if (frameClockRunning())
        return;
    scene_.update();
    syncEditors();
    if (scene_.isAnimating())
        startFrameClock();
    renderFrame();
}

void Host::prepare() {
    changedWhileHidden = false;
    scene_.update();
    // A window that rests off screen makes its text editors when it shows: each is a
    // Qt widget with its own font and style, close to a megabyte held for nothing.
    editorsWaitForShow = resting();
    if (!editorsWaitForShow)
        syncEditors();
    renderFrame();
    if (resting())
        renderer.release();
}

void Host::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A full-screen launcher's picture is five megabytes, held for nothing until it shows.
    if (restsWhileHidden)
        renderer.release();
}

void Host::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!watchingWindow && isWindow() && windowHandle()) {
        windowHandle()->installEventFilter(this);
        watchingWindow = true;
    }
    if (!changedWhileHidden) {
        if (std::exchange(editorsWaitForShow, false))
            syncEditors();
        return;
    }
    prepare();
    if (scene_.isAnimating())
        startFrameClock();
}

void Host::startFrameClock() {
    if (frameClockRunning())
        return;
    // One tick per refresh of the screen the window is on; nothing ticks while nothing moves.
    const QScreen* shownOn = screen();
    const double rate = shownOn && shownOn->refreshRate() > 1 ? shownOn->refreshRate() : fallbackRefreshRate;
    // What only steps (a spinner alone) is drawn at its steps, not at every refresh.
    frameClockPeriod = scene_.pressedKey().empty() ? scene_.framePeriod() : 0;
    const double period =
        std::max({1.0 / rate, frameClockPeriod, framesPerSecondAtMost > 0 ? 1 / framesPerSecondAtMost : 0.0});
    if (framesFollowQueue) {
        MainQueue& queue = MainQueue::shared();
        lastQueueFrame = queue.now().secondsSince1970;
        queueFrames = queue.scheduleRepeating(period, 0, [this] { tick(); });
        return;
    }
    frameTimer.setInterval(std::max(1, int(std::lround(1000.0 * period))));
    elapsed.restart();
    frameTimer.start();
}

void Host::stopFrameClock() {
    frameTimer.stop();
    queueFrames.invalidate();
}

void Host::tick() {
    if (resting()) {
        // What still moved when the window hid finishes where it stands when it shows.
        stopFrameClock();
        changedWhileHidden = true;
        return;
    }
    double seconds = 0;
    if (queueFrames.isValid()) {
        const double now = MainQueue::shared().now().secondsSince1970;
        seconds = std::max(0.0, now - lastQueueFrame);
        lastQueueFrame = now;
    } else {
        seconds = double(elapsed.restart()) / 1000.0;
    }
    scene_.advance(seconds);
    if (!scene_.isAnimating() && scene_.pressedKey().empty()) {
        stopFrameClock();
    } else if (const double period = scene_.pressedKey().empty() ? scene_.framePeriod() : 0;
               period != frameClockPeriod && !clockRestartPosted) {
        // A motion began beside a spinner, or ended: the clock ticks as often as what is left
        // needs. Restarted after this tick, not inside the clock's own callback.
        clockRestartPosted = true;
        QTimer::singleShot(0, this, [this] {
            clockRestartPosted = false;
            if (!frameClockRunning())
                return;
            stopFrameClock();
            startFrameClock();
        });
    }
    syncEditors();
    // A frame of the clock alone: where the scene holds what it held at the last one, only
    // what follows the clock is looked at again.
    renderFrame(scene_.presentationChanges());
}

void Host::renderFrame(std::uint64_t unchangedSince) {
    if (accessible)
        accessible->sceneChanged();
    if (width() <= 0 || height() <= 0)
        return;
    const double scale = pictureScale();
    PaintState state{scene_.pressedKey(), scene_.time(), true};
    state.shadows = !backdrop_;
    state.focusedKey = scene_.focusRingKey();
    const LayoutNode& shown = scene_.presentation();
    const QRegion changed = renderer.render(shown, {double(width()), double(height())}, scale, state,
                                            unchangedSince == scene_.presentationChanges() ? unchangedSince : 0);
    if (backdrop_ && !changed.isEmpty()) {
        QRegion drawn = drawnPixels.subtracted(changed);
        for (const QRect& pixels : changed)
            drawn += ui::drawnRegion(renderer.image(), pixels, drawnAlphaThreshold);
        if (drawn != drawnPixels) {
            drawnPixels = drawn;
            drawnRegionChanged();
        }
    }
    if (!changed.isEmpty() && frameSink && frameSink(changed))
        return;
    if (!changed.isEmpty() && presentsStraight()) {
        makePresenter();
        if (presenter->present(*windowHandle(), renderer.image(), changed, backdrop_)) {
            presentedSinceExpose = true;
            return;
        }
    }
    // Only the changed pixels go to the window, in its own (point) coordinates.
    for (const QRect& pixels : changed)
        update(QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale)
                   .toAlignedRect());
    // The drag preview is drawn over the kept picture, so its old and new places repaint.
    if (const QRect preview = dragPreviewRect(); preview != lastDragPreview) {
        update(lastDragPreview);
        update(preview);
        lastDragPreview = preview;
    }
}

void Host::makePresenter() {
    if (presenter)
        return;
    presenter = std::make_unique<x11::WindowPresenter>();
    if (backdrop_)
        return; // each frame is laid over the backdrop as it is copied
    // The kept picture moves into memory the X server reads, so that a frame is sent without a copy.
    renderer.setImageMemory(
        {[this](QSize pixels) { return presenter->sharedImage(pixels); }, [this] { presenter->waitUntilRead(); }});
}

void Host::stopPresentingItself() {
    if (!presentsItself())
        return;
    setAttribute(Qt::WA_PaintOnScreen, false);
    // Qt's backing store starts empty: all of it is painted.
    update();
}

bool Host::presentPainted(const QRegion& points) {
    QWindow* window = windowHandle();
    if (!window || !x11::WindowPresenter::available())
        return false;
    const double scale = pictureScale();
    QRegion pixels;
    for (const QRect& area : points)
        pixels +=
            QRectF(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale).toAlignedRect();
    makePresenter();
    if (dragPreviewRect().isNull())
        return presenter->present(*window, renderer.image(), pixels);
    // The drag preview goes over a copy of the picture, as it would over Qt's backing store.
    QImage frame = renderer.image().copy();
    {
        QPainter painter(&frame);
        painter.scale(scale, scale);
        paintDragPreview(painter);
    }
    return presenter->present(*window, frame, pixels);
}

bool Host::presentsStraight() const {
    if (painting || !paintedOnce || !isWindow() || !isVisible() || !lastDragPreview.isNull() ||
        !dragPreviewRect().isNull())
        return false;
    const QWindow* window = windowHandle();
    if (!window || !window->isExposed() || !x11::WindowPresenter::available())
        return false;
    for (const QObject* child : children())
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isVisible())
            return false;
    return true;
}

void Host::setOpaqueBackdrop(std::optional<QColor> backdrop) {
    if (backdrop == backdrop_)
        return;
    if (backdrop)
        stopPresentingItself(); // the backdrop is painted beneath the picture by Qt
    const bool wasOpaque = backdrop_.has_value();
    backdrop_ = backdrop;
    if (wasOpaque != backdrop_.has_value()) {
        // Shadows come or go, and the drawn region is read again from a whole new frame.
        renderer.invalidate();
        drawnPixels = QRegion();
        if (!backdrop_)
            drawnRegionChanged();
    }
    renderFrame();
    update();
}

Host::DragCarrier& Host::dragCarrier() {
    static DragCarrier carrier;
    return carrier;
}

void Host::setDragCarrier(DragCarrier carrier) { dragCarrier() = std::move(carrier); }

void Host::setPictureScale(std::optional<double> scale) {
    if (scale == pictureScale_)
        return;
    pictureScale_ = scale;
    scene_.invalidate();
}

QRegion Host::drawnRegion() const {
    const double scale = pictureScale();
    if (scale == 1)
        return drawnPixels;
    QRegion points;
    for (const QRect& pixels : drawnPixels)
        points += QRectF(pixels.x() / scale, pixels.y() / scale, pixels.width() / scale, pixels.height() / scale)
                      .toAlignedRect();
    return points;
}

QRect Host::dragPreviewRect() const {
    const auto& drag = scene_.activeDrag();
    if (!drag || !drag->preview)
        return {};
    return QRectF(drag->location.x - drag->previewSize.width / 2, drag->location.y - drag->previewSize.height / 2,
                  drag->previewSize.width, drag->previewSize.height)
        .toAlignedRect()
        .adjusted(-1, -1, 1, 1);
}

void Host::sizeToFit() {
    // Lay out once at a generous size to learn what the root chooses.
    scene_.setSize({4096, 4096});
    const Rect frame = scene_.layout().frame;
    resize(int(std::ceil(frame.width())), int(std::ceil(frame.height())));
    scene_.setSize({double(width()), double(height())});
}

QImage Host::grabContents() {
    const double scale = pictureScale();
    QImage image(QSize(int(width() * scale), int(height() * scale)), QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.scale(scale, scale);
    paint(painter, scene_.presentation(), PaintState{scene_.pressedKey(), scene_.time(), true});
    return image;
}

void Host::paintEvent(QPaintEvent* event) {
    // The picture lives in the renderer's image (materials read the pixels beneath them);
    // a paint event copies the asked-for area. A first paint, or one after a resize, renders first.
    const double scale = pictureScale();
    const QSize pixels(int(std::ceil(width() * scale)), int(std::ceil(height() * scale)));
    painting = true;
    if (renderer.image().size() != pixels) {
        scene_.setSize({double(width()), double(height())});
        scene_.update();
        renderFrame();
    }
    painting = false;
    paintedOnce = true;
    // A paint Qt asks for itself, not a grab into a picture of the caller's.
    QPoint offset;
    if (presentsItself() && !redirected(&offset) && !sharedPainter()) {
        if (!presentPainted(event->region()))
            stopPresentingItself();
        return;
    }
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& area : event->region()) {
        const QRectF source(area.x() * scale, area.y() * scale, area.width() * scale, area.height() * scale);
        if (backdrop_) {
            // Nothing beneath shows through: the translucent parts lie over the backdrop.
            painter.fillRect(area, *backdrop_);
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            painter.drawImage(QRectF(area), renderer.image(), source);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            continue;
        }
        if (scale == 1) {
            forEachBand(area, [&](const QRect& band) { painter.drawImage(band.topLeft(), renderer.image(), band); });
            continue;
        }
        painter.drawImage(QRectF(area), renderer.image(), source);
    }
    paintDragPreview(painter);
}

QPaintEngine* Host::paintEngine() const {
    // Painting on screen, the widget has nothing Qt could paint with.
    return presentsItself() ? nullptr : QWidget::paintEngine();
}

void Host::paintDragPreview(QPainter& painter) {
    // A drag inside the window shows its preview under the pointer; outside, the system shows it.
    const auto& drag = scene_.activeDrag();
    if (!drag || !drag->preview)
        return;
    const double scale = pictureScale();
    const QImage preview = renderToImage(View(drag->preview), drag->previewSize, scale);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setOpacity(0.85);
    painter.drawImage(QRectF(drag->location.x - drag->previewSize.width / 2,
                             drag->location.y - drag->previewSize.height / 2, drag->previewSize.width,
                             drag->previewSize.height),
                      preview);
}

void Host::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scene_.setSize({double(width()), double(height())});
    scene_.update();
    syncEditors();
    renderFrame();
}

void Host::mouseMoveEvent(QMouseEvent* event) {
    scene_.setModifiers(modifiersOf(event->modifiers()));
    scene_.pointerMoved(pointOf(event->position()));
    syncCursor();
}

void Host::mousePressEvent(QMouseEvent* event) {
    scene_.setModifiers(modifiersOf(event->modifiers()));
    const Point at = pointOf(event->position());
    if (event->button() == Qt::RightButton) {
        const QPointer<QWidget> field = std::exchange(fieldBeforeContextClick, nullptr);
        scene_.pointerDown(at, PointerButton::secondary);
        if (field && field->isVisible() && focusWidget() == this)
            field->setFocus(Qt::PopupFocusReason);
        return;
    }
    scene_.pointerDown(at);
    // Run the clock while pressed, for long presses.
    startFrameClock();
}

void Host::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    scene_.setModifiers(modifiersOf(event->modifiers()));
    scene_.pointerUp(pointOf(event->position()));
}

void Host::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    scene_.pointerExited();
    syncCursor();
}

void Host::wheelEvent(QWheelEvent* event) {
    // Pixel deltas where the device gives them; otherwise 120 units a notch, 40 points a notch.
    QPointF delta = event->pixelDelta();
    const bool precise = !delta.isNull();
    if (!precise)
        delta = QPointF(event->angleDelta()) / 3.0;
    ScrollPhase phase = ScrollPhase::none;
    switch (event->phase()) {
    case Qt::ScrollBegin: phase = ScrollPhase::began; break;
    case Qt::ScrollUpdate: phase = ScrollPhase::changed; break;
    case Qt::ScrollEnd: phase = ScrollPhase::ended; break;
    case Qt::ScrollMomentum: phase = ScrollPhase::momentum; break;
    case Qt::NoScrollPhase: break;
    }
    scene_.setModifiers(modifiersOf(event->modifiers()));
    scene_.scroll(pointOf(event->position()), ScrollEvent{-delta.x(), -delta.y(), phase, precise});
    runClockWhileMoving();
}

void Host::keyPressEvent(QKeyEvent* event) {
    // Editors pass on the keys they do not use (arrows up and down, escape): the focused field's hooks get them here.
    scene_.setModifiers(modifiersOf(event->modifiers()));
    if (scene_.keyPressed(KeyPress{keyName(event), modifiersOf(event), event->text().toStdString()}))
        return;
    QWidget::keyPressEvent(event);
}

void Host::dragEnterEvent(QDragEnterEvent* event) {
    handleDragMove(event);
    // Accept the enter in any case so that moves keep arriving: the target may be elsewhere in the window.
    event->accept();
}

void Host::dragMoveEvent(QDragMoveEvent* event) { handleDragMove(event); }

void Host::handleDragMove(QDragMoveEvent* event) {
    scene_.setModifiers(modifiersOf(event->modifiers()));
    const auto payload = payloadOf(event->mimeData());
    const bool targeted = payload && scene_.dragMoved(pointOf(event->position()), *payload);
    const auto operation = scene_.dropOperation();
    if (!targeted || !operation || *operation == DropOperation::forbidden) {
        event->ignore(); // the forbidden cursor
        return;
    }
    event->setDropAction(*operation == DropOperation::move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void Host::dragLeaveEvent(QDragLeaveEvent*) { scene_.dragExited(); }

void Host::dropEvent(QDropEvent* event) {
    scene_.setModifiers(modifiersOf(event->modifiers()));
    const auto payload = payloadOf(event->mimeData());
    if (!payload) {
        event->ignore();
        return;
    }
    const bool taken = scene_.drop(pointOf(event->position()), *payload);
    const auto operation = scene_.dropOperation();
    if (!taken || !operation) {
        event->ignore();
        return;
    }
    event->setDropAction(*operation == DropOperation::move ? Qt::MoveAction : Qt::CopyAction);
    event->accept();
}

void Host::runClockWhileMoving() {
    if (scene_.isAnimating())
        startFrameClock();
}

bool Host::event(QEvent* event) {
    // A child widget paints through Qt's backing store, and so does a window within another.
    if ((event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child()->isWidgetType()) ||
        (event->type() == QEvent::ParentChange && parentWidget()))
        stopPresentingItself();
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        scene_.pointerMoved(pointOf(help->pos()));
        if (scene_.tooltip().empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(scene_.tooltip()), this);
        return true;
    }
    // Tab moves through the scene's controls, not only through Qt's editors,
    // which QWidget would otherwise hand it to before any key handler.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            scene_.keyPressed(KeyPress{"tab", modifiersOf(key), {}})) {
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void Host::syncCursor() {
    // Asked at every pointer move: setting the cursor the widget has already costs an
    // allocation and an event sent through the application's filters, for nothing.
    const Qt::CursorShape shape = qtCursor(scene_.cursor());
    if (testAttribute(Qt::WA_SetCursor) && cursor().shape() == shape)
        return;
    setCursor(shape);
}

namespace {

// A text field or editor of the scene, with the keys of the nodes that hold it.
struct FoundField {
    std::string key;
    Point centre;
    std::vector<std::string> ancestors; // root first
};

std::vector<FoundField> textFieldsWithAncestors(const LayoutNode& root) {
    std::vector<FoundField> found;
    // Runs on every update of every window: the trail holds the nodes, and their
    // keys are copied only for the fields found.
    std::vector<const LayoutNode*> trail;
    std::function<void(const LayoutNode&)> walk = [&](const LayoutNode& node) {
        if (!mayHold(node, Kind::textField) && !mayHold(node, Kind::textEditor))
            return;
        if (node.node->kind == Kind::textField || node.node->kind == Kind::textEditor) {
            FoundField field{node.key, {node.frame.midX(), node.frame.midY()}, {}};
            field.ancestors.reserve(trail.size());
            for (const LayoutNode* ancestor : trail)
                field.ancestors.push_back(ancestor->key);
            found.push_back(std::move(field));
        }
        trail.push_back(&node);
        for (const LayoutNode& child : node.children)
            walk(child);
        trail.pop_back();
    };
    walk(root);
    return found;
}

// The fields a later layer of a stack lies over.
std::set<std::string> coveredFields(Scene& scene, const std::vector<FoundField>& found) {
    std::set<std::string> covered;
    for (const FoundField& field : found) {
        const auto path = scene.hitPath(field.centre);
        if (std::any_of(path.begin(), path.end(), [&](const LayoutNode* on) { return on->key == field.key; }))
            continue;
        // The deepest node the hit and the field share: a stack of layers
        // means something lies over the field.
        const LayoutNode* shared = nullptr;
        for (std::size_t i = 0; i < path.size() && i < field.ancestors.size() && path[i]->key == field.ancestors[i];
             ++i)
            shared = path[i];
        if (shared && shared->node->kind == Kind::zstack)
            covered.insert(field.key);
    }
    return covered;
}

struct EditableFields {
    std::map<std::string, const LayoutNode*> nodes;
    // The part of each field its scroll views and clipping frames let show: a
    // real editor is a child window that nothing of the scene clips, and a
    // field scrolled out of its form would paint over the window's header.
    std::map<std::string, Rect> shownParts;
};

EditableFields editableFields(const LayoutNode& root) {
    EditableFields fields;
    std::function<void(const LayoutNode&, std::optional<Rect>)> walk = [&](const LayoutNode& node,
                                                                           std::optional<Rect> clip) {
        if (!mayHold(node, Kind::textField) && !mayHold(node, Kind::textEditor))
            return;
        if (node.node->kind == Kind::scroll || node.node->decoration.clips)
            clip = clip ? clip->intersection(node.frame) : node.frame;
        if (node.node->kind == Kind::textField || node.node->kind == Kind::textEditor) {
            fields.nodes[node.key] = &node;
            fields.shownParts[node.key] = clip ? clip->intersection(node.frame) : node.frame;
        }
        for (const LayoutNode& child : node.children)
            walk(child, clip);
    };
    walk(root, std::nullopt);
    return fields;
}

// The editor draws its own text: follow the view's scheme, or dark text lands on a dark field.
void paintEditor(QWidget* editor, const Environment& env) {
    const Color ink = env.foreground.resolved(env.scheme);
    QPalette palette = editor->palette();
    palette.setColor(QPalette::Text, qtColor(ink));
    palette.setColor(QPalette::PlaceholderText, qtColor(Paint(Style::tertiary).resolved(env.scheme)));
    palette.setColor(QPalette::Highlight, qtColor(Paint(Style::accent).resolved(env.scheme)));
    palette.setColor(QPalette::HighlightedText, QColor(Qt::white));
    // The field's own look is the view's: the editor fills nothing behind its text.
    palette.setColor(QPalette::Base, QColor(Qt::transparent));
    if (palette != editor->palette())
        editor->setPalette(palette);
}

void fitLineEdit(QLineEdit* line, const LayoutNode& node, const ControlProps& c, const QString& text) {
    line->setEchoMode(c.secure ? QLineEdit::Password : QLineEdit::Normal);
    line->setPlaceholderText(QString::fromStdString(c.placeholder));
    // A screen reader that lands in the editor reads what the field is for.
    if (line->accessibleName() != line->placeholderText())
        line->setAccessibleName(line->placeholderText());
    const TextAlignment alignment = node.node->text.alignment;
    const Qt::Alignment horizontal = alignment == TextAlignment::center     ? Qt::AlignHCenter
                                     : alignment == TextAlignment::trailing ? Qt::AlignRight
                                                                            : Qt::AlignLeft;
    if (line->alignment() != (horizontal | Qt::AlignVCenter))
        line->setAlignment(horizontal | Qt::AlignVCenter);
    if (line->text() != text)
        line->setText(text);
    // A bordered field keeps its text clear of the box it draws; a borderless one
    // sits in the view's own backing, whose padding already makes that room.
    const double inset = c.bordered ? TextFieldGeometry::nativeFieldInsetX : 0;
    const double insetY = TextFieldGeometry::nativeFieldInsetY;
    line->setGeometry(QRectF(node.frame.minX() + inset, node.frame.minY() + insetY, node.frame.width() - 2 * inset,
                             node.frame.height() - 2 * insetY)
                          .toRect());
}

void fitTextArea(QPlainTextEdit* area, const LayoutNode& node, const QString& text) {
    if (area->toPlainText() != text) {
        const QSignalBlocker blocker(area);
        area->setPlainText(text);
    }
    const double inset = TextFieldGeometry::nativeEditorInset;
    area->setGeometry(QRectF(node.frame.minX() + inset, node.frame.minY() + inset, node.frame.width() - 2 * inset,
                             node.frame.height() - 2 * inset)
                          .toRect());
}

// Masks the editor to the part of its field that shows; false when none of it does.
bool maskToShownPart(QWidget* editor, const Rect& shown) {
    const bool clippedAway = shown.width() < 1 || shown.height() < 1;
    if (!clippedAway) {
        const QRect whole = editor->geometry();
        const QRect part = QRectF(shown.minX(), shown.minY(), shown.width(), shown.height()).toAlignedRect();
        if (part.contains(whole)) {
            if (!editor->mask().isEmpty())
                editor->clearMask();
        } else {
            const QRegion mask(part.intersected(whole).translated(-whole.topLeft()));
            if (editor->mask() != mask)
                editor->setMask(mask);
        }
    }
    return !clippedAway;
}

} // namespace

QWidget* Host::makeEditor(const std::string& key, Kind kind) {
    QWidget* editor = nullptr;
    if (kind == Kind::textField) {
        auto* line = new QLineEdit(this);
        line->setFrame(false);
        connect(line, &QLineEdit::textEdited, this,
                [this, key = key](const QString& t) { scene_.textChanged(key, t.toStdString()); });
        connect(line, &QLineEdit::returnPressed, this, [this, key = key] { scene_.textSubmitted(key); });
        editor = line;
    } else {
        auto* area = new QPlainTextEdit(this);
        area->setFrameShape(QFrame::NoFrame);
        connect(area, &QPlainTextEdit::textChanged, this,
                [this, key = key, area] { scene_.textChanged(key, area->toPlainText().toStdString()); });
        editor = area;
    }
    return editor;
}

void Host::syncEditors() {
    // A real editor paints above everything the scene draws: where a sheet or
    // an alert of the scene lies over its field, the editor must not show
    // through. (Asked first: a hit test may lay the scene out again.)
    // Only a later layer of a stack covers a field; what the field itself
    // carries on top (a placeholder, a clear button) does not.
    std::set<std::string> covered;
    {
        const std::vector<FoundField> found = textFieldsWithAncestors(scene_.presentation());
        if (found.empty() && editors.empty()) {
            takeFocusRequest();
            return;
        }
        covered = coveredFields(scene_, found);
    }
    // Text entry uses real Qt editors at the fields' frames, kept by identity so
    // that focus and selection survive rebuilds.
    EditableFields fields = editableFields(scene_.presentation());
    for (auto it = editors.begin(); it != editors.end();) {
        if (fields.nodes.count(it->first)) {
            ++it;
            continue;
        }
        editorKeys.erase(it->second);
        it->second->deleteLater();
        it = editors.erase(it);
    }
    for (const auto& [key, node] : fields.nodes) {
        const ControlProps& c = *node->node->control;
        QWidget*& editor = editors[key];
        const QString text = QString::fromStdString(c.text);
        if (!editor) {
            editor = makeEditor(key, node->node->kind);
            watchFocus(editor, key);
            editor->show();
        }
        editor->setFont(qtFont(node->environment.font));
        paintEditor(editor, node->environment);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            fitLineEdit(line, *node, c, text);
        else if (auto* area = qobject_cast<QPlainTextEdit*>(editor))
            fitTextArea(area, *node, text);
        editor->setEnabled(!node->environment.disabled);
        const bool clippedAway = !maskToShownPart(editor, fields.shownParts[key]);
        const bool hidden = covered.count(key) != 0 || clippedAway;
        if (editor->isHidden() != hidden)
            editor->setVisible(!hidden);
    }
    takeFocusRequest();
}

void Host::takeFocusRequest() {
    // A view's focus binding turned: focus the field (selecting its text when asked), or let it go.
    if (const auto request = scene_.takeFocusRequest()) {
        const auto editor = editors.find(request->first);
        if (editor == editors.end()) {
            if (QWidget* focused = focusWidget(); focused && editorKeys.count(focused))
                setFocus(Qt::OtherFocusReason);
        } else {
            editor->second->setFocus(Qt::OtherFocusReason);
            if (auto* line = qobject_cast<QLineEdit*>(editor->second); line && request->second)
                line->selectAll();
        }
    }
}

void Host::watchFocus(QWidget* editor, const std::string& key) {
    editorKeys[editor] = key;
    editor->installEventFilter(this);
}

bool Host::eventFilter(QObject* watched, QEvent* event) {
    // Qt shows an exposed window from its backing store, which frames sent straight to
    // the window passed by: all of it is painted again first, from the kept picture.
    if (event->type() == QEvent::Expose && watched == windowHandle()) {
        if (presentedSinceExpose && isVisible())
            update();
        presentedSinceExpose = false;
        return false;
    }
    // Tab in a one-line field goes on to the next control of the scene, not
    // only to the next field.
    if (event->type() == QEvent::KeyPress && qobject_cast<QLineEdit*>(watched) && editorKeys.count(watched)) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            scene_.keyPressed(KeyPress{"tab", modifiersOf(key), {}}))
            return true;
    }
    if ((event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        if (const auto found = editorKeys.find(watched); found != editorKeys.end()) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // A menu of ours takes the keys only while it is open: the field
            // keeps its focus and has the keys again when the menu closes.
            if (reason == Qt::PopupFocusReason)
                return QWidget::eventFilter(watched, event);
            // A right click on the scene asks for a context menu, not for the
            // keyboard: the field keeps it (the press gives it back).
            if (event->type() == QEvent::FocusOut && reason == Qt::MouseFocusReason &&
                QGuiApplication::mouseButtons() == Qt::RightButton && focusWidget() == this) {
                fieldBeforeContextClick = static_cast<QWidget*>(watched);
                return QWidget::eventFilter(watched, event);
            }
            scene_.fieldFocusChanged(found->second, event->type() == QEvent::FocusIn);
        }
    return QWidget::eventFilter(watched, event);
}

} // namespace harbex::ui
