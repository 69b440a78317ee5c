#pragma once

// A widget that shows a Scene: it paints the presentation, feeds Qt's pointer,
// wheel, key and drag events to the scene, runs the frame clock while anything
// animates, and places native editors over text fields.

#include "Foundation/MainQueue.h"
#include "UI/Qt/Render.h"
#include "UI/Qt/Scene.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMimeData;

namespace harbex::ui {

class AccessibleScene;
namespace x11 {
class WindowPresenter;
}

class Host : public QWidget {
public:
    explicit Host(Scene::Body body, QWidget* parent = nullptr);
    ~Host() override;

    Scene& scene() { return scene_; }
    // Resizes the widget to the content's ideal size.
    void sizeToFit();
    // The window's contents as an image at the screen's scale (the sample's screenshot).
    QImage grabContents();

    // The frame clock runs only while something moves (or a press waits for a long press).
    bool frameClockRunning() const { return frameTimer.isActive() || queueFrames.isValid(); }
    // Where every window's frame clock takes its ticks and its time: by default the
    // screen's refresh, timed by a real timer. A program whose main queue runs on
    // virtual time (a ManualClock) has the clocks tick on that queue instead, so that
    // what animates moves exactly as far as that time does.
    static void setFramesFollowMainQueue(bool follow);
    // The most frames a second the window's clock ticks while something moves (0: one every
    // refresh of the screen). A popup's springs and glides move smoothly at far fewer than a
    // fast screen's refreshes, each of which repaints what moved.
    void setFramesPerSecondAtMost(double frames) { framesPerSecondAtMost = frames; }
    double framesPerSecondLimit() const { return framesPerSecondAtMost; }
    // Frames that repainted anything: a still window adds none.
    int framesPainted() const { return renderer.framesPainted(); }
    // The kept picture paint events copy from (none while a window that rests is hidden).
    const QImage& keptPicture() const { return renderer.image(); }

    // A window that cannot be blended with what lies beneath it (no compositing
    // manager) draws over a plain `backdrop` and without shadows, and keeps the
    // part it draws (`drawnRegion`, window points) so that it can be cut to it.
    // None: drawn as it is, translucent where the views are.
    void setOpaqueBackdrop(std::optional<QColor> backdrop);
    const std::optional<QColor>& opaqueBackdrop() const { return backdrop_; }
    QRegion drawnRegion() const;
    // What screen readers see of the scene (made when first asked for).
    AccessibleScene& accessibility();
    // Gives the native editor of the text field with `key` keyboard focus.
    void focusField(const std::string& key);
    // A window that rests while hidden builds and draws nothing until it shows again:
    // its scene keeps the change and catches up before the first paint. Without it a
    // closed popup would follow its clock and its stores unseen. It keeps no picture
    // while hidden either: the first frame after it shows is drawn whole.
    void setRestsWhileHidden(bool rests) { restsWhileHidden = rests; }
    // Builds and draws the scene now, hidden or not (content made ready before it shows:
    // the pictures and text it draws are at hand for its first frame). A window that
    // rests while hidden makes its text editors only when it shows.
    void prepare();
    // Where frames go instead of Qt's window (a compositor's surface of our own):
    // `present` is given the pixels of keptPicture() that changed and says whether
    // it took them. None gives the frames back to the window.
    void setFrameSink(std::function<bool(const QRegion& pixels)> present) { frameSink = std::move(present); }
    // Where drags that leave a window go instead of Qt's own (a compositor's data device
    // of ours): handed the data, the preview (at the picture's scale) with the point of it
    // under the pointer, and the actions allowed; whether it took the drag (and the data
    // with it). None, or false: Qt carries the drag.
    using DragCarrier = std::function<bool(Host& from, QMimeData* data, const QImage& preview, QPoint hotSpot,
                                           Qt::DropActions actions)>;
    static void setDragCarrier(DragCarrier carrier);
    // Pixels a point of the kept picture: the screen's (Qt's) unless a frame sink's
    // output asks for another; none gives it back to the screen.
    void setPictureScale(std::optional<double> scale);
    double pictureScale() const { return pictureScale_ ? *pictureScale_ : devicePixelRatioF(); }

protected:
    // The drawn region changed (only while drawing over a backdrop).
    virtual void drawnRegionChanged() {}
    void paintEvent(QPaintEvent* event) override;
    QPaintEngine* paintEngine() const override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool resting() const { return restsWhileHidden && !isVisible(); }
    // Drag and drop, scrolling and keys.
    void handleDragMove(QDragMoveEvent* event);
    void paintDragPreview(QPainter& painter);
    QRect dragPreviewRect() const; // in points; empty without a preview
    QRect lastDragPreview;
    void runClockWhileMoving();
    void watchFocus(QWidget* editor, const std::string& key);
    bool eventFilter(QObject* watched, QEvent* event) override;
    std::map<QObject*, std::string> editorKeys;
    // The field a right click on the scene took the focus from: it has it
    // back once the click (and the context menu it opened) is over.
    QPointer<QWidget> fieldBeforeContextClick;

    void scheduleUpdate();
    void runScheduledUpdate();
    void tick();
    void startFrameClock();
    void stopFrameClock();
    // `unchangedSince`: the scene's count of changes, for a frame of the frame clock (`Renderer::render`).
    void renderFrame(std::uint64_t unchangedSince = 0);
    // Whether a frame's changed pixels can go straight to the X window, past Qt's
    // backing store: a window of its own, shown, with nothing Qt paints in it (no
    // editor, no drag preview), after Qt's first paint of it. Over a backdrop the
    // pixels go laid over it, as Qt's paint would lay them.
    bool presentsStraight() const;
    // Whether the window sends even Qt's paints (its first, its exposes) to the X server
    // itself, so that Qt keeps no window-sized backing store beside the kept picture: a
    // window of its own on a server that shares memory, until Qt must paint in it (an
    // editor or other child widget, a parent, a backdrop), and from then on never again.
    bool presentsItself() const { return testAttribute(Qt::WA_PaintOnScreen); }
    void stopPresentingItself();
    bool presentPainted(const QRegion& points);
    void makePresenter();
    void syncEditors();
    QWidget* makeEditor(const std::string& key, Kind kind);
    void takeFocusRequest();
    void syncCursor();

    Scene scene_;
    Renderer renderer; // the kept backing store: paint events copy from it
    QTimer frameTimer;
    QElapsedTimer elapsed;
    Timer queueFrames;           // the frame clock while it follows the main queue
    double lastQueueFrame = 0;   // the queue's time at the last tick, in seconds
    double frameClockPeriod = 0; // what the scene asked for when the clock started (0: every refresh)
    double framesPerSecondAtMost = 0;
    bool clockRestartPosted = false;
    bool updateScheduled = false;
    bool restsWhileHidden = false;
    bool changedWhileHidden = false;
    bool editorsWaitForShow = false; // prepared off screen: the editors are made when it shows
    std::map<std::string, QWidget*> editors;
    std::optional<QColor> backdrop_;
    QRegion drawnPixels;
    std::unique_ptr<AccessibleScene> accessible;
    std::unique_ptr<x11::WindowPresenter> presenter; // made for the first frame sent straight
    bool painting = false;                           // inside a paint event
    bool paintedOnce = false;                        // Qt has painted the window
    // Frames went straight to the window since the window was last exposed: the
    // backing store Qt shows an exposed window from is behind them.
    bool presentedSinceExpose = false;
    bool watchingWindow = false; // its expose events
    std::function<bool(const QRegion&)> frameSink;
    std::optional<double> pictureScale_;
    static DragCarrier& dragCarrier();
};

} // namespace harbex::ui
