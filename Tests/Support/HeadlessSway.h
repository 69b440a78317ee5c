#pragma once

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace harbex::testing {

// A Wayland compositor of the test's own: sway on its headless backend (no
// screen, no input devices, pixels in memory), with a minimal configuration
// and one output of a given size, in a private runtime folder. While it runs,
// WAYLAND_DISPLAY, SWAYSOCK and XDG_RUNTIME_DIR point at it (and DISPLAY is
// unset, so nothing falls back to an X server), and the old values come back
// when it stops. Its IPC is read through swaymsg, its pixels through grim, and
// native windows are foot terminals the test starts.
//
//     HeadlessSway sway;
//     if (!sway.start())
//         GTEST_SKIP() << sway.whyNot();
//     const pid_t foot = sway.startFoot("harbex.test", "Notes");
//     ASSERT_TRUE(sway.waitForWindow("harbex.test"));
class HeadlessSway {
public:
    struct Options {
        int width = 1280;
        int height = 800;
        // Lines added to the configuration, such as "default_border pixel 2".
        std::vector<std::string> configuration;
    };

    // A window (a view) in sway's tree.
    struct Window {
        long id = 0; // sway's container id, for `[con_id=…]` criteria
        std::string appId;
        std::string title;
        pid_t pid = -1;
        bool focused = false;
        bool visible = false;
        bool fullScreen = false;
        int x = 0, y = 0, width = 0, height = 0; // on the output, in its logical pixels
    };

    struct Result {
        int status = -1; // the exit status, -1 when it did not run
        std::string output;
        bool succeeded() const { return status == 0; }
    };

    HeadlessSway();
    ~HeadlessSway();
    HeadlessSway(const HeadlessSway&) = delete;
    HeadlessSway& operator=(const HeadlessSway&) = delete;

    // Why sway cannot run here (a program missing), or nothing.
    static std::optional<std::string> unavailable();

    // Starts sway and waits until its output is up; false (with whyNot()) when it
    // is missing or does not come up.
    bool start(Options options);
    bool start() { return start(Options{}); }
    // Ends the clients started here, then sway, and puts the environment back.
    void stop();
    bool running() const { return compositor > 0; }
    const std::string& whyNot() const { return reason; }

    const std::string& waylandDisplay() const { return display; }
    const std::string& swaySocket() const { return socket; }
    const std::string& runtimeFolder() const;

    // swaymsg: `swaymsg -t <type> [payload]`; the answer is JSON text.
    Result message(const std::string& type, const std::string& payload = {}) const;
    // A sway command such as "fullscreen enable" or "[app_id=x] focus"; true when
    // every part of it succeeded.
    bool command(const std::string& text) const;
    std::optional<nlohmann::json> tree() const;
    std::optional<nlohmann::json> outputs() const;
    // Every view in the tree, in the tree's order (the scratchpad's too).
    std::vector<Window> windows() const;
    std::optional<Window> window(const std::string& appId) const;
    // Waits (in real time: the compositor runs outside the test's clock) until a
    // window with `appId` is mapped.
    bool waitForWindow(const std::string& appId) const;

    // Starts a native client with this process's environment (so on this
    // compositor); its output goes to a log in the runtime folder. -1 on failure.
    pid_t startClient(const std::string& program, const std::vector<std::string>& arguments);
    // A foot terminal with `appId` and `title` that runs `sleep` (so its title
    // stays as given) until it is closed or stopped.
    pid_t startFoot(const std::string& appId, const std::string& title);
    // Ends a client started here and waits for it.
    void stopClient(pid_t pid);
    // Whether a client started here has exited (reaping it if so).
    bool clientExited(pid_t pid);

    // grim: the whole output, or `geometry` ("x,y wxh"), as a PNG at `path`.
    bool screenshot(const std::string& path, const std::string& geometry = {}) const;

private:
    struct Saved;
    bool fail(std::string why);

    std::unique_ptr<Saved> saved;
    pid_t compositor = -1;
    std::vector<pid_t> clients;
    std::string display, socket, reason;
};

} // namespace harbex::testing
