#include "UI/Qt/WaylandShell.h"

#include "UI/Services.h"

#ifdef HARBEX_HAVE_WAYLAND
#include "UI/Qt/Host.h"
#include "UI/Qt/SharedMemory.h"
#include "UI/Qt/WaylandKeys.h"
#include "UI/Qt/Windows.h"
#include "UI/Qt/X11Desktop.h"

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
#endif

namespace harbex::ui::wayland {

#ifndef HARBEX_HAVE_WAYLAND

bool built() { return false; }
Compositor probe() { return {}; }
bool start() { return false; }
bool running() { return false; }
void stop() {}
void setLayer(QWidget&, Layer) {}
void stackingChanged(QWidget&) {}
void setDock(QWidget&, Edge, int) {}
std::unique_ptr<PointerSource> makePointer() { return nullptr; }

#else

namespace {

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

const wl_buffer_listener bufferListener = {
    .release = [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; },
};

std::unique_ptr<Buffer> makeBuffer(wl_shm* shm, QSize size) {
    const std::size_t stride = std::size_t(size.width()) * 4;
    const std::size_t bytes = stride * std::size_t(size.height());
    const SharedMemory memory = mapSharedMemory("harbex-surface", bytes);
    if (!memory.data)
        return nullptr;
    const int fd = memory.fd;
    auto buffer = std::make_unique<Buffer>();
    buffer->data = memory.data;
    buffer->bytes = bytes;
    buffer->size = size;
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
    // Qt's premultiplied ARGB32 is, byte for byte on a little-endian machine, the protocol's ARGB8888.
    buffer->buffer =
        wl_shm_pool_create_buffer(pool, 0, size.width(), size.height(), int(stride), WL_SHM_FORMAT_ARGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_buffer_add_listener(buffer->buffer, &bufferListener, buffer.get());
    // A new buffer is all transparent: everything of the picture is still to be drawn.
    buffer->stale = QRegion(QRect(QPoint(0, 0), size));
    return buffer;
}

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
PointerState pointerState;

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

Shell* shell = nullptr;

// ---- Registry ------------------------------------------------------------------------

void registryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                    std::uint32_t version) {
    auto& s = *static_cast<Shell*>(data);
    const std::string_view is = interface;
    if (is == wl_compositor_interface.name)
        s.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, std::min<std::uint32_t>(version, 4)));
    else if (is == wl_shm_interface.name)
        s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == wl_seat_interface.name && !s.seat)
        s.seat = static_cast<wl_seat*>(
            wl_registry_bind(registry, name, &wl_seat_interface, std::min<std::uint32_t>(version, 5)));
    else if (is == zwlr_layer_shell_v1_interface.name) {
        s.layerShellVersion = std::min<std::uint32_t>(version, 4);
        s.layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, s.layerShellVersion));
    } else if (is == zxdg_output_manager_v1_interface.name)
        s.xdgOutputs = static_cast<zxdg_output_manager_v1*>(
            wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, std::min<std::uint32_t>(version, 3)));
    else if (is == wl_output_interface.name)
        s.bindOutput(name, version);
    else if (is == wl_data_device_manager_interface.name) {
        s.dataDevicesVersion = std::min<std::uint32_t>(version, 3);
        s.dataDevices = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, s.dataDevicesVersion));
    }
}

void registryGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto& s = *static_cast<Shell*>(data);
    std::erase_if(s.outputs, [&](const std::unique_ptr<Output>& output) {
        if (output->name != name)
            return false;
        if (output->xdg)
            zxdg_output_v1_destroy(output->xdg);
        wl_output_destroy(output->output);
        return true;
    });
    // The surfaces on it are closed by the compositor and made again where they go next.
}

const wl_registry_listener registryListener = {.global = registryGlobal, .global_remove = registryGlobalRemove};

const wl_output_listener outputListener = {
    .geometry =
        [](void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t) {
            // The logical position, until xdg-output says better.
            auto* o = static_cast<Output*>(data);
            if (!o->xdg)
                o->logical.moveTopLeft({x, y});
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
            auto* o = static_cast<Output*>(data);
            if (!o->xdg && (flags & WL_OUTPUT_MODE_CURRENT))
                o->logical.setSize({width, height});
        },
    .done =
        [](void*, wl_output*) {
            if (shell)
                shell->outputsChanged();
        },
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener xdgOutputListener = {
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            static_cast<Output*>(data)->logical.moveTopLeft({x, y});
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            static_cast<Output*>(data)->logical.setSize({width, height});
        },
    .done =
        [](void*, zxdg_output_v1*) {
            if (shell)
                shell->outputsChanged();
        },
    .name = [](void*, zxdg_output_v1*, const char*) {},
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

void Shell::outputsChanged() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            for (const auto& [widget, surface] : surfaces)
                surface->place();
            flush();
        },
        Qt::QueuedConnection);
}

void Shell::bindOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->name = name;
    output->output = static_cast<wl_output*>(
        wl_registry_bind(registry, name, &wl_output_interface, std::min<std::uint32_t>(version, 4)));
    wl_output_add_listener(output->output, &outputListener, output.get());
    if (xdgOutputs)
        watchOutput(*output);
    outputs.push_back(std::move(output));
}

void Shell::watchOutput(Output& output) {
    if (output.xdg || !xdgOutputs)
        return;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdg, &xdgOutputListener, &output);
}

const Output* Shell::outputFor(const QRect& frame) const {
    const Output* best = nullptr;
    int bestArea = -1;
    for (const auto& output : outputs) {
        const QRect common = output->logical.intersected(frame);
        const int area = common.isEmpty() ? 0 : common.width() * common.height();
        if (area > bestArea) {
            best = output.get();
            bestArea = area;
        }
    }
    return best;
}

// ---- Seat ----------------------------------------------------------------------------

Qt::MouseButtons heldButtons() {
    Qt::MouseButtons held;
    held.setFlag(Qt::LeftButton, pointerState.buttons & leftButton);
    held.setFlag(Qt::RightButton, pointerState.buttons & rightButton);
    held.setFlag(Qt::MiddleButton, pointerState.buttons & otherButton);
    return held;
}

void Shell::sendMouse(QEvent::Type type, Qt::MouseButton button) {
    if (!pointerOver)
        return;
    QWidget& window = pointerOver->window;
    const QPointF global = QPointF(window.pos()) + pointerAt;
    // As Qt's own windows do: the widget under the pointer takes it (a text field's editor
    // over the scene), and the one a button went down on keeps it until the buttons are up.
    QWidget* target = pressedIn;
    if (!target) {
        QWidget* under = window.childAt(pointerAt.toPoint());
        target = under ? under : &window;
    }
    if (type == QEvent::MouseButtonPress)
        pressedIn = target;
    if (type == QEvent::MouseButtonRelease && !heldButtons())
        pressedIn = nullptr;
    const QPointF local = target == &window ? pointerAt : QPointF(target->mapFrom(&window, pointerAt));
    QPointer<QWidget> guard(target);
    QMouseEvent event(type, local, local, global, button, heldButtons(), modifiers);
    QCoreApplication::sendEvent(target, &event);
    // A second press soon after the first and near it is a double click, which Qt makes of
    // its window system's presses itself.
    if (type == QEvent::MouseButtonPress && guard) {
        const qint64 now = clickClock.isValid() ? clickClock.elapsed() : 0;
        const QPoint distance = global.toPoint() - lastPress;
        const bool again = clickClock.isValid() && button == lastPressButton && lastPressTarget == target &&
                           now - lastPressTime < QApplication::doubleClickInterval() &&
                           distance.manhattanLength() <= QApplication::startDragDistance();
        if (!clickClock.isValid())
            clickClock.start();
        lastPressTime = again ? -1000000 : now;
        lastPress = global.toPoint();
        lastPressButton = button;
        lastPressTarget = target;
        if (again) {
            QMouseEvent twice(QEvent::MouseButtonDblClick, local, local, global, button, heldButtons(), modifiers);
            QCoreApplication::sendEvent(target, &twice);
        }
    }
}

