/*
 * Sends key events to the compositor through a virtual keyboard device. The constructor finds the
 * seat and the manager, has xkbcommon make a keymap and hands it over in a memory file; only then
 * does `keyboard` exist, and without it the key calls do nothing. type() goes through press(),
 * which is hold() followed by letGo(), and these two wait for the compositor after their request.
 * Keys held and modifiers are not tracked, so the caller has to let go of what it holds.
 */
#include "App/Assembled/Wayland/Support/VirtualKeyboard.h"

#include "virtual-keyboard-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstring>
#include <linux/input-event-codes.h>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

namespace harbex::testing {

struct VirtualKeyboard::State {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;
    zwp_virtual_keyboard_v1* keyboard = nullptr;
    std::string reason;

    // Milliseconds of a clock that does not go back. The cast keeps the low 32 bits, so the value
    // wraps after about 49 days; it serves as an event time, not as a date.
    std::uint32_t now() const {
        using namespace std::chrono;
        return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
};

namespace {

void keyboardGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto& s = *static_cast<VirtualKeyboard::State*>(data);
    if (std::string_view(interface) == wl_seat_interface.name && !s.seat)
        s.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::string_view(interface) == zwp_virtual_keyboard_manager_v1_interface.name)
        s.manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
}

void keyboardGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener keyboardRegistryListener = {.global = keyboardGlobal, .global_remove = keyboardGlobalRemove};

// The kernel's key numbers of the small letters, a to z.
constexpr unsigned letters[26] = {KEY_A, KEY_B, KEY_C, KEY_D, KEY_E, KEY_F, KEY_G, KEY_H, KEY_I,
                                  KEY_J, KEY_K, KEY_L, KEY_M, KEY_N, KEY_O, KEY_P, KEY_Q, KEY_R,
                                  KEY_S, KEY_T, KEY_U, KEY_V, KEY_W, KEY_X, KEY_Y, KEY_Z};

} // namespace

VirtualKeyboard::VirtualKeyboard() : state(std::make_unique<State>()) {
    State& s = *state;
    s.display = wl_display_connect(nullptr);
    if (!s.display) {
        s.reason = "no compositor to connect to";
        return;
    }
    s.registry = wl_display_get_registry(s.display);
    wl_registry_add_listener(s.registry, &keyboardRegistryListener, &s);
    wl_display_roundtrip(s.display);
    if (!s.manager || !s.seat) {
        s.reason = "the compositor offers no virtual keyboards";
        return;
    }
    // The US keymap, as the distribution's keyboard data describe it.
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    // Null names ask xkbcommon for its default rules, model and layout. A failure at either step
    // leaves `text` null, so one check below covers them all.
    xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (!text) {
        s.reason = "no keymap could be made";
    } else {
        // The terminating zero is counted in, since the receiver reads the file as a C string.
        const std::size_t size = std::strlen(text) + 1;
        const int fd = memfd_create("harbex-test-keymap", MFD_CLOEXEC);
        if (fd >= 0 && ::write(fd, text, size) == ssize_t(size)) {
            s.keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(s.manager, s.seat);
            // The keymap has to be sent before the first key: the protocol treats a key without
            // one as an error.
            zwp_virtual_keyboard_v1_keymap(s.keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, std::uint32_t(size));
            wl_display_roundtrip(s.display);
        } else {
            s.reason = "the keymap could not be written";
        }
        if (fd >= 0)
            ::close(fd);
        std::free(text);
    }
    if (keymap)
        xkb_keymap_unref(keymap);
    if (context)
        xkb_context_unref(context);
}

VirtualKeyboard::~VirtualKeyboard() {
    State& s = *state;
    if (s.keyboard)
        zwp_virtual_keyboard_v1_destroy(s.keyboard);
    if (s.seat)
        wl_seat_destroy(s.seat);
    if (s.registry)
        wl_registry_destroy(s.registry);
    if (s.display) {
        // Waits until the compositor has handled the destroy requests, so the device is gone there
        // before the connection closes.
        wl_display_roundtrip(s.display);
        wl_display_disconnect(s.display);
    }
}

bool VirtualKeyboard::ready() const { return state->keyboard != nullptr; }

const std::string& VirtualKeyboard::whyNot() const { return state->reason; }

void VirtualKeyboard::press(unsigned key) {
    hold(key);
    letGo(key);
}

// Sends a single press and no repeats. `key` is the kernel's number as it stands, without the
// offset of 8 that xkb keycodes have.
void VirtualKeyboard::hold(unsigned key) {
    State& s = *state;
    if (!s.keyboard)
        return;
    zwp_virtual_keyboard_v1_key(s.keyboard, s.now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
    wl_display_roundtrip(s.display);
}

void VirtualKeyboard::letGo(unsigned key) {
    State& s = *state;
    if (!s.keyboard)
        return;
    zwp_virtual_keyboard_v1_key(s.keyboard, s.now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
    wl_display_roundtrip(s.display);
}

// The mask replaces the one before: shift | control sends 1 | 4 = 5, and 0 lets all of them go.
// The zeros are the latched and locked modifiers and the layout group.
void VirtualKeyboard::holdModifiers(unsigned mask) {
    State& s = *state;
    if (!s.keyboard)
        return;
    zwp_virtual_keyboard_v1_modifiers(s.keyboard, mask, 0, 0, 0);
    wl_display_roundtrip(s.display);
}

void VirtualKeyboard::type(const std::string& text) {
    for (const char c : text) {
        // The kernel numbers keys by their place on the keyboard, not by the alphabet, hence the
        // table: 'c' - 'a' = 2 finds KEY_C. Other characters are skipped without notice, so "Ab c"
        // types "b c".
        if (c >= 'a' && c <= 'z')
            press(letters[c - 'a']);
        else if (c == ' ')
            press(KEY_SPACE);
    }
}

} // namespace harbex::testing
