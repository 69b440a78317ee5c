// Opens N windows (20 by default) on $DISPLAY and gives each a new title every
// 100 ms until it is ended, as busy apps (terminals, players, browsers) do.
//   TitleChurn [windows] [interval-ms]
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 20;
    const int interval = argc > 2 ? std::atoi(argv[2]) : 100;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(connection))
        return 1;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    // Waits for the server's answer to each name in turn. The reply is the caller's to free;
    // without one the result is XCB_NONE, and freeing null does nothing.
    auto atom = [&](const char* name) {
        auto* reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return value;
    };
    const xcb_atom_t netWmName = atom("_NET_WM_NAME"), utf8 = atom("UTF8_STRING"), netWmPid = atom("_NET_WM_PID");
    const std::uint32_t pid = std::uint32_t(::getpid());
    std::vector<xcb_window_t> windows;
    for (int i = 0; i < count; ++i) {
        const xcb_window_t window = xcb_generate_id(connection);
        const std::uint32_t values[] = {screen->white_pixel};
        // Each window sits 10 pixels further right and down than the one before: the first at 20,
        // 20, the fourth at 50, 50.
        xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 20 + 10 * i, 20 + 10 * i, 320, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, values);
        // WM_CLASS holds two strings, instance and class, each ended by a null. sizeof counts both
        // nulls, giving 22 bytes, where strlen would stop after the first string.
        const char classes[] = "titlechurn\0TitleChurn";
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof classes, classes);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, netWmPid, XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(connection, window);
        windows.push_back(window);
    }
    // Requests wait in a buffer; without a flush the windows might not appear yet.
    xcb_flush(connection);
    for (long tick = 0;; ++tick) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            const std::string title = "Window " + std::to_string(i) + " — tick " + std::to_string(tick);
            // The length is in bytes, as format 8 asks, not in characters: the dash alone takes
            // three in UTF-8.
            xcb_change_property(connection, XCB_PROP_MODE_REPLACE, windows[i], netWmName, utf8, 8,
                                std::uint32_t(title.size()), title.data());
        }
        xcb_flush(connection);
        // The loop's only way out from within: once the display goes away, the program ends
        // normally.
        if (xcb_connection_has_error(connection))
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(interval));
    }
}