const wl_pointer_listener pointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
            auto& s = *static_cast<Shell*>(data);
            s.pointerOver = s.surfaceOf(surface);
            s.overCatcher = s.catcher && s.catcher->surface == surface;
            // Each surface entered shows no shape of ours until we set one.
            s.pointerSerial = serial;
            s.shownShape.reset();
            if (!s.pointerOver) {
                s.updateCursor();
                return;
            }
            s.pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)) - s.pointerOver->offset;
            pointerState.global = QPointF(s.pointerOver->window.pos()) + s.pointerAt;
            QWidget& window = s.pointerOver->window;
            QEnterEvent enter(s.pointerAt, s.pointerAt, pointerState.global);
            QCoreApplication::sendEvent(&window, &enter);
            s.sendMouse(QEvent::MouseMove, Qt::NoButton);
            s.updateCursor();
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface*) {
            auto& s = *static_cast<Shell*>(data);
            // Off our surfaces the compositor says nothing of the pointer: far away from the dock.
            pointerState.global = QPointF(-100000, -100000);
            pointerState.buttons = noButton;
            s.overCatcher = false;
            s.pressedIn = nullptr;
            if (Surface* over = std::exchange(s.pointerOver, nullptr)) {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(&over->window, &leave);
            }
        },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto& s = *static_cast<Shell*>(data);
            if (!s.pointerOver)
                return;
            s.pointerAt = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)) - s.pointerOver->offset;
            pointerState.global = QPointF(s.pointerOver->window.pos()) + s.pointerAt;
            s.sendMouse(QEvent::MouseMove, Qt::NoButton);
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button, std::uint32_t state) {
            auto& s = *static_cast<Shell*>(data);
            const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
            if (pressed)
                s.lastPressSerial = serial;
            Qt::MouseButton qt = Qt::NoButton;
            unsigned mask = noButton;
            switch (button) {
            case BTN_LEFT: qt = Qt::LeftButton, mask = leftButton; break;
            case BTN_RIGHT: qt = Qt::RightButton, mask = rightButton; break;
            case BTN_MIDDLE: qt = Qt::MiddleButton, mask = otherButton; break;
            default: return;
            }
            if (pressed)
                pointerState.buttons |= mask;
            else
                pointerState.buttons &= ~mask;
            if (s.overCatcher) {
                if (pressed)
                    s.pressedOutside();
                return;
            }
            s.sendMouse(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, qt);
        },
    .axis =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
            auto& s = *static_cast<Shell*>(data);
            if (!s.pointerOver)
                return;
            // Ten units a notch of a wheel, as the compositors send them; Qt counts 120.
            const double units = wl_fixed_to_double(value) * -12.0;
            const QPoint angle =
                axis == WL_POINTER_AXIS_HORIZONTAL_SCROLL ? QPoint(int(units), 0) : QPoint(0, int(units));
            QWidget& window = s.pointerOver->window;
            QWheelEvent wheel(s.pointerAt, QPointF(window.pos()) + s.pointerAt, QPoint(), angle, heldButtons(),
                              s.modifiers, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(&window, &wheel);
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#endif
};

void Shell::keyChanged(std::uint32_t key, bool pressed) {
    if (pressed) {
#ifdef HARBEX_HAVE_XKBCOMMON
        repeat.pressed(key, keymap && xkb_keymap_key_repeats(keymap, key + 8));
#endif
    } else {
        repeat.released(key);
    }
    sendKey(key, pressed);
}

void Shell::sendKey(std::uint32_t key, bool pressed, bool autoRepeat) {
#ifdef HARBEX_HAVE_XKBCOMMON
    if (!keysTo || !keyState)
        return;
    // The protocol's key numbers are the kernel's; the keymap's are 8 higher.
    const xkb_keycode_t code = key + 8;
    const xkb_keysym_t symbol = xkb_state_key_get_one_sym(keyState, code);
    char text[64] = {};
    if (pressed)
        xkb_state_key_get_utf8(keyState, code, text, sizeof text);
    int qtKey = qtKeyOf(symbol);
    if (qtKey == Qt::Key_Tab && modifiers.testFlag(Qt::ShiftModifier))
        qtKey = Qt::Key_Backtab;
    // A hot key of ours (grabbed on X11's root, which hears nothing typed into these
    // surfaces) is ours before the window's, as it is when another window has the keyboard.
    if (!autoRepeat && (pressed || swallowed.count(key))) {
        if (!pressed) {
            swallowed.erase(key);
            return;
        }
        const xkb_keysym_t* unshifted = nullptr;
        const int count =
            xkb_keymap_key_get_syms_by_level(keymap, code, xkb_state_key_get_layout(keyState, code), 0, &unshifted);
        std::uint16_t mask = 0;
        mask |= modifiers.testFlag(Qt::ShiftModifier) ? 1 : 0;
        mask |= modifiers.testFlag(Qt::ControlModifier) ? 4 : 0;
        mask |= modifiers.testFlag(Qt::AltModifier) ? 8 : 0;
        mask |= modifiers.testFlag(Qt::MetaModifier) ? 64 : 0;
        if (count > 0 && mask != 0 && x11::holdsKey(unshifted[0], mask)) {
            swallowed.insert(key);
            repeat.stop();
            QTimer::singleShot(0, this, [keysym = unshifted[0], mask] {
                if (auto& handler = x11::onGrabbedKey())
                    handler(keysym, mask);
            });
            return;
        }
    }
    QWidget& window = keysTo->window;
    QWidget* target = window.focusWidget() ? window.focusWidget() : &window;
    // Control characters are no text for the scene (Qt gives none either for Return and the like).
    QString typed = QString::fromUtf8(text);
    if (!typed.isEmpty() && typed.at(0).unicode() < 0x20)
        typed.clear();
    if (qtKey == Qt::Key_Return || qtKey == Qt::Key_Enter || qtKey == Qt::Key_Escape || qtKey == Qt::Key_Tab ||
        qtKey == Qt::Key_Backspace)
        typed = QString::fromUtf8(text);
    QKeyEvent event(pressed ? QEvent::KeyPress : QEvent::KeyRelease, qtKey, modifiers, typed, autoRepeat);
    QCoreApplication::sendEvent(target, &event);
    // What an editor shows after the key goes out with the next frame, which the scene
    // may not draw: the surface draws one itself.
    if (target != &window && keysTo)
        keysTo->present(QRegion());
#else
    (void)key;
    (void)pressed;
    (void)autoRepeat;
#endif
}

