/*
 * Moves a virtual pointer device and presses its buttons through the compositor. The constructor
 * keeps the output's size, which moveTo() needs to scale its places, and makes the device if the
 * compositor has a manager for it; without the device the calls do nothing. Each action sends its
 * request, closes it with a frame and then waits in sync(), so it has been handled by the time the
 * call returns.
 */
#include "App/Assembled/Wayland/Support/VirtualPointer.h"

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstring>
#include <linux/input-event-codes.h>
#include <string_view>
#include <wayland-client.h>

namespace harbex::testing {

struct VirtualPointer::State {
    int width = 0, height = 0;
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
    zwlr_virtual_pointer_v1* pointer = nullptr;
    std::string reason;

    // Event times in milliseconds, cut to 32 bits, so they wrap after about 49 days.
    std::uint32_t now() const {
        using namespace std::chrono;
        return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    // Every request reaches the compositor, and it has acted on them, before the test looks.
    void sync() { wl_display_roundtrip(display); }
};

namespace {

void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto& s = *static_cast<VirtualPointer::State*>(data);
    if (std::string_view(interface) == wl_seat_interface.name && !s.seat)
        s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::string_view(interface) == zwlr_virtual_pointer_manager_v1_interface.name)
        s.manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void globalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener registryListener = {.global = global, .global_remove = globalRemove};

} // namespace

VirtualPointer::VirtualPointer(int width, int height) : state(std::make_unique<State>()) {
    State& s = *state;
    s.width = width;
    s.height = height;
    s.display = wl_display_connect(nullptr);
    if (!s.display) {
        s.reason = "no compositor to connect to";
        return;
    }
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &registryListener, &s);
    wl_display_roundtrip(s.display);
    // Only the manager is required. The seat may be null in the request below, which leaves the
    // choice of seat to the compositor.
    if (!s.manager) {
        s.reason = "the compositor offers no virtual pointers";
        return;
    }
    s.pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(s.manager, s.seat);
    s.sync();
}

VirtualPointer::~VirtualPointer() {
    State& s = *state;
    if (s.pointer)
        zwlr_virtual_pointer_v1_destroy(s.pointer);
    if (s.manager)
        zwlr_virtual_pointer_manager_v1_destroy(s.manager);
    if (s.seat)
        wl_seat_destroy(s.seat);
    if (s.registry)
        wl_registry_destroy(s.registry);
    if (s.display) {
        // Lets the compositor handle the destroy requests before the connection closes.
        wl_display_roundtrip(s.display);
        wl_display_disconnect(s.display);
    }
}

bool VirtualPointer::ready() const { return state->pointer != nullptr; }

const std::string& VirtualPointer::whyNot() const { return state->reason; }

void VirtualPointer::moveTo(int x, int y) {
    State& s = *state;
    if (!s.pointer)
        return;
    // The place is sent as a fraction of the size: x = 640 with a width of 1280 is the middle.
    // Both coordinates must not be negative, as the cast to unsigned would turn -1 into
    // 4294967295.
    zwlr_virtual_pointer_v1_motion_absolute(s.pointer, s.now(), std::uint32_t(x), std::uint32_t(y),
                                            std::uint32_t(s.width), std::uint32_t(s.height));
    // A frame marks the end of events that belong together; the compositor may hold them back
    // until it comes.
    zwlr_virtual_pointer_v1_frame(s.pointer);
    s.sync();
}

void VirtualPointer::click(bool right) {
    State& s = *state;
    if (!s.pointer)
        return;
    const std::uint32_t button = right ? BTN_RIGHT : BTN_LEFT;
    zwlr_virtual_pointer_v1_button(s.pointer, s.now(), button, WL_POINTER_BUTTON_STATE_PRESSED);
    zwlr_virtual_pointer_v1_frame(s.pointer);
    // The press gets a frame and a round trip of its own, so the compositor has handled it before
    // the release is sent.
    s.sync();
    zwlr_virtual_pointer_v1_button(s.pointer, s.now(), button, WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(s.pointer);
    s.sync();
}

void VirtualPointer::press() { button(true); }

void VirtualPointer::release() { button(false); }

// Left button only, with no record of its state: each press() needs a release() after it, or the
// button stays down. Moves in between make the drag.
void VirtualPointer::button(bool down) {
    State& s = *state;
    if (!s.pointer)
        return;
    zwlr_virtual_pointer_v1_button(s.pointer, s.now(), BTN_LEFT,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(s.pointer);
    s.sync();
}

} // namespace harbex::testing
