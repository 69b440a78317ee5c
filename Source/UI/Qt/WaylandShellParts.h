#pragma once

// The parts of our connection to a Wayland compositor (UI/Qt/WaylandShell.h), shared by
// the files that hold them: the registry, the outputs and the connection's life
// (WaylandShell.cpp), the layer surfaces of our windows and their buffers
// (WaylandShellSurface.cpp), which windows show as surfaces, in which layer, and the
// catcher beneath menus (WaylandShellWindows.cpp), the pointer and the keyboard
// (WaylandShellInput.cpp), and drag and drop (WaylandShellDrag.cpp). Internal to them.

#ifdef HARBEX_HAVE_WAYLAND
#include "UI/Qt/Host.h"
#include "UI/Qt/SharedMemory.h"
#include "UI/Qt/WaylandKeys.h"
#include "UI/Qt/WaylandShell.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"
#include "UI/Services.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QEnterEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/input-event-codes.h>
#include <map>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#ifdef HARBEX_HAVE_XKBCOMMON
#include <xkbcommon/xkbcommon.h>
#endif

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <wayland-client.h>
#ifdef HARBEX_HAVE_WAYLAND_CURSOR
#include <wayland-cursor.h>
#endif

namespace harbex::ui::wayland {

// ---- Outputs -------------------------------------------------------------------------

struct Output {
    std::uint32_t name = 0; // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdg = nullptr;
    QRect logical; // the compositor's layout, in points (the desktop's coordinates at scale 1)
    int scale = 1; // pixels a point
};

// ---- Buffers -------------------------------------------------------------------------

// One picture of a surface in memory the compositor reads; busy from the commit
// that shows it until the compositor releases it.
struct Buffer {
    wl_buffer* buffer = nullptr;
    std::uint8_t* data = nullptr;
    std::size_t bytes = 0;
    QSize size;
    bool busy = false;
    QRegion stale; // surface pixels that changed since this buffer was last drawn

    ~Buffer() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data)
            munmap(data, bytes);
    }
};

// A buffer of `size` pixels in new shared memory, all transparent; none where the memory is not to be had.
std::unique_ptr<Buffer> makeBuffer(wl_shm* shm, QSize size);

// What a window's surface asked of the compositor.
struct SurfaceState {
    bool configured = false; // the compositor answered with its size
    Layer layer = Layer::top;
    unsigned anchor = 0; // the protocol's anchor bits
    int exclusiveZone = 0;
    QRect margins; // left, top as x, y
    QSize size;    // as configured by the compositor
    unsigned keyboard = 0;
    std::optional<QRegion> input; // surface coordinates; none: not set yet
};

class Shell;

// ---- The catcher beneath menus -------------------------------------------------------

// A menu closes at a press anywhere outside it; the compositor tells us of presses only
// over our own surfaces. While a menu is open a clear surface covers the output beneath
// it: a press there is a press outside every window of ours (and goes no further, as a
// press that closes a menu does).
class Catcher {
public:
    Catcher(Shell& shell, wl_output* output, Layer in);
    ~Catcher();
    Catcher(const Catcher&) = delete;
    Catcher& operator=(const Catcher&) = delete;

    wl_surface* surface = nullptr;
    const Layer in;

private:
    static void configured(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                           std::uint32_t height);
    static void closed(void*, zwlr_layer_surface_v1*) {}

    Shell& shell;
    zwlr_layer_surface_v1* layer = nullptr;
    std::unique_ptr<Buffer> buffer;
};

// ---- A window's surface ----------------------------------------------------------------

constexpr unsigned anchorTop = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP;
constexpr unsigned anchorBottom = ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM;
constexpr unsigned anchorLeft = ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
constexpr unsigned anchorRight = ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;

struct DockRole {
    Edge edge = Edge::bottom;
    int exclusiveZone = 0;
};

class Surface {
public:
    Surface(Shell& shell, LeveledWindow& window);
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Asks the compositor for the place, size, layer and keyboard the window wants now.
    void place();
    // The layer the window's surface belongs in now.
    Layer wantedLayer() const;
    // Sends the pixels of the window's picture that changed (window pixels).
    bool present(const QRegion& changed);
    void redrawAll();