const wl_keyboard_listener keyboardListener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
#ifdef HARBEX_HAVE_XKBCOMMON
            auto& s = *static_cast<Shell*>(data);
            if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
                void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (text != MAP_FAILED) {
                    if (!s.xkb)
                        s.xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
                    xkb_keymap* keymap = xkb_keymap_new_from_string(
                        s.xkb, static_cast<const char*>(text), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
                    munmap(text, size);
                    if (keymap) {
                        if (s.keyState)
                            xkb_state_unref(s.keyState);
                        if (s.keymap)
                            xkb_keymap_unref(s.keymap);
                        s.keymap = keymap;
                        s.keyState = xkb_state_new(keymap);
                    }
                }
            }
#else
            (void)data;
            (void)format;
            (void)size;
#endif
            close(fd);
        },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
            auto& s = *static_cast<Shell*>(data);
            s.keysTo = s.surfaceOf(surface);
            // The window with the keyboard is the active one, as the X server's focus makes it
            // on X11: only there does its focused editor show a caret and take the keys.
            if (s.keysTo && QApplication::activeWindow() != &s.keysTo->window)
                QApplication::setActiveWindow(&s.keysTo->window);
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface*) {
            auto& s = *static_cast<Shell*>(data);
            Surface* left = std::exchange(s.keysTo, nullptr);
            s.repeat.stop();
            s.swallowed.clear();
            if (left && QApplication::activeWindow() == &left->window)
                QApplication::setActiveWindow(nullptr);
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t state) {
            static_cast<Shell*>(data)->keyChanged(key, state == WL_KEYBOARD_KEY_STATE_PRESSED);
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
#ifdef HARBEX_HAVE_XKBCOMMON
            auto& s = *static_cast<Shell*>(data);
            if (!s.keyState)
                return;
            xkb_state_update_mask(s.keyState, depressed, latched, locked, 0, 0, group);
            auto active = [&](const char* name) {
                return xkb_state_mod_name_is_active(s.keyState, name, XKB_STATE_MODS_EFFECTIVE) > 0;
            };
            s.modifiers =
                Qt::KeyboardModifiers::fromInt(int(qtModifiersOf(active(XKB_MOD_NAME_SHIFT), active(XKB_MOD_NAME_CTRL),
                                                                 active(XKB_MOD_NAME_ALT), active(XKB_MOD_NAME_LOGO))));
#else
            (void)data, (void)depressed, (void)latched, (void)locked, (void)group;
#endif
        },
    .repeat_info = [](void* data, wl_keyboard*, std::int32_t rate,
                      std::int32_t delay) { static_cast<Shell*>(data)->repeat.setTiming(rate, delay); },
};

const wl_seat_listener seatListener = {
    .capabilities = [](void* data, wl_seat*,
                       std::uint32_t capabilities) { static_cast<Shell*>(data)->seatCapabilities(capabilities); },
    .name = [](void*, wl_seat*, const char*) {},
};

void Shell::seatCapabilities(std::uint32_t capabilities) {
    const bool hasPointer = capabilities & WL_SEAT_CAPABILITY_POINTER;
    const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
    if (hasPointer && !pointer) {
        pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(pointer, &pointerListener, this);
    } else if (!hasPointer && pointer) {
        wl_pointer_release(pointer);
        pointer = nullptr;
        pointerOver = nullptr;
    }
    if (hasKeyboard && !keyboard) {
        keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(keyboard, &keyboardListener, this);
    } else if (!hasKeyboard && keyboard) {
        wl_keyboard_release(keyboard);
        keyboard = nullptr;
        keysTo = nullptr;
    }
}

// ---- The pointer's shape ------------------------------------------------------------------

Qt::CursorShape Shell::wantedShape() const {
    if (const QCursor* override = QApplication::overrideCursor())
        return override->shape();
    if (!pointerOver)
        return Qt::ArrowCursor;
    QWidget& window = pointerOver->window;
    QWidget* widget = pressedIn ? pressedIn.data() : window.childAt(pointerAt.toPoint());
    for (; widget; widget = widget->parentWidget()) {
        if (widget->testAttribute(Qt::WA_SetCursor))
            return widget->cursor().shape();
        if (widget == &window)
            break;
    }
    return window.testAttribute(Qt::WA_SetCursor) ? window.cursor().shape() : Qt::ArrowCursor;
}

#ifdef HARBEX_HAVE_WAYLAND_CURSOR
// The theme's names for a shape, best first (the freedesktop names, then X11's older ones).
std::vector<const char*> cursorNames(Qt::CursorShape shape) {
    switch (shape) {
    case Qt::PointingHandCursor: return {"pointer", "hand2", "hand1", "left_ptr"};
    case Qt::OpenHandCursor: return {"grab", "openhand", "hand1", "left_ptr"};
    case Qt::ClosedHandCursor: return {"grabbing", "closedhand", "fleur", "left_ptr"};
    case Qt::IBeamCursor: return {"text", "xterm", "left_ptr"};
    case Qt::SizeHorCursor: return {"ew-resize", "sb_h_double_arrow", "h_double_arrow", "left_ptr"};
    case Qt::SizeVerCursor: return {"ns-resize", "sb_v_double_arrow", "v_double_arrow", "left_ptr"};
    case Qt::CrossCursor: return {"crosshair", "cross", "left_ptr"};
    case Qt::DragCopyCursor: return {"copy", "dnd-copy", "left_ptr"};
    case Qt::DragLinkCursor: return {"alias", "dnd-link", "left_ptr"};
    case Qt::ForbiddenCursor: return {"not-allowed", "crossed_circle", "left_ptr"};
    case Qt::WaitCursor: return {"wait", "watch", "left_ptr"};
    case Qt::BusyCursor: return {"progress", "left_ptr_watch", "left_ptr"};
    default: return {"default", "left_ptr"};
    }
}
#endif

void Shell::updateCursor() {
    if (!pointer || (!pointerOver && !overCatcher))
        return;
    const Qt::CursorShape shape = wantedShape();
    const Output* output = pointerOver ? outputFor(pointerOver->window.geometry()) : nullptr;
    const int scale = output ? std::max(1, output->scale) : 1;
    if (shownShape == shape && shownScale == scale)
        return;
#ifdef HARBEX_HAVE_WAYLAND_CURSOR
    if (!cursorTheme || cursorThemeScale != scale) {
        if (cursorTheme)
            wl_cursor_theme_destroy(cursorTheme);
        // The desktop's theme and size, as the toolkits read them; the pixels at the output's scale.
        const QByteArray themeName = qgetenv("XCURSOR_THEME");
        const int size = qEnvironmentVariableIntValue("XCURSOR_SIZE");
        cursorTheme = wl_cursor_theme_load(themeName.isEmpty() ? nullptr : themeName.constData(),
                                           (size > 0 ? size : 24) * scale, shm);
        cursorThemeScale = scale;
    }
    if (!cursorTheme)
        return;
    wl_cursor* cursor = nullptr;
    for (const char* name : cursorNames(shape))
        if ((cursor = wl_cursor_theme_get_cursor(cursorTheme, name)))
            break;
    if (!cursor || cursor->image_count == 0)
        return;
    // A moving shape (the busy ones) shows its first picture.
    wl_cursor_image* image = cursor->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (!buffer)
        return;
    if (!cursorSurface)
        cursorSurface = wl_compositor_create_surface(compositor);
    wl_surface_set_buffer_scale(cursorSurface, scale);
    wl_surface_attach(cursorSurface, buffer, 0, 0);
    wl_surface_damage_buffer(cursorSurface, 0, 0, int(image->width), int(image->height));
    wl_surface_commit(cursorSurface);
    wl_pointer_set_cursor(pointer, pointerSerial, cursorSurface, int(image->hotspot_x) / scale,
                          int(image->hotspot_y) / scale);
    shownShape = shape;
    shownScale = scale;
    flush();
#endif
}

