#pragma once

// A window's picture put straight into its X window through memory shared with
// the X server (MIT-SHM, with the segment passed as a file descriptor). Qt's own
// path for a translucent window waits for the server to have read the last frame,
// clears the region to transparent and copies the picture in before it sends it;
// here each frame copies only the changed pixels into the shared memory and asks
// the server to draw them, and waits only when no event from the server since has said
// that it read the frame before. Off X11, or where the server cannot share memory with us
// (a display on another machine), nothing is sent and the caller paints as before.

#include <QColor>
#include <QImage>
#include <QRegion>

#include <memory>
#include <optional>

class QWindow;

namespace harbex::ui::x11 {

class WindowPresenter {
public:
    WindowPresenter();
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Whether pictures can go to windows this way at all (the xcb platform with
    // MIT-SHM 1.2 or later). Main thread only.
    static bool available();
    // Puts the `pixels` (device pixels, where `image` has them) of `image`, a 32-bit
    // picture of the whole window, into `window` at the same places. False, with
    // nothing sent, where that cannot be done: the caller shows them otherwise.
    // A picture made by `sharedImage` is sent as it is; any other is copied first. Over a
    // `backdrop` (a translucent window where nothing composites) it is copied laid over it.
    bool present(QWindow& window, const QImage& image, const QRegion& pixels,
                 std::optional<QColor> backdrop = std::nullopt);
    // A picture of `pixels` whose memory the X server reads; null where none can be made.
    QImage sharedImage(QSize pixels);
    // Returns once the server has read what was sent: what paints into a shared picture
    // waits for it first.
    void waitUntilRead();
    // Frames put into windows this way, by any presenter.
    static int framesPresented();
    // Times painting into a shared picture waited for the server to say it had read the
    // frame before, by any presenter.
    static int roundTrips();

    struct State;

private:
    std::unique_ptr<State> state;
};

} // namespace harbex::ui::x11