    LeveledWindow& window;
    bool windowGone = false; // deleted while shown: nothing of it may be touched
    wl_surface* surface = nullptr;
    SurfaceState state;
    QPoint offset;                // the window's picture in the surface
    bool remaking = false;        // a surface on another output is on its way
    int scale = 1;                // pixels a point in its buffers: its output's
    std::uint32_t outputName = 0; // the output it was made on (the registry's name), 0: the compositor's choice
    QSize pixelSize() const { return state.size * scale; }

private:
    static void configured(void* data, zwlr_layer_surface_v1*, std::uint32_t serial, std::uint32_t width,
                           std::uint32_t height);
    static void closed(void* data, zwlr_layer_surface_v1*);
    void draw(const QRegion& changedSurfacePixels);

public:
    // Gives the compositor the part of the surface that takes the pointer, when it
    // changed; whether it did (a commit applies it).
    bool updateInput();

private:
    bool needsRemaking(const Output* output) const;
    unsigned keyboardWanted() const;
    void askCompositor(const SurfaceState& wanted, QSize asked, bool first, bool moved);
    Buffer* freeBuffer();

    Shell& shell;
    zwlr_layer_surface_v1* layer = nullptr;
    std::vector<std::unique_ptr<Buffer>> buffers;
    bool waiting = false; // a frame is due once a buffer is released
    QRegion pending;      // what that frame must draw
    std::optional<QRegion> lastInput;
    bool lastIgnores = false;
    QSize askedSize; // of the compositor, last
    QSize lastInputSize;
    QPoint lastInputOffset;
    int lastInputZone = 0;
    bool inputSet = false;
};

// ---- The pointer ---------------------------------------------------------------------

struct PointerState {
    QPointF global{-100000, -100000};
    unsigned buttons = noButton;
};
extern PointerState pointerState;

class Pointer final : public PointerSource {
public:
    Point location() const override { return {pointerState.global.x(), pointerState.global.y()}; }
    unsigned pressedButtons() const override { return pointerState.buttons; }
};

// ---- The connection ------------------------------------------------------------------

class Shell : public QObject {
public:
    explicit Shell(wl_display* display) : display(display) {}
    ~Shell() override;

    bool connect();
    void flush() { wl_display_flush(display); }

    wl_display* display;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    std::uint32_t layerShellVersion = 0;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    std::vector<std::unique_ptr<Output>> outputs;

    std::map<const QWidget*, std::unique_ptr<Surface>> surfaces;
    std::map<const QWidget*, Layer> layers;
    std::map<const QWidget*, DockRole> docks;

    std::set<const QWidget*> watchedWindows;
    void windowDestroyed(const QWidget* window) {
        watchedWindows.erase(window);
        layers.erase(window);
        docks.erase(window);
        const auto found = surfaces.find(window);
        if (found == surfaces.end())
            return;
        found->second->windowGone = true;
        forget(found->second.get());
        surfaces.erase(found);
        updateCatcher(false);
        flush();
    }
    std::unique_ptr<Catcher> catcher;
    // Surfaces whose editors painted since their last frame, and whether we draw them now.
    std::set<Surface*> editorsPainted;
    bool drawingEditors = false;
    // Where a press outside every window of ours goes: Qt's event filters see it there.
    std::unique_ptr<QWidget> outside;
    void pressedOutside();
    void updateCatcher(bool menuShowing);
    // The lowest level among our windows stacked above the window manager's (in the
    // overlay layer): whatever shows above it goes there too. None: no such window.
    std::optional<WindowLevel> overlayFrom() const;
    // Every surface and the catcher in the layer it belongs in now.
    void relayer();

    // Input.
    Surface* pointerOver = nullptr;
    QPointer<QWidget> pressedIn; // where the held buttons went down
    QElapsedTimer clickClock;
    qint64 lastPressTime = -1000000;
    QPoint lastPress;
    Qt::MouseButton lastPressButton = Qt::NoButton;
    QPointer<QWidget> lastPressTarget;
    bool overCatcher = false;
    QPointF pointerAt; // window points
    Surface* keysTo = nullptr;
    Qt::KeyboardModifiers modifiers;
    std::set<std::uint32_t> swallowed; // hot keys held down: their release goes nowhere either
#ifdef HARBEX_HAVE_XKBCOMMON
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;
#endif