// ---- Drag and drop -------------------------------------------------------------------------

// Others may copy what we hand them (as on X11, where they may also link to it: the
// protocol has no link), never move it away from where it lies; what they hand us we copy.
constexpr std::uint32_t copyOnly = WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY;

Qt::DropActions qtActions(std::uint32_t actions) {
    Qt::DropActions qt;
    qt.setFlag(Qt::CopyAction, (actions & WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY) != 0);
    return qt;
}

const wl_data_offer_listener offerListener = {
    .offer =
        [](void* data, wl_data_offer* offer, const char* type) {
            auto& s = *static_cast<Shell*>(data);
            if (const auto found = s.offers.find(offer); found != s.offers.end())
                found->second.types.emplace_back(type);
        },
    .source_actions =
        [](void* data, wl_data_offer* offer, std::uint32_t actions) {
            auto& s = *static_cast<Shell*>(data);
            if (const auto found = s.offers.find(offer); found != s.offers.end())
                found->second.sourceActions = actions;
        },
    .action =
        [](void* data, wl_data_offer* offer, std::uint32_t action) {
            auto& s = *static_cast<Shell*>(data);
            if (const auto found = s.offers.find(offer); found != s.offers.end())
                found->second.action = action;
        },
};

const wl_data_device_listener dataDeviceListener = {
    .data_offer =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            auto& s = *static_cast<Shell*>(data);
            s.offers[offer] = {};
            wl_data_offer_add_listener(offer, &offerListener, &s);
        },
    .enter =
        [](void* data, wl_data_device*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y,
           wl_data_offer* offer) {
            static_cast<Shell*>(data)->dragEntered(serial, surface,
                                                   QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)), offer);
        },
    .leave = [](void* data, wl_data_device*) { static_cast<Shell*>(data)->dragLeft(); },
    .motion =
        [](void* data, wl_data_device*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            static_cast<Shell*>(data)->dragMoved(QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y)));
        },
    .drop = [](void* data, wl_data_device*) { static_cast<Shell*>(data)->dragDropped(); },
    .selection =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            // The clipboard is Qt's, on XWayland: this offer is nobody's business here.
            auto& s = *static_cast<Shell*>(data);
            if (offer && s.offers.erase(offer))
                wl_data_offer_destroy(offer);
        },
};

std::unique_ptr<QMimeData> Shell::readOffer(wl_data_offer* offer) {
    // A drag of our own coming back over our surfaces: its data are at hand (asking the
    // compositor would wait for ourselves to answer).
    if (outSource && outData) {
        auto copy = std::make_unique<QMimeData>();
        for (const QString& format : outData->formats())
            copy->setData(format, outData->data(format));
        return copy;
    }
    const auto found = offers.find(offer);
    if (found == offers.end())
        return nullptr;
    auto mime = std::make_unique<QMimeData>();
    const auto& types = found->second.types;
    auto has = [&](const char* type) { return std::find(types.begin(), types.end(), type) != types.end(); };
    // Files come as a list of URIs; text as text. Read while the drag enters: the window
    // decides from what is dragged where it may land.
    for (const char* type : {"text/uri-list", "text/plain;charset=utf-8", "text/plain"}) {
        if (!has(type))
            continue;
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0)
            continue;
        wl_data_offer_receive(offer, type, pipe[1]);
        close(pipe[1]);
        flush();
        QByteArray bytes;
        // The other program writes it and closes its end; one that takes too long gives nothing.
        QElapsedTimer waited;
        waited.start();
        bool complete = false;
        while (waited.elapsed() < 2000) {
            pollfd ready{pipe[0], POLLIN, 0};
            if (poll(&ready, 1, int(std::max<qint64>(1, 2000 - waited.elapsed()))) <= 0)
                break;
            char chunk[4096];
            const ssize_t got = read(pipe[0], chunk, sizeof chunk);
            if (got <= 0) {
                complete = got == 0;
                break;
            }
            bytes.append(chunk, qsizetype(got));
        }
        close(pipe[0]);
        if (!complete)
            continue;
        if (std::string_view(type) == "text/uri-list")
            mime->setData(QStringLiteral("text/uri-list"), bytes);
        else if (!mime->hasText())
            mime->setText(QString::fromUtf8(bytes));
    }
    return mime;
}

void Shell::dragEntered(std::uint32_t serial, wl_surface* surface, QPointF at, wl_data_offer* offer) {
    dragLeft();
    dragSerial = serial;
    dragOffer = offer;
    dragOver = surfaceOf(surface);
    if (!dragOver || !offer) {
        if (offer)
            wl_data_offer_accept(offer, serial, nullptr);
        return;
    }
    dragAt = at - QPointF(dragOver->offset);
    followDrag();
    dragData = readOffer(offer);
    if (!dragData) {
        wl_data_offer_accept(offer, serial, nullptr);
        dragOver = nullptr;
        return;
    }
    QWidget& window = dragOver->window;
    QDragEnterEvent enter(dragAt.toPoint(), qtActions(copyOnly), dragData.get(), heldButtons(), modifiers);
    QCoreApplication::sendEvent(&window, &enter);
    answerDrag();
}

void Shell::dragMoved(QPointF at) {
    if (!dragOver)
        return;
    dragAt = at - QPointF(dragOver->offset);
    followDrag();
    answerDrag();
}

void Shell::followDrag() {
    // While another program drags over us the compositor sends the pointer's moves to the
    // drag alone: the pointer is where the drag is (a drop is played out from there).
    if (dragOver)
        pointerState.global = QPointF(dragOver->window.pos()) + dragAt;
}

void Shell::answerDrag() {
    if (!dragOver || !dragOffer || !dragData)
        return;
    const auto found = offers.find(dragOffer);
    const std::uint32_t offered =
        found == offers.end() || dataDevicesVersion < 3 ? copyOnly : found->second.sourceActions & copyOnly;
    QDragMoveEvent move(dragAt.toPoint(), qtActions(offered), dragData.get(), heldButtons(), modifiers);
    QCoreApplication::sendEvent(&dragOver->window, &move);
    const bool takes = move.isAccepted() && offered != 0;
    const char* type = !takes                                                  ? nullptr
                       : dragData->hasFormat("text/uri-list")                  ? "text/uri-list"
                       : found != offers.end() && !found->second.types.empty() ? found->second.types.front().c_str()
                                                                               : nullptr;
    wl_data_offer_accept(dragOffer, dragSerial, type);
    if (dataDevicesVersion >= 3)
        wl_data_offer_set_actions(dragOffer, takes ? offered : 0, takes ? offered : 0);
}

void Shell::dragLeft() {
    if (dragOver) {
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(&dragOver->window, &leave);
    }
    dragOver = nullptr;
    dragData.reset();
    if (dragOffer && offers.erase(dragOffer))
        wl_data_offer_destroy(dragOffer);
    dragOffer = nullptr;
}

