/*
 * Keeps the connection to a Wayland compositor and runs it from Qt's event loop. start() opens the
 * display and has Shell::connect() bind the globals; after that a socket notifier leads to
 * readEvents(), and the dispatcher's aboutToBlock signal handles queued events and sends requests
 * before the loop sleeps. The shared pointer shell is set once connecting has worked and is null
 * again after stop(). Output events fill the logical rectangles that outputFor() compares, and the
 * end of each batch has the surfaces placed anew.
 */
#include "UI/Qt/WaylandShell.h"

#include "UI/Qt/WaylandShellParts.h"
#include "UI/Services.h"

namespace harbex::ui::wayland {

#ifndef HARBEX_HAVE_WAYLAND

// Without HARBEX_HAVE_WAYLAND the same functions exist, so callers still link: start() reports
// failure and makePointer() gives null.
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

PointerState pointerState;
// Null until start() has succeeded. setLayer(), stackingChanged() and setDock() check it and do
// nothing without it.
Shell* shell = nullptr;

// ---- Registry ------------------------------------------------------------------------

namespace {

// Called for each global the compositor announces, also for outputs plugged in later. Binding
// above the announced version is a protocol error, hence the min: with a limit of 4, an announced
// 6 is bound as 4 and an announced 3 as 3. Only the first seat is taken.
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
    // The listeners hold a raw pointer to the Output, so its proxies are destroyed before erase_if
    // frees it.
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
            // Once an xdg output exists it alone sets the logical rectangle; a late wl_output
            // event must not overwrite it.
            if (!o->xdg)
                o->logical.moveTopLeft({x, y});
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
            auto* o = static_cast<Output*>(data);
            // An output may list several modes; only the one in use counts.
            if (!o->xdg && (flags & WL_OUTPUT_MODE_CURRENT))
                o->logical.setSize({width, height});
        },
    .done =
        [](void*, wl_output*) {
            // Still null while connect() runs, so the first outputs' events place nothing.
            if (shell)
                shell->outputsChanged();
        },
    .scale = [](void* data, wl_output*,
                std::int32_t factor) { static_cast<Output*>(data)->scale = std::max(1, factor); },
    .name = [](void*, wl_output*, const char*) {},
    .description = [](void*, wl_output*, const char*) {},
};

// Replaces the values taken from outputListener. A 3840x2160 mode on an output scaled by 2 first
// gives that size, then logical_size corrects it to 1920x1080.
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

} // namespace

// Queued, so that surfaces are placed from the event loop and not in the middle of dispatching
// Wayland events. With this as the context, a call still waiting is dropped when the Shell is
// destroyed.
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
    // The listener keeps this address. It stays valid when the unique_ptr moves into the vector,
    // since the Output itself does not move.
    wl_output_add_listener(output->output, &outputListener, output.get());
    if (xdgOutputs)
        watchOutput(*output);
    outputs.push_back(std::move(output));
}

// Globals come in no fixed order, so this is called both from bindOutput() and from connect(). The
// check makes the second call for an output harmless.
void Shell::watchOutput(Output& output) {
    if (output.xdg || !xdgOutputs)
        return;
    output.xdg = zxdg_output_manager_v1_get_xdg_output(xdgOutputs, output.output);
    zxdg_output_v1_add_listener(output.xdg, &xdgOutputListener, &output);
}

// Picks the output that shares the largest area with the frame. A 300x200 frame with 100 columns
// on one output and 200 on the next has areas 20000 and 40000, so the second wins. Starting at -1
// lets an area of 0 win too: a frame off every output gets the first one. A tie keeps the earlier
// output, and null comes back only when there are none.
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

// ---- The connection's life -------------------------------------------------------------

bool Shell::connect() {
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, this);
    // The first round trip brings the globals, so the required ones can be checked right after it.
    wl_display_roundtrip(display);
    // Seat, data devices and xdg outputs may be missing; these three may not. On false, start()
    // drops the Shell, so the destructor has to cope with members that were never set.
    if (!compositor || !shm || !layerShell)
        return false;
    // Outputs bound before the output manager was: they learn their logical place now.
    for (const auto& output : outputs)
        watchOutput(*output);
    if (seat)
        wl_seat_add_listener(seat, &seatListener, this);
    // A data device belongs to a seat, so drags are carried only when both are there.
    if (seat && dataDevices) {
        dataDevice = wl_data_device_manager_get_data_device(dataDevices, seat);
        wl_data_device_add_listener(dataDevice, &dataDeviceListener, this);
        Host::setDragCarrier(
            [this](Host& from, QMimeData* data, const QImage& preview, QPoint hotSpot, Qt::DropActions actions) {
                return startDrag(from, data, preview, hotSpot, actions);
            });
    }
    // The second round trip brings the first events of the objects bound above, such as the
    // outputs' sizes.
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
            // The list is emptied before the walk, so a surface added while presenting waits for
            // the next pass and does not disturb this one.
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
    // prepare_read refuses while events are still queued, so they are handled until it agrees.
    // After that a read has to follow.
    while (wl_display_prepare_read(display) != 0)
        wl_display_dispatch_pending(display);
    flush();
    // Reading only fills the queue; dispatch_pending then runs the listeners.
    if (wl_display_read_events(display) != 0 || wl_display_dispatch_pending(display) < 0) {
        const int error = wl_display_get_error(display);
        std::fprintf(stderr, "harbex: the Wayland compositor closed the connection (%s)\n", std::strerror(error));
        // A closed socket stays readable, and the notifier would otherwise fire without end.
        notifier->setEnabled(false);
        return;
    }
    flush();
}

// Also runs after a connect() that failed halfway, hence the null checks. The order matters:
// callbacks into this object go first, then surfaces, then the globals they were made from, and
// the display last.
Shell::~Shell() {
    if (qApp)
        qApp->removeEventFilter(this);
    // The carrier's lambda holds this.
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
    // Sends the destroy requests still in the buffer before the connection closes.
    wl_display_flush(display);
    wl_display_disconnect(display);
}

bool built() { return true; }

// Asks over a short connection of its own, so it works whether or not a shell is running. One
// round trip is enough, as the compositor announces its globals before it answers the sync.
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
    // The listener writes to seen on this stack frame, so the registry must not outlive the call.
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    found.layerShell = seen.layerShell;
    return found;
}

// Calling it again while running changes nothing and returns true.
bool start() {
    if (shell)
        return true;
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        return false;
    auto made = std::make_unique<Shell>(display);
    // Leaving here destroys the Shell, which also closes the display.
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

// Only notes the layer. The note lives in the Shell, so it is lost with stop() and not taken
// before start().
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
    // The same edge and zone again cost no new placement and no flush.
    if (known != shell->docks.end() && known->second.edge == edge && known->second.exclusiveZone == exclusiveZone)
        return;
    shell->docks[&panel] = {edge, exclusiveZone};
    // A panel without a surface yet just keeps its entry in docks.
    if (const auto found = shell->surfaces.find(&panel); found != shell->surfaces.end()) {
        found->second->place();
        shell->flush();
    }
}

std::unique_ptr<PointerSource> makePointer() { return std::make_unique<Pointer>(); }

#endif

} // namespace harbex::ui::wayland