    const Output* outputFor(const QRect& frame) const;
    Surface* surfaceOf(wl_surface* s) const {
        for (const auto& [widget, surface] : surfaces)
            if (surface->surface == s)
                return surface.get();
        return nullptr;
    }
    void forget(Surface* surface) {
        if (pointerOver == surface)
            pointerOver = nullptr;
        if (keysTo == surface) {
            keysTo = nullptr;
            repeat.stop();
        }
        editorsPainted.erase(surface);
        if (dragOver == surface)
            dragOver = nullptr;
    }

    // The pointer's shape over our surfaces, from the cursor theme: the one Qt would
    // show there (an override cursor, else the widget's under the pointer).
    std::uint32_t pointerSerial = 0; // of the last enter, which setting a shape names
    std::optional<Qt::CursorShape> shownShape;
    int shownScale = 1;
    wl_surface* cursorSurface = nullptr;
#ifdef HARBEX_HAVE_WAYLAND_CURSOR
    wl_cursor_theme* cursorTheme = nullptr;
    int cursorThemeScale = 0;
#endif
    Qt::CursorShape wantedShape() const;
    void updateCursor();

    // Takes a window's surface down and makes it again (on the output it lies on now),
    // on a later turn.
    void remakeLater(LeveledWindow& window);
    // The outputs changed (a scale, a place): every surface goes where it belongs.
    void outputsChanged();

    // Drag and drop through the compositor's data device: what other programs drag over
    // our surfaces reaches the window as Qt's drag events, and our drags out go to them.
    wl_data_device_manager* dataDevices = nullptr;
    std::uint32_t dataDevicesVersion = 0;
    wl_data_device* dataDevice = nullptr;
    std::uint32_t lastPressSerial = 0; // a drag starts from the press that began it
    struct Offer {
        std::vector<std::string> types;
        std::uint32_t sourceActions = 0;
        std::uint32_t action = 0; // the compositor's choice
    };
    std::map<wl_data_offer*, Offer> offers;
    wl_data_offer* dragOffer = nullptr;
    std::uint32_t dragSerial = 0;
    Surface* dragOver = nullptr;
    QPointF dragAt; // window points
    std::unique_ptr<QMimeData> dragData;
    // Ours, going out.
    wl_data_source* outSource = nullptr;
    std::unique_ptr<QMimeData> outData;
    wl_surface* outIcon = nullptr;
    std::unique_ptr<Buffer> outIconBuffer;

    void dragEntered(std::uint32_t serial, wl_surface* surface, QPointF at, wl_data_offer* offer);
    void followDrag();
    void dragMoved(QPointF at);
    void dragLeft();
    void dragDropped();
    // Sends a move over the window and tells the compositor whether it takes the drop.
    void answerDrag();
    std::unique_ptr<QMimeData> readOffer(wl_data_offer* offer);
    bool startDrag(Host& from, QMimeData* data, const QImage& preview, QPoint hotSpot, Qt::DropActions actions);
    void endOwnDrag();

    void readEvents();
    void bindOutput(std::uint32_t name, std::uint32_t version);
    void watchOutput(Output& output);
    void seatCapabilities(std::uint32_t capabilities);

    // Qt's events for the window under the pointer.
    void sendMouse(QEvent::Type type, Qt::MouseButton button);
    void sendKey(std::uint32_t key, bool pressed, bool autoRepeat = false);
    // A key the compositor says went down or up: sent, and repeated while held.
    void keyChanged(std::uint32_t key, bool pressed);
    KeyRepeat repeat{[this](std::uint32_t key) { sendKey(key, true, true); }};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSocketNotifier* notifier = nullptr;
    QMetaObject::Connection aboutToBlock;
};

extern Shell* shell;

// The buttons held over our surfaces, as Qt names them.
Qt::MouseButtons heldButtons();

// What the seat (UI/Qt/WaylandShellInput.cpp) and the data device
// (UI/Qt/WaylandShellDrag.cpp) hear, for the connection to listen with.
extern const wl_seat_listener seatListener;
extern const wl_data_device_listener dataDeviceListener;

} // namespace harbex::ui::wayland

#endif