void Shell::dragDropped() {
    if (!dragOver || !dragOffer || !dragData) {
        dragLeft();
        return;
    }
    const auto found = offers.find(dragOffer);
    const std::uint32_t chosen = found == offers.end() ? copyOnly : found->second.action;
    const Qt::DropActions actions = qtActions(chosen ? chosen : copyOnly);
    QDropEvent drop(dragAt, actions, dragData.get(), heldButtons(), modifiers);
    drop.setDropAction(Qt::CopyAction);
    QCoreApplication::sendEvent(&dragOver->window, &drop);
    if (drop.isAccepted() && dataDevicesVersion >= 3)
        wl_data_offer_finish(dragOffer);
    // Dropped: no leave goes to the window after it.
    dragOver = nullptr;
    dragLeft();
    flush();
}

const wl_data_source_listener sourceListener = {
    .target = [](void*, wl_data_source*, const char*) {},
    .send =
        [](void* data, wl_data_source*, const char* type, std::int32_t fd) {
            auto& s = *static_cast<Shell*>(data);
            QByteArray bytes;
            if (s.outData) {
                const QString format = QString::fromUtf8(type);
                bytes = format.startsWith(QLatin1String("text/plain")) && !s.outData->hasFormat(format)
                            ? s.outData->text().toUtf8()
                            : s.outData->data(format);
            }
            // Small (a list of paths): written whole, the other end reading as it comes.
            qsizetype written = 0;
            while (written < bytes.size()) {
                const ssize_t n = write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
                if (n <= 0)
                    break;
                written += n;
            }
            close(fd);
        },
    .cancelled = [](void* data, wl_data_source*) { static_cast<Shell*>(data)->endOwnDrag(); },
    .dnd_drop_performed = [](void*, wl_data_source*) {},
    .dnd_finished = [](void* data, wl_data_source*) { static_cast<Shell*>(data)->endOwnDrag(); },
    .action = [](void*, wl_data_source*, std::uint32_t) {},
};

bool Shell::startDrag(Host& from, QMimeData* data, const QImage& preview, QPoint hotSpot, Qt::DropActions) {
    const auto found = surfaces.find(&from);
    if (!dataDevice || !data || lastPressSerial == 0 || found == surfaces.end())
        return false;
    endOwnDrag();
    outData.reset(data);
    outSource = wl_data_device_manager_create_data_source(dataDevices);
    wl_data_source_add_listener(outSource, &sourceListener, this);
    for (const QString& format : data->formats())
        wl_data_source_offer(outSource, format.toUtf8().constData());
    if (data->hasText())
        wl_data_source_offer(outSource, "text/plain;charset=utf-8");
    if (dataDevicesVersion >= 3)
        wl_data_source_set_actions(outSource, copyOnly);
    if (!preview.isNull()) {
        // The preview under the pointer, at the scale it was drawn at.
        const int scale = std::max(1, int(std::lround(preview.devicePixelRatio())));
        outIconBuffer = makeBuffer(shm, preview.size());
        if (outIconBuffer) {
            const QImage pixels = preview.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            for (int y = 0; y < pixels.height(); ++y)
                std::memcpy(outIconBuffer->data + std::size_t(y) * std::size_t(pixels.width()) * 4,
                            pixels.constScanLine(y), std::size_t(pixels.width()) * 4);
            outIcon = wl_compositor_create_surface(compositor);
            wl_surface_set_buffer_scale(outIcon, scale);
            wl_surface_attach(outIcon, outIconBuffer->buffer, -hotSpot.x(), -hotSpot.y());
            wl_surface_damage_buffer(outIcon, 0, 0, pixels.width(), pixels.height());
            wl_surface_commit(outIcon);
        }
    }
    wl_data_device_start_drag(dataDevice, outSource, found->second->surface, outIcon, lastPressSerial);
    flush();
    return true;
}

void Shell::endOwnDrag() {
    if (outSource)
        wl_data_source_destroy(outSource);
    outSource = nullptr;
    if (outIcon)
        wl_surface_destroy(outIcon);
    outIcon = nullptr;
    outIconBuffer.reset();
    outData.reset();
}

// ---- The connection's life -------------------------------------------------------------

bool Shell::connect() {
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, this);
    wl_display_roundtrip(display);
    if (!compositor || !shm || !layerShell)
        return false;
    // Outputs bound before the output manager was: they learn their logical place now.
    for (const auto& output : outputs)
        watchOutput(*output);
    if (seat)
        wl_seat_add_listener(seat, &seatListener, this);
    if (seat && dataDevices) {
        dataDevice = wl_data_device_manager_get_data_device(dataDevices, seat);
        wl_data_device_add_listener(dataDevice, &dataDeviceListener, this);
        Host::setDragCarrier(
            [this](Host& from, QMimeData* data, const QImage& preview, QPoint hotSpot, Qt::DropActions actions) {
                return startDrag(from, data, preview, hotSpot, actions);
            });
    }
    wl_display_roundtrip(display);
    notifier = new QSocketNotifier(wl_display_get_fd(display), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this] { readEvents(); });
    // Events read while answering a request of ours wait in the queue: they are handled
    // before the loop sleeps, and what we asked for goes out then.
    if (QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance())
        aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            wl_display_dispatch_pending(this->display);
            // A window lets the pointer through, or takes it again, without a new frame.
            for (const auto& [widget, surface] : surfaces)
                if (surface->state.configured && surface->updateInput())
                    wl_surface_commit(surface->surface);
            for (Surface* surface : std::exchange(editorsPainted, {}))
                surface->present(QRegion());
            // What the pointer is over, or the shape asked of it, may have changed.
            updateCursor();
            flush();
        });
    qApp->installEventFilter(this);
    return true;
}

void Shell::readEvents() {
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    flush();
    if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0) {
        const int error = wl_display_get_error(display);
        std::fprintf(stderr, "harbex: the Wayland compositor closed the connection (%s)\n", std::strerror(error));
        notifier->setEnabled(false);
        return;
    }
    flush();
}

Shell::~Shell() {
    if (qApp)
        qApp->removeEventFilter(this);
    Host::setDragCarrier(nullptr);
    endOwnDrag();
    for (const auto& [offer, what] : offers)
        wl_data_offer_destroy(offer);
    offers.clear();
    if (dataDevice)
        wl_data_device_release(dataDevice);
    if (dataDevices)
        wl_data_device_manager_destroy(dataDevices);
    QObject::disconnect(aboutToBlock);
    surfaces.clear();
    catcher.reset();
    outside.reset();
#ifdef HARBEX_HAVE_XKBCOMMON
    if (keyState)
        xkb_state_unref(keyState);
    if (keymap)
        xkb_keymap_unref(keymap);
    if (xkb)
        xkb_context_unref(xkb);
#endif
    if (pointer)
        wl_pointer_release(pointer);
    if (cursorSurface)
        wl_surface_destroy(cursorSurface);
#ifdef HARBEX_HAVE_WAYLAND_CURSOR
    if (cursorTheme)
        wl_cursor_theme_destroy(cursorTheme);
#endif
    if (keyboard)
        wl_keyboard_release(keyboard);
    for (const auto& output : outputs) {
        if (output->xdg)
            zxdg_output_v1_destroy(output->xdg);
        wl_output_destroy(output->output);
    }
    if (xdgOutputs)
        zxdg_output_manager_v1_destroy(xdgOutputs);
    if (layerShell)
        zwlr_layer_shell_v1_destroy(layerShell);
    if (seat)
        wl_seat_destroy(seat);
    if (shm)
        wl_shm_destroy(shm);
    if (compositor)
        wl_compositor_destroy(compositor);
    if (registry)
        wl_registry_destroy(registry);
    wl_display_flush(display);
    wl_display_disconnect(display);
}

