/*
 * Runs a bare Wayland client that shows one coloured rectangle and records drags that cross it or
 * start from it. The constructor binds the globals and commits an empty layer surface; the
 * configure event that follows makes the buffer, which is what ready() tests. After that the
 * listeners run inside pump(), on the caller's thread, and share one State. As a target, an
 * offer's events gather in `current`, and the drop copies that to `dropped`. As a source, the URIs
 * have to be stored before the press arrives.
 */
#include "App/Assembled/Wayland/Support/DragPeer.h"

#include "wlr-layer-shell-unstable-v1-client-protocol.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <wayland-client.h>

namespace harbex::testing {

// Each listener gets this struct's address as its user data, so it must not move while the
// connection lives. Pointers stay null until made, which the destructor relies on after a
// constructor that returned early.
struct DragPeer::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    wl_data_device_manager* manager = nullptr;
    wl_data_device* device = nullptr;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    wl_buffer* buffer = nullptr;
    QRect area;
    std::string reason;

    wl_data_offer* offer = nullptr; // the one over us now
    DragPeer::Drop current;
    std::optional<DragPeer::Drop> dropped;

    // Goes by our order, not the source's: from {text/plain, text/uri-list} it picks
    // text/uri-list. With none of the three it takes the source's first type, and with no types at
    // all it still names text/uri-list.
    std::string bestType() const {
        const auto& types = current.offeredTypes;
        for (const char* type : {"text/uri-list", "text/plain;charset=utf-8", "text/plain"})
            if (std::find(types.begin(), types.end(), type) != types.end())
                return type;
        return types.empty() ? std::string("text/uri-list") : types.front();
    }

    std::string toDrag;
    wl_data_source* source = nullptr;
    bool finished = false, cancelled = false;

    void fill(int width, int height);
};

namespace {

// The versions matter: damage_buffer needs compositor 4, the pointer's frame event seat 5, and
// drag actions and finish manager 3. An older manager stays unbound, which the constructor
// reports. Of several seats the first is kept.
void peerRegistryGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                        std::uint32_t version) {
    auto& s = *static_cast<DragPeer::State*>(data);
    const std::string_view is = interface;
    if (is == wl_compositor_interface.name)
        s.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    else if (is == wl_shm_interface.name)
        s.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    else if (is == wl_seat_interface.name && !s.seat)
        s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 5));
    else if (is == zwlr_layer_shell_v1_interface.name)
        s.layerShell = static_cast<zwlr_layer_shell_v1*>(
            wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, std::min<std::uint32_t>(version, 3)));
    else if (is == wl_data_device_manager_interface.name && version >= 3)
        s.manager = static_cast<wl_data_device_manager*>(
            wl_registry_bind(registry, name, &wl_data_device_manager_interface, 3));
}

const wl_registry_listener peerRegistryListener = {
    .global = peerRegistryGlobal,
    .global_remove = [](void*, wl_registry*, std::uint32_t) {},
};

const wl_data_source_listener peerSourceListener = {
    .target = [](void*, wl_data_source*, const char*) {},
    .send =
        [](void* data, wl_data_source*, const char*, std::int32_t fd) {
            auto& s = *static_cast<DragPeer::State*>(data);
            [[maybe_unused]] const ssize_t written = write(fd, s.toDrag.data(), s.toDrag.size());
            close(fd);
        },
    .cancelled = [](void* data, wl_data_source*) { static_cast<DragPeer::State*>(data)->cancelled = true; },
    .dnd_drop_performed = [](void*, wl_data_source*) {},
    .dnd_finished = [](void* data, wl_data_source*) { static_cast<DragPeer::State*>(data)->finished = true; },
    .action = [](void*, wl_data_source*, std::uint32_t) {},
};

