/* A pointer for the dock benchmarks on a compositor without input devices (a
 * headless sway): a virtual pointer that moves where it is told, in the
 * compositor's own time. Built by dock-on-wayland.sh and wayland-vs-x11.sh.
 *   wayland-pointer WIDTH HEIGHT [move X Y] [sweep LEFT RIGHT Y SECONDS] [click left|right] [sleep MS] ...
 * A sweep goes there and back once at 60 moves a second; a click presses and
 * lets go of a button where the pointer is. */
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>

/* Both are filled in by the registry handler during the first roundtrip. The seat may stay null;
   the manager may not. */
static struct zwlr_virtual_pointer_manager_v1* manager;
static struct wl_seat* seat;

/* Called once for each global the compositor announces. Of several seats the first is kept. The
   manager is bound at version 1, whatever newer version is offered. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data, (void)version;
    if (!strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name))
        manager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    else if (!strcmp(interface, wl_seat_interface.name) && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
}
/* The listener needs an entry for this event even though nothing is done with it, as libwayland
   aborts on an event whose handler is null. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data, (void)registry, (void)name;
}
static const struct wl_registry_listener listener = {global, global_remove};

/* Milliseconds cut to 32 bits, the width of the protocol's timestamps; the value wraps about every
   49.7 days. */
static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    /* These are the extents that absolute positions are measured against, so x 720 with width 1440
       is the middle. */
    const uint32_t width = (uint32_t)atoi(argv[1]), height = (uint32_t)atoi(argv[2]);
    struct wl_display* display = wl_display_connect(NULL);
    if (!display)
        return 1;
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, NULL);
    /* The globals arrive as events; without this wait the manager would still be null at the check
       below. */
    wl_display_roundtrip(display);
    if (!manager)
        return 1;
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
    wl_display_roundtrip(display);
    /* Commands run in the order given. Each branch skips its own arguments, and a word that is
       unknown or lacks arguments is passed over. */
    for (int i = 3; i < argc; ++i) {
        if (!strcmp(argv[i], "move") && i + 2 < argc) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)atoi(argv[i + 1]),
                                                    (uint32_t)atoi(argv[i + 2]), width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
            /* Waits until the compositor has handled the move, so that a click after it lands at
               the new place. */
            wl_display_roundtrip(display);
            i += 2;
        } else if (!strcmp(argv[i], "sweep") && i + 4 < argc) {
            const int left = atoi(argv[i + 1]), right = atoi(argv[i + 2]), y = atoi(argv[i + 3]);
            const int moves = atoi(argv[i + 4]) * 60;
            for (int m = 0; m < moves; ++m) {
                /* Runs from 0 to just under 2, and the part above 1 is mirrored for the way back.
                   In 2 seconds there are 120 moves: move 30 is halfway out, 60 at the right end,
                   90 halfway back. */
                const double phase = (double)m / moves * 2;
                const double x = left + (right - left) * (phase <= 1 ? phase : 2 - phase);
                zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)x, (uint32_t)y, width, height);
                zwlr_virtual_pointer_v1_frame(pointer);
                /* Only sends, without waiting for an answer, so the compositor's speed does not
                   stretch the pace. */
                wl_display_flush(display);
                usleep(16600);
            }
            wl_display_roundtrip(display);
            i += 4;
        } else if (!strcmp(argv[i], "click") && i + 1 < argc) {
            const uint32_t button = !strcmp(argv[i + 1], "right") ? BTN_RIGHT : BTN_LEFT;
            /* Press and release go in separate frames with a roundtrip between them, so the
               compositor handles the press before the release is sent. */
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, WL_POINTER_BUTTON_STATE_PRESSED);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
            zwlr_virtual_pointer_v1_button(pointer, now_ms(), button, WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
            wl_display_roundtrip(display);
            i += 1;
        } else if (!strcmp(argv[i], "sleep") && i + 1 < argc) {
            const long ms = atol(argv[i + 1]);
            /* Splits the time because nanosleep refuses a nanosecond part of a full second or
               more: 1500 becomes 1 second and 500,000,000 nanoseconds. */
            struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
            nanosleep(&pause, NULL);
            i += 1;
        }
    }
    /* The roundtrip after this makes sure the compositor has handled the removal before the
       connection closes. */
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