// Our panels, popups and menus: top-level windows of ours that are not titled windows.
LeveledWindow* presentedWindow(QObject* object) {
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow())
        return nullptr;
    auto* leveled = dynamic_cast<LeveledWindow*>(widget);
    if (!leveled || dynamic_cast<ui::Window*>(leveled))
        return nullptr;
    return leveled;
}

// A menu: at the menus' level and taking the pointer. What shows there only to stay above
// everything (a dragged tile's ghost, which lets the pointer through) needs no catcher,
// which would take the pointer from beneath it.
bool closesOnPressOutside(const LeveledWindow& window) {
    return window.level() >= WindowLevel::popUpMenu && !window.ignoresMouseEvents();
}

bool Shell::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::Paint && !drawingEditors) {
        // An editor over the scene painted itself (its caret blinked, its text or selection
        // changed): Qt sends that nowhere on screen, so its surface takes a new frame.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && !widget->isWindow())
            if (const auto found = surfaces.find(widget->window()); found != surfaces.end())
                editorsPainted.insert(found->second.get());
        return false;
    }
    if (type != QEvent::Show && type != QEvent::Hide && type != QEvent::Move && type != QEvent::Resize)
        return false;
    LeveledWindow* window = presentedWindow(watched);
    if (!window)
        return false;
    if (type == QEvent::Hide) {
        const auto found = surfaces.find(window);
        if (found != surfaces.end()) {
            forget(found->second.get());
            surfaces.erase(found);
            updateCatcher(false);
            // What showed above it in the overlay layer goes back beneath full-screen views.
            if (window->isOutsideWindowManager())
                relayer();
            flush();
        }
        return false;
    }
    if (type == QEvent::Show) {
        // A window deleted while it shows takes its surface with it.
        if (watchedWindows.insert(window).second)
            QObject::connect(window, &QObject::destroyed, this, [this, window] { windowDestroyed(window); });
        // Shown to Qt, never to the X server: the show event comes before the native window would map.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        // The catcher goes beneath the menu: made first, it lies below it in the layer.
        if (closesOnPressOutside(*window))
            updateCatcher(true);
        auto& surface = surfaces[window];
        if (!surface)
            surface = std::make_unique<Surface>(*this, *window);
        surface->place();
        // What shows above it goes over full-screen views with it.
        if (window->isOutsideWindowManager())
            relayer();
        flush();
        return false;
    }
    if (const auto found = surfaces.find(window); found != surfaces.end()) {
        found->second->place();
        flush();
    }
    return false;
}

void Shell::updateCatcher(bool menuShowing) {
    bool menus = menuShowing;
    for (const auto& [widget, surface] : surfaces)
        menus = menus || closesOnPressOutside(surface->window);
    if (!menus) {
        if (catcher && overCatcher)
            overCatcher = false;
        catcher.reset();
        return;
    }
    // Beneath the menus, in their layer.
    const auto from = overlayFrom();
    const Layer wanted = from && WindowLevel::popUpMenu > *from ? Layer::overlay : Layer::top;
    if (catcher && catcher->in == wanted)
        return;
    if (catcher && overCatcher)
        overCatcher = false;
    catcher.reset();
    const Output* output = outputs.empty() ? nullptr : outputs.front().get();
    catcher = std::make_unique<Catcher>(*this, output ? output->output : nullptr, wanted);
}

std::optional<WindowLevel> Shell::overlayFrom() const {
    std::optional<WindowLevel> from;
    for (const auto& [widget, surface] : surfaces)
        if (surface && surface->window.isOutsideWindowManager() && (!from || surface->window.level() < *from))
            from = surface->window.level();
    return from;
}

void Shell::relayer() {
    // A surface in another layer is made again there (after this, queued): made after
    // the catcher, a menu stays above it.
    updateCatcher(false);
    for (const auto& [widget, surface] : surfaces)
        if (surface)
            surface->place();
    flush();
}

void Shell::pressedOutside() {
    if (!outside)
        outside = std::make_unique<QWidget>();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(), QPointF(), pointerState.global, Qt::LeftButton,
                      Qt::LeftButton, modifiers);
    QCoreApplication::sendEvent(outside.get(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(), QPointF(), pointerState.global, Qt::LeftButton,
                        Qt::NoButton, modifiers);
    QCoreApplication::sendEvent(outside.get(), &release);
}

Catcher::Catcher(Shell& shell, wl_output* output, Layer in) : in(in), shell(shell) {
    surface = wl_compositor_create_surface(shell.compositor);
    static const zwlr_layer_surface_v1_listener listener = {.configure = &Catcher::configured,
                                                            .closed = &Catcher::closed};
    layer = zwlr_layer_shell_v1_get_layer_surface(shell.layerShell, surface, output,
                                                  in == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                                       : ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                  "harbex-menu-catcher");
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    zwlr_layer_surface_v1_set_anchor(layer, anchorTop | anchorBottom | anchorLeft | anchorRight);
    zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
    zwlr_layer_surface_v1_set_size(layer, 0, 0);
    wl_surface_commit(surface);
}

Catcher::~Catcher() {
    zwlr_layer_surface_v1_destroy(layer);
    wl_surface_destroy(surface);
    buffer.reset();
}

void Catcher::configured(void* data, zwlr_layer_surface_v1* l, std::uint32_t serial, std::uint32_t width,
                         std::uint32_t height) {
    auto* c = static_cast<Catcher*>(data);
    zwlr_layer_surface_v1_ack_configure(l, serial);
    const QSize size{int(width), int(height)};
    if (size.isEmpty() || (c->buffer && c->buffer->size == size))
        return;
    // All clear: a new buffer's memory is zero, and never written.
    c->buffer = makeBuffer(c->shell.shm, size);
    if (!c->buffer)
        return;
    wl_surface_attach(c->surface, c->buffer->buffer, 0, 0);
    wl_surface_commit(c->surface);
}

// ---- Surfaces ------------------------------------------------------------------------

Surface::Surface(Shell& shell, LeveledWindow& window) : window(window), shell(shell) {
    surface = wl_compositor_create_surface(shell.compositor);
    static const zwlr_layer_surface_v1_listener listener = {.configure = &Surface::configured,
                                                            .closed = &Surface::closed};
    state.layer = wantedLayer();
    const Output* output = shell.outputFor(window.geometry());
    outputName = output ? output->name : 0;
    // Drawn at its output's scale, in buffers as many times larger.
    scale = output ? output->scale : 1;
    window.setPictureScale(double(scale));
    layer = zwlr_layer_shell_v1_get_layer_surface(shell.layerShell, surface, output ? output->output : nullptr,
                                                  state.layer == Layer::overlay ? ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY
                                                                                : ZWLR_LAYER_SHELL_V1_LAYER_TOP,
                                                  shell.docks.count(&window) ? "harbex-dock" : "harbex");
    zwlr_layer_surface_v1_add_listener(layer, &listener, this);
    window.setFrameSink([this](const QRegion& changed) { return present(changed); });
}