const wl_pointer_listener peerPointerListener = {
    .enter = [](void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {},
    .leave = [](void*, wl_pointer*, std::uint32_t, wl_surface*) {},
    .motion = [](void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .button =
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t, std::uint32_t state) {
            auto& s = *static_cast<DragPeer::State*>(data);
            // A press of whichever button will do, but `source` is not reset afterwards, so a peer
            // starts one drag at most.
            if (state != WL_POINTER_BUTTON_STATE_PRESSED || s.toDrag.empty() || s.source || !s.device)
                return;
            s.source = wl_data_device_manager_create_data_source(s.manager);
            wl_data_source_add_listener(s.source, &peerSourceListener, &s);
            wl_data_source_offer(s.source, "text/uri-list");
            wl_data_source_set_actions(s.source, WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY);
            // The serial ties the drag to this press, so the call belongs in the button event. The
            // null means no drag icon.
            wl_data_device_start_drag(s.device, s.source, s.surface, nullptr, serial);
        },
    .axis = [](void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {},
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#ifdef WL_POINTER_AXIS_VALUE120_SINCE_VERSION
    .axis_value120 = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
#endif
};

const wl_data_offer_listener peerOfferListener = {
    .offer = [](void* data, wl_data_offer*,
                const char* type) { static_cast<DragPeer::State*>(data)->current.offeredTypes.emplace_back(type); },
    .source_actions =
        [](void* data, wl_data_offer*, std::uint32_t actions) {
            static_cast<DragPeer::State*>(data)->current.offeredActions = actions;
        },
    .action = [](void* data, wl_data_offer*,
                 std::uint32_t action) { static_cast<DragPeer::State*>(data)->current.action = action; },
};

// Runs inside event dispatch, so pump() does not return until the source has sent its data, failed
// or fallen silent.
void peerDropped(DragPeer::State& s) {
    if (!s.offer)
        return;
    int pipe[2];
    if (pipe2(pipe, O_CLOEXEC) != 0)
        return;
    s.current.type = s.bestType();
    wl_data_offer_receive(s.offer, s.current.type.c_str(), pipe[1]);
    // The request holds its own duplicate of the write end. Ours has to go, or read() would not
    // see the end of the data when the source closes its side.
    close(pipe[1]);
    // Without this the request could sit in our own buffer while we wait for its answer.
    wl_display_flush(s.display);
    std::string bytes;
    char chunk[4096];
    for (;;) {
        pollfd ready{pipe[0], POLLIN, 0};
        // Three seconds for each wait, not for the whole transfer. A timeout ends the loop with
        // what has come so far, and that is still recorded as the drop.
        if (poll(&ready, 1, 3000) <= 0)
            break;
        const ssize_t got = read(pipe[0], chunk, sizeof chunk);
        if (got <= 0)
            break;
        bytes.append(chunk, std::size_t(got));
    }
    close(pipe[0]);
    s.current.data = bytes;
    s.dropped = s.current;
    // Finish tells the source that the transfer is over, so it follows the reading and precedes
    // destroy. Clearing the pointer keeps leave and the destructor from destroying the offer
    // again.
    wl_data_offer_finish(s.offer);
    wl_data_offer_destroy(s.offer);
    s.offer = nullptr;
}

const wl_data_device_listener peerDeviceListener = {
    .data_offer =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            auto& s = *static_cast<DragPeer::State*>(data);
            // A new offer is announced before its types and before enter, so the last one's are
            // forgotten here and the listener is added at once to catch what follows.
            s.current = {};
            wl_data_offer_add_listener(offer, &peerOfferListener, &s);
        },
    .enter =
        [](void* data, wl_data_device*, std::uint32_t serial, wl_surface*, wl_fixed_t, wl_fixed_t,
           wl_data_offer* offer) {
            auto& s = *static_cast<DragPeer::State*>(data);
            s.offer = offer;
            if (!offer)
                return;
            // We take copy or move and prefer move. A source that offers copy only (1) shares just
            // 1 & 3 = 1 with us, so the compositor can choose nothing but copy.
            wl_data_offer_accept(offer, serial, s.bestType().c_str());
            wl_data_offer_set_actions(offer,
                                      WL_DATA_DEVICE_MANAGER_DND_ACTION_COPY | WL_DATA_DEVICE_MANAGER_DND_ACTION_MOVE,
                                      WL_DATA_DEVICE_MANAGER_DND_ACTION_MOVE);
        },
    .leave =
        [](void* data, wl_data_device*) {
            auto& s = *static_cast<DragPeer::State*>(data);
            if (s.offer)
                wl_data_offer_destroy(s.offer);
            s.offer = nullptr;
        },
    .motion = [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .drop = [](void* data, wl_data_device*) { peerDropped(*static_cast<DragPeer::State*>(data)); },
    .selection =
        [](void*, wl_data_device*, wl_data_offer* offer) {
            // Clipboard offers arrive on the same device and are not wanted here, but they still
            // have to be destroyed.
            if (offer)
                wl_data_offer_destroy(offer);
        },
};

// The acknowledgement has to come before fill() commits a buffer. Later configures are only
// acknowledged: the buffer keeps its first size.
void peerLayerConfigured(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                         std::uint32_t height) {
    auto& s = *static_cast<DragPeer::State*>(data);
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    if (!s.buffer)
        s.fill(int(width), int(height));
}

const zwlr_layer_surface_v1_listener peerLayerListener = {
    .configure = peerLayerConfigured,
    .closed = [](void*, zwlr_layer_surface_v1*) {},
};

} // namespace

// Makes the surface's buffer in shared memory and commits it. For 200 by 80 that is 200 * 80 * 4 =
// 64000 bytes, 800 to a row. If the memory can't be had, `buffer` stays null and ready() false.
void DragPeer::State::fill(int width, int height) {
    const std::size_t bytes = std::size_t(width) * std::size_t(height) * 4;
    const int fd = memfd_create("harbex-test-peer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
        return;
    void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) {
        close(fd);
        return;
    }
    // Opaque teal: easy to tell from the desktop and the dock.
    auto* p = static_cast<std::uint32_t*>(pixels);
    std::fill(p, p + std::size_t(width) * std::size_t(height), 0xff208080u);
    munmap(pixels, bytes);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
    // The buffer keeps the pool's memory alive, and the pool request carried a duplicate of the
    // descriptor, so both can go now.
    wl_shm_pool_destroy(pool);
    close(fd);
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    wl_surface_commit(surface);
}

DragPeer::DragPeer(QRect area) : state(std::make_unique<State>()) {
    State& s = *state;
    s.area = area;
    s.display = wl_display_connect(nullptr);
    if (!s.display) {
        s.reason = "no compositor to connect to";
        return;
    }
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &peerRegistryListener, &s);
    wl_display_roundtrip(s.display);
    if (!s.compositor || !s.shm || !s.seat || !s.layerShell || !s.manager) {
        s.reason = "the compositor lacks a seat, layer shell or the data device (version 3)";
        return;
    }
    s.pointer = wl_seat_get_pointer(s.seat);
    wl_pointer_add_listener(s.pointer, &peerPointerListener, &s);
    s.device = wl_data_device_manager_get_data_device(s.manager, s.seat);
    wl_data_device_add_listener(s.device, &peerDeviceListener, &s);
    s.surface = wl_compositor_create_surface(s.compositor);
    s.layer = zwlr_layer_shell_v1_get_layer_surface(s.layerShell, s.surface, nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY,
                                                    "harbex-test-peer");
    zwlr_layer_surface_v1_add_listener(s.layer, &peerLayerListener, &s);
    zwlr_layer_surface_v1_set_anchor(s.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
    // The order is top, right, bottom, left. With the top and left anchors, QRect(100, 50, 200,
    // 80) gives a top margin of 50 and a left one of 100.
    zwlr_layer_surface_v1_set_margin(s.layer, area.top(), 0, 0, area.left());
    zwlr_layer_surface_v1_set_size(s.layer, std::uint32_t(area.width()), std::uint32_t(area.height()));
    // -1 ignores the strips that panels reserve, so the margins count from the output's edges.
    zwlr_layer_surface_v1_set_exclusive_zone(s.layer, -1);
    // The first commit must carry no buffer: layer shell wants a configure acknowledged before one
    // is attached.
    wl_surface_commit(s.surface);
    // The first trip is for the configure, whose handler attaches the buffer; the second lets the
    // compositor take that commit in.
    wl_display_roundtrip(s.display);
    wl_display_roundtrip(s.display);
}

// The display goes last, since the other destroy calls need its connection.
DragPeer::~DragPeer() {
    State& s = *state;
    if (s.source)
        wl_data_source_destroy(s.source);
    if (s.offer)
        wl_data_offer_destroy(s.offer);
    if (s.layer)
        zwlr_layer_surface_v1_destroy(s.layer);
    if (s.surface)
        wl_surface_destroy(s.surface);
    if (s.buffer)
        wl_buffer_destroy(s.buffer);
    if (s.device)
        wl_data_device_release(s.device);
    if (s.pointer)
        wl_pointer_release(s.pointer);
    if (s.manager)
        wl_data_device_manager_destroy(s.manager);
    if (s.layerShell)
        zwlr_layer_shell_v1_destroy(s.layerShell);
    if (s.seat)
        wl_seat_destroy(s.seat);
    if (s.shm)
        wl_shm_destroy(s.shm);
    if (s.compositor)
        wl_compositor_destroy(s.compositor);
    if (s.registry)
        wl_registry_destroy(s.registry);
    if (s.display)
        wl_display_disconnect(s.display);
}

bool DragPeer::ready() const { return state->buffer != nullptr; }

const std::string& DragPeer::whyNot() const { return state->reason; }

void DragPeer::pump() {
    if (state->display)
        wl_display_roundtrip(state->display);
}

// Only stores the text, which is read when the receiver asks for the data. While it is empty,
// presses start nothing.
void DragPeer::dragOnPress(std::string uris) { state->toDrag = std::move(uris); }

bool DragPeer::dragFinished() const { return state->finished; }

bool DragPeer::dragCancelled() const { return state->cancelled; }

std::optional<DragPeer::Drop> DragPeer::dropped() const { return state->dropped; }

} // namespace harbex::testing