Surface::~Surface() {
    if (!windowGone) {
        window.setFrameSink(nullptr);
        window.setPictureScale(std::nullopt);
    }
    if (layer)
        zwlr_layer_surface_v1_destroy(layer);
    if (surface)
        wl_surface_destroy(surface);
    buffers.clear();
}

void Surface::configured(void* data, zwlr_layer_surface_v1* l, std::uint32_t serial, std::uint32_t width,
                         std::uint32_t height) {
    auto* s = static_cast<Surface*>(data);
    zwlr_layer_surface_v1_ack_configure(l, serial);
    const QSize size{int(width), int(height)};
    const bool resized = size != s->state.size || !s->state.configured;
    s->state.configured = true;
    if (!size.isEmpty())
        s->state.size = size;
    if (resized)
        s->redrawAll();
}

void Surface::closed(void* data, zwlr_layer_surface_v1*) {
    // The output went away: the window is shown again, on whichever output it lies on now.
    auto* s = static_cast<Surface*>(data);
    s->shell.forget(s);
    s->shell.remakeLater(s->window);
}

void Shell::remakeLater(LeveledWindow& window) {
    QPointer<QWidget> guard(&window);
    QMetaObject::invokeMethod(
        this,
        [this, guard] {
            if (!guard)
                return;
            auto* leveled = static_cast<LeveledWindow*>(guard.data());
            if (const auto found = surfaces.find(leveled); found != surfaces.end()) {
                forget(found->second.get());
                surfaces.erase(found);
            }
            if (leveled->isVisible()) {
                auto& again = surfaces[leveled];
                again = std::make_unique<Surface>(*this, *leveled);
                again->place();
                flush();
            }
        },
        Qt::QueuedConnection);
}

Layer Surface::wantedLayer() const {
    // A window stacked above every other (the dock coming out over a full-screen one)
    // goes over the layer the compositor puts full-screen views above.
    if (window.isOutsideWindowManager())
        return Layer::overlay;
    // And what shows above such a window (its menus, popups and cards) with it, lest it
    // be hidden beneath the full-screen view the window comes out over.
    if (const auto from = shell.overlayFrom(); from && window.level() > *from)
        return Layer::overlay;
    const auto found = shell.layers.find(&window);
    return found == shell.layers.end() ? Layer::top : found->second;
}

void Surface::place() {
    const QRect frame = window.geometry();
    const Output* output = shell.outputFor(frame);
    // Not every compositor moves a surface to another layer once it is mapped: it is
    // made again in the new one.
    if (wantedLayer() != state.layer) {
        if (!remaking) {
            remaking = true;
            shell.remakeLater(window);
        }
        return;
    }
    // A layer surface stays on the output it was made for: a window that went over to
    // another output, or whose output's scale changed, gets a surface made there.
    if (output && (output->name != outputName || output->scale != scale)) {
        if (!remaking) {
            remaking = true;
            shell.remakeLater(window);
        }
        return;
    }
    const QRect screen = output ? output->logical : frame;
    SurfaceState wanted = state;
    QSize size = frame.size();
    QPoint at;
    if (const auto dock = shell.docks.find(&window); dock != shell.docks.end()) {
        // The dock's surface lies along its whole edge and reaches from the edge to the
        // panel's far side: only so does the compositor keep its strip for it.
        wanted.exclusiveZone = dock->second.exclusiveZone;
        wanted.margins = QRect();
        switch (dock->second.edge) {
        case Edge::bottom:
            wanted.anchor = anchorBottom | anchorLeft | anchorRight;
            size = QSize(0, std::max(1, screen.bottom() + 1 - frame.top()));
            at = QPoint(frame.left() - screen.left(), 0);
            break;
        case Edge::top:
            wanted.anchor = anchorTop | anchorLeft | anchorRight;
            size = QSize(0, std::max(1, frame.bottom() + 1 - screen.top()));
            at = QPoint(frame.left() - screen.left(), frame.top() - screen.top());
            break;
        case Edge::leading:
            wanted.anchor = anchorLeft | anchorTop | anchorBottom;
            size = QSize(std::max(1, frame.right() + 1 - screen.left()), 0);
            at = QPoint(frame.left() - screen.left(), frame.top() - screen.top());
            break;
        case Edge::trailing:
            wanted.anchor = anchorRight | anchorTop | anchorBottom;
            size = QSize(std::max(1, screen.right() + 1 - frame.left()), 0);
            at = QPoint(0, frame.top() - screen.top());
            break;
        }
        wanted.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
    } else {
        // Everything else lies where its frame says, over the others' strips too.
        wanted.anchor = anchorTop | anchorLeft;
        wanted.exclusiveZone = -1;
        wanted.margins = QRect(frame.left() - screen.left(), frame.top() - screen.top(), 0, 0);
        const auto* panel = dynamic_cast<const Panel*>(&window);
        const bool wantsKeys = panel && panel->canBecomeKey();
        if (!wantsKeys)
            wanted.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE;
        // The launcher and menus take the keys as they open (menus are driven by them);
        // other panels when they are clicked.
        else if (state.layer == Layer::overlay || window.level() >= WindowLevel::popUpMenu ||
                 shell.layerShellVersion < 4)
            wanted.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
        else
            wanted.keyboard = ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_ON_DEMAND;
    }
    const bool first = !inputSet;
    const bool moved = at != offset;
    offset = at;
    // The size asked for: the compositor answers with the one it gives.
    const QSize asked = size;
    const bool changed = first || wanted.anchor != state.anchor || wanted.exclusiveZone != state.exclusiveZone ||
                         wanted.margins != state.margins || wanted.keyboard != state.keyboard || askedSize != asked;
    if (changed) {
        zwlr_layer_surface_v1_set_size(layer, std::uint32_t(asked.width()), std::uint32_t(asked.height()));
        zwlr_layer_surface_v1_set_anchor(layer, wanted.anchor);
        zwlr_layer_surface_v1_set_exclusive_zone(layer, wanted.exclusiveZone);
        zwlr_layer_surface_v1_set_margin(layer, wanted.margins.top(), 0, 0, wanted.margins.left());
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer, wanted.keyboard);
        askedSize = asked;
        state.anchor = wanted.anchor;
        state.exclusiveZone = wanted.exclusiveZone;
        state.margins = wanted.margins;
        state.keyboard = wanted.keyboard;
        // A fixed size is taken as it is asked; an edge's length comes with the next configure.
        if (asked.width() > 0 && asked.height() > 0 && state.configured && asked != state.size) {
            state.size = asked;
            redrawAll();
        } else if (moved && state.configured) {
            redrawAll();
        } else {
            updateInput();
            wl_surface_commit(surface);
        }
        if (first)
            inputSet = true;
        return;
    }
    if (moved && state.configured)
        redrawAll();
}

bool Surface::updateInput() {
    const std::optional<QRegion>& region = window.inputRegion();
    const bool ignores = window.ignoresMouseEvents();
    if (inputSet && lastInput == region && lastIgnores == ignores && state.input && lastInputSize == state.size &&
        lastInputOffset == offset && lastInputZone == state.exclusiveZone)
        return false;
    lastInputZone = state.exclusiveZone;
    lastInputSize = state.size;
    lastInputOffset = offset;
    lastInput = region;
    lastIgnores = ignores;
    // The surface takes the pointer where the window does, and nowhere beyond its picture.
    // The compositor tells nobody where the pointer is off our surfaces: the dock's panel
    // keeps taking it in its input region while it lets clicks through, so that its looks
    // at the pointer see it arrive (the events it lets through never reach its scene).
    const auto dock = shell.docks.find(&window);
    const QRect picture(offset, window.size());
    QRegion takes;
    if (region && (!ignores || dock != shell.docks.end()))
        takes = region->translated(offset).intersected(picture);
    else if (!ignores)
        takes = picture;
    else if (dock != shell.docks.end() && !state.size.isEmpty()) {
        // Letting clicks through and without a region of its own, the dock takes the
        // pointer only in the strip it keeps, or along the screen edge while it keeps none.
        const int depth = std::max(2, dock->second.exclusiveZone);
        const QSize size = state.size;
        QRect strip;
        switch (dock->second.edge) {
        case Edge::bottom: strip = QRect(0, size.height() - depth, size.width(), depth); break;
        case Edge::top: strip = QRect(0, 0, size.width(), depth); break;
        case Edge::leading: strip = QRect(0, 0, depth, size.height()); break;
        case Edge::trailing: strip = QRect(size.width() - depth, 0, depth, size.height()); break;
        }
        takes = QRegion(strip).intersected(picture);
    }
    wl_region* input = wl_compositor_create_region(shell.compositor);
    for (const QRect& r : takes)
        wl_region_add(input, r.x(), r.y(), r.width(), r.height());
    wl_surface_set_input_region(surface, input);
    wl_region_destroy(input);
    state.input = takes;
    return true;
}

Buffer* Surface::freeBuffer() {
    for (auto& buffer : buffers)
        if (!buffer->busy && buffer->size == pixelSize())
            return buffer.get();
    // Buffers of another size go once the compositor is done with them.
    std::erase_if(buffers, [&](const std::unique_ptr<Buffer>& b) { return !b->busy && b->size != pixelSize(); });
    if (buffers.size() >= 3)
        return nullptr;
    buffers.push_back(makeBuffer(shell.shm, pixelSize()));
    return buffers.back().get();
}

void Surface::redrawAll() {
    if (!state.configured || state.size.isEmpty())
        return;
    for (auto& buffer : buffers)
        buffer->stale = QRegion(QRect(QPoint(0, 0), buffer->size));
    draw(QRegion(QRect(QPoint(0, 0), pixelSize())));
}

bool Surface::present(const QRegion& changed) {
    // Until the compositor has said how large the surface is, the first frame waits for it.
    if (state.configured)
        draw(changed.translated(offset * scale));
    return true;
}

void Surface::draw(const QRegion& changedSurfacePixels) {
    Buffer* buffer = freeBuffer();
    if (!buffer) {
        waiting = true;
        pending += changedSurfacePixels;
        return;
    }
    // Native editors over the scene (a text field's) are Qt's widgets, which Qt paints only
    // into windows it shows: they are drawn over the picture in every frame while they show.
    QRegion editors;
    for (QObject* child : window.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
            editors += QRect((offset + widget->pos()) * scale, widget->size() * scale);
    QRegion damage = changedSurfacePixels + pending + editors;
    pending = QRegion();
    waiting = false;
    for (auto& other : buffers)
        if (other.get() != buffer)
            other->stale += damage;
    const QRegion draw = (damage + buffer->stale).intersected(QRect(QPoint(0, 0), buffer->size));
    buffer->stale = QRegion();
    const QImage& picture = window.keptPicture();
    const QPoint at = offset * scale; // the picture's place in the buffer
    const QRect pictureRect = QRect(at, picture.size());
    const std::size_t stride = std::size_t(buffer->size.width()) * 4;
    for (const QRect& r : draw) {
        // What lies beyond the window's picture in the surface is transparent.
        const QRect inside = r.intersected(pictureRect);
        for (int y = r.top(); y <= r.bottom(); ++y) {
            std::uint8_t* row = buffer->data + std::size_t(y) * stride;
            if (inside.isEmpty() || y < inside.top() || y > inside.bottom()) {
                std::memset(row + std::size_t(r.left()) * 4, 0, std::size_t(r.width()) * 4);
                continue;
            }
            if (inside.left() > r.left())
                std::memset(row + std::size_t(r.left()) * 4, 0, std::size_t(inside.left() - r.left()) * 4);
            if (r.right() > inside.right())
                std::memset(row + std::size_t(inside.right() + 1) * 4, 0, std::size_t(r.right() - inside.right()) * 4);
            std::memcpy(row + std::size_t(inside.left()) * 4,
                        picture.constScanLine(y - at.y()) + std::size_t(inside.left() - at.x()) * 4,
                        std::size_t(inside.width()) * 4);
        }
    }
    if (!editors.isEmpty()) {
        QImage canvas(buffer->data, buffer->size.width(), buffer->size.height(), qsizetype(stride),
                      QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&canvas);
        painter.scale(scale, scale);
        const bool wasDrawing = std::exchange(shell.drawingEditors, true);
        for (QObject* child : window.children())
            if (auto* widget = qobject_cast<QWidget*>(child); widget && widget->isVisible())
                widget->render(&painter, offset + widget->pos(), QRegion(), QWidget::DrawChildren);
        shell.drawingEditors = wasDrawing;
    }
    updateInput();
    wl_surface_set_buffer_scale(surface, scale);
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    for (const QRect& r : damage.intersected(QRect(QPoint(0, 0), buffer->size)))
        wl_surface_damage_buffer(surface, r.x(), r.y(), r.width(), r.height());
    buffer->busy = true;
    wl_surface_commit(surface);
    shell.flush();
}

} // namespace

bool built() { return true; }

Compositor probe() {
    Compositor found;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return found;
    found.reachable = true;
    struct Seen {
        bool layerShell = false;
    } seen;
    static const wl_registry_listener listener = {
        .global =
            [](void* data, wl_registry*, std::uint32_t, const char* interface, std::uint32_t) {
                if (std::string_view(interface) == zwlr_layer_shell_v1_interface.name)
                    static_cast<Seen*>(data)->layerShell = true;
            },
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &seen);
    wl_display_roundtrip(display);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    found.layerShell = seen.layerShell;
    return found;
}

bool start() {
    if (shell)
        return true;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    auto made = std::make_unique<Shell>(display);
    if (!made->connect())
        return false;
    shell = made.release();
    return true;
}

bool running() { return shell != nullptr; }

void stop() {
    delete shell;
    shell = nullptr;
}

void setLayer(QWidget& window, Layer layer) {
    if (shell)
        shell->layers[&window] = layer;
}

void stackingChanged(QWidget&) {
    if (shell)
        shell->relayer();
}

void setDock(QWidget& panel, Edge edge, int exclusiveZone) {
    if (!shell)
        return;
    const auto known = shell->docks.find(&panel);
    if (known != shell->docks.end() && known->second.edge == edge && known->second.exclusiveZone == exclusiveZone)
        return;
    shell->docks[&panel] = {edge, exclusiveZone};
    if (const auto found = shell->surfaces.find(&panel); found != shell->surfaces.end()) {
        found->second->place();
        shell->flush();
    }
}

std::unique_ptr<PointerSource> makePointer() { return std::make_unique<Pointer>(); }

#endif

} // namespace harbex::ui::wayland
