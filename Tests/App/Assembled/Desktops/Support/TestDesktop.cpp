/*
 * Runs a private desktop for a test, on X11 or on Wayland, and drives and observes it from outside
 * the application. The X11 side starts its servers and tools as child processes and reads the
 * window manager's state from properties on the root window; the Wayland side passes nearly
 * everything to a headless sway. A desktop must be started before any input, window or screenshot
 * call, because those use connections and devices that start() creates. When start() fails
 * partway, whatever is already running stays up until stop(), which the destructors also call, so
 * stop() copes with parts that were never started.
 */
#include "App/Assembled/Desktops/Support/TestDesktop.h"

#include "App/Assembled/Wayland/Support/VirtualKeyboard.h"
#include "App/Assembled/Wayland/Support/VirtualPointer.h"
#include "Support/HeadlessSway.h"
#include "Support/TemporaryFolder.h"
#include "Support/WaitUntil.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

// Children get the environment as it stands when they are spawned. Openbox, xterm and xdotool are
// given no display argument, so DISPLAY has to be set before any of them starts.
extern char** environ;

namespace harbex::testing {

using namespace std::chrono_literals;

const char* nameOf(TestDesktop::Kind kind) { return kind == TestDesktop::Kind::x11 ? "X11" : "Wayland"; }

namespace {

// Gives the full path of the first match, because posix_spawn does not search PATH.
std::optional<std::string> program(const char* name) {
    for (const char* folder : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string path = std::string(folder) + "/" + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return std::nullopt;
}

// Starts `arguments` in a process group of its own, its output to /dev/null.
pid_t spawn(const std::vector<std::string>& arguments) {
    // These pointers borrow the strings in `arguments`, which outlive the call. The cast only
    // satisfies the signature; posix_spawn does not write to the strings.
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means the child's own pid becomes its group id, which is what lets end() signal the
    // whole group through the negated pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns an error number and may leave `pid` unspecified on failure, so callers
    // get a plain -1 to test.
    return failed ? -1 : pid;
}

// Blocks until the program exits, so one xdotool action has ended before the next begins.
bool run(const std::vector<std::string>& arguments) {
    const pid_t pid = spawn(arguments);
    int status = 0;
    // The pid is tested first because waitpid(-1) would wait for any child and could reap the
    // server or a terminal.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Asks the group to end, then forces it after five seconds. Resetting the caller's pid to -1 makes
// a second call do nothing and keeps a reaped pid, which the system may reuse, from being
// signalled.
void end(pid_t& pid) {
    if (pid <= 0)
        return;
    ::kill(-pid, SIGTERM);
    int status = 0;
    // The WNOHANG wait both tests for the exit and reaps the child, so the blocking wait is needed
    // only after SIGKILL.
    if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 5s, 10ms)) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    pid = -1;
}

void keep(const QImage& image, const std::string& path) { image.save(QString::fromStdString(path)); }

// ---- X11: a private Xvfb, openbox, xterm and xdotool -------------------------

class X11Desktop final : public TestDesktop {
public:
    ~X11Desktop() override { stop(); }

    bool start() override {
        const auto xvfb = program("Xvfb"), openbox = program("openbox");
        xdotool = program("xdotool").value_or("");
        xterm = program("xterm").value_or("");
        if (!xvfb || !openbox || xdotool.empty() || xterm.empty())
            return fail("Xvfb, openbox, xdotool or xterm is missing (scripts/setup.sh installs them)");
        // The server inherits the write end and is told its number. This process closes its own
        // copy after spawning, so a server that dies early ends the read at once instead of using
        // up the timeout.
        int ready[2];
        if (::pipe(ready) != 0)
            return fail("no pipe");
        // The server picks a free display and names it once it takes connections.
        server = spawn({*xvfb, "-displayfd", std::to_string(ready[1]), "-screen", "0",
                        std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp"});
        ::close(ready[1]);
        std::string number;
        pollfd wait{ready[0], POLLIN, 0};
        // Reads a byte at a time up to the newline: "99" and a newline give the display ":99". The
        // ten seconds apply to each byte, and a closed pipe also wakes poll, whereupon read
        // returns 0 and the loop ends.
        while (server > 0 && ::poll(&wait, 1, 10000) > 0) {
            char c = 0;
            if (::read(ready[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }
        ::close(ready[0]);
        if (number.empty())
            return fail("Xvfb did not come up");
        display = ":" + number;
        variables.push_back(std::make_unique<ScopedEnvironment>("DISPLAY", display));
        variables.push_back(std::make_unique<ScopedEnvironment>("WAYLAND_DISPLAY", std::nullopt));
        c = xcb_connect(display.c_str(), nullptr);
        // xcb_connect returns an object even on failure, so the error has to be asked for, and
        // stop() still has to disconnect it.
        if (xcb_connection_has_error(c))
            return fail("no connection to Xvfb");
        root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        manager = spawn({*openbox, "--sm-disable"});
        // Openbox is up once it has worked out the work area, the last of its start.
        if (!waitUntil([&] { return usableArea().has_value(); }, 10s, 20ms))
            return fail("openbox did not take over");
        return true;
    }

    // Clients go first and the server last, so nothing loses its display while it is still being
    // shut down. Each step clears what it ended, which makes repeated calls harmless.
    void stop() override {
        for (pid_t& client : clients)
            end(client);
        clients.clear();
        if (c) {
            xcb_disconnect(c);
            c = nullptr;
        }
        end(manager);
        end(server);
        // Popping from the back undoes the environment changes in the reverse of the order they
        // were made.
        while (!variables.empty())
            variables.pop_back();
    }

    std::map<std::string, std::string> environment() const override {
        return {{"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}, {"XDG_SESSION_TYPE", "x11"}};
    }

    QImage screenshot(const std::string& path) override {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, 0, 0, uint16_t(width), uint16_t(height), ~0u),
            nullptr);
        QImage image;
        // A full picture is 1280 * 800 * 4 = 4,096,000 bytes; a shorter reply gives a null image
        // instead of a read past its end. The QImage only wraps the reply's memory, so copy() must
        // come before the free.
        if (reply && xcb_get_image_data_length(reply) >= width * height * 4) {
            // 24-bit depth in 32-bit pixels: the layout of QImage's RGB32.
            image = QImage(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32).copy();
        }
        free(reply);
        if (!image.isNull())
            keep(image, path);
        return image;
    }

    void moveTo(int x, int y) override { run({xdotool, "mousemove", std::to_string(x), std::to_string(y)}); }
    // X numbers the left button 1 and the right button 3.
    void click(bool right) override { run({xdotool, "click", right ? "3" : "1"}); }
    void type(const std::string& text) override { run({xdotool, "type", "--delay", "30", text}); }
    void pressEscape() override { run({xdotool, "key", "Escape"}); }

    // The class given here is what windowOf() later compares. The long sleep keeps the terminal
    // open until stop(), and `-e` comes last because xterm takes everything after it as the
    // command. The window may not be listed yet when this returns.
    pid_t openWindow(const std::string& appId, const std::string& title) override {
        const pid_t pid = spawn({xterm, "-class", appId, "-T", title, "-e", "sleep", "1000000"});
        if (pid > 0)
            clients.push_back(pid);
        return pid;
    }

    std::optional<Window> window(const std::string& appId) override {
        const auto id = windowOf(appId);
        if (!id)
            return std::nullopt;
        Window found;
        const auto active = values(root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        found.focused = !active.empty() && active.front() == *id;
        const auto states = values(*id, "_NET_WM_STATE", XCB_ATOM_ATOM);
        found.fullScreen = std::find(states.begin(), states.end(), atom("_NET_WM_STATE_FULLSCREEN")) != states.end();
        // Geometry is relative to the parent, which may be the window manager's frame, so only the
        // size is taken from it. The position comes from translating the window's own corner to
        // root coordinates. If either reply is missing, `frame` stays empty.
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(c, xcb_get_geometry(c, *id), nullptr);
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, *id, root, 0, 0), nullptr);
        if (size && at)
            found.frame = QRect(at->dst_x, at->dst_y, size->width, size->height);
        free(size);
        free(at);
        return found;
    }

    // True means the window was found and the request sent; whether it became active shows in
    // window().
    bool focus(const std::string& appId) override {
        const auto id = windowOf(appId);
        if (!id)
            return false;
        // Source 2: a pager or task switcher, which the window manager obeys.
        message(*id, "_NET_ACTIVE_WINDOW", {2, XCB_CURRENT_TIME, 0});
        return true;
    }

    bool setFullScreen(const std::string& appId, bool full) override {
        const auto id = windowOf(appId);
        if (!id)
            return false;
        // The fields are the action (1 adds, 0 removes), the state to change, no second state, and
        // source 2 as in focus().
        message(*id, "_NET_WM_STATE", {full ? 1u : 0u, atom("_NET_WM_STATE_FULLSCREEN"), 0, 2});
        return true;
    }

    // The property holds x, y, width and height for each virtual desktop in turn; the first four
    // values are the first desktop's.
    std::optional<QRect> usableArea() override {
        const auto area = values(root, "_NET_WORKAREA", XCB_ATOM_CARDINAL);
        if (area.size() < 4)
            return std::nullopt;
        return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
    }

private:
    // The 0 lets the server create a missing atom, so a result of 0 means the request itself
    // failed.
    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : 0;
        free(reply);
        return value;
    }
    // An absent property, another type or a failed request all give an empty list. The limit of
    // 1024 counts 32-bit units, while the reply's length is in bytes, hence the division by 4.
    std::vector<std::uint32_t> values(xcb_window_t window, const char* name, xcb_atom_t type) {
        xcb_get_property_reply_t* reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom(name), type, 0, 1024), nullptr);
        std::vector<std::uint32_t> result;
        if (reply && reply->format == 32 && reply->type == type) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            result.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        free(reply);
        return result;
    }
    // The managed client whose WM_CLASS class is `appId`.
    std::optional<xcb_window_t> windowOf(const std::string& appId) {
        for (const std::uint32_t id : values(root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                c, xcb_get_property(c, 0, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr);
            std::string text;
            if (reply)
                text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                            std::size_t(xcb_get_property_value_length(reply)));
            free(reply);
            // Instance, NUL, class, NUL.
            const auto nul = text.find('\0');
            // c_str() cuts the rest at the closing NUL: from "xterm", NUL, "notes", NUL it leaves
            // "notes". The first match in the list wins.
            if (nul != std::string::npos && text.substr(nul + 1).c_str() == appId)
                return id;
        }
        return std::nullopt;
    }
    // Up to five values are sent, and unset ones stay zero.
    void message(xcb_window_t window, const char* type, std::vector<std::uint32_t> data) {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = atom(type);
        for (std::size_t i = 0; i < data.size() && i < 5; ++i)
            event.data.data32[i] = data[i];
        // The event goes to the root window with these masks because that is where the window
        // manager listens for requests about its clients. Without the flush it could sit in xcb's
        // buffer until a later call.
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(c);
    }

    std::string display, xdotool, xterm;
    pid_t server = -1, manager = -1;
    std::vector<pid_t> clients;
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;
    std::vector<std::unique_ptr<ScopedEnvironment>> variables;
};

// ---- Wayland: a headless sway, foot, a virtual pointer and keyboard ---------

class WaylandDesktop final : public TestDesktop {
public:
    ~WaylandDesktop() override { stop(); }

    bool start() override {
        HeadlessSway::Options options;
        options.width = width;
        options.height = height;
        // Qt draws the settings window and the assistant on X11: XWayland, started
        // when the first X client connects.
        options.configuration = {"xwayland enable"};
        if (!sway.start(options))
            return fail(sway.whyNot());
        if (!program("Xwayland"))
            return fail("Xwayland is missing (scripts/setup.sh installs it)");
        // Sway names its X display to the programs it starts.
        const std::string envFile = runtime / "sway-environment";
        // Sway starts the command without waiting for it to finish, so the file is polled below.
        if (!sway.command("exec env > " + envFile))
            return fail("sway runs no command");
        waitUntil(
            [&] {
                // The file may not exist yet, in which case the loop body does not run.
                // "DISPLAY=:1" gives ":1", and a WAYLAND_DISPLAY line does not match because the
                // name must stand at the start.
                std::ifstream in(envFile);
                for (std::string line; std::getline(in, line);)
                    if (line.starts_with("DISPLAY="))
                        xDisplay = line.substr(8);
                return !xDisplay.empty();
            },
            10s, 20ms);
        if (xDisplay.empty())
            return fail("sway named no X display");
        // The seat has a pointer before the dock starts, as a desktop's has.
        pointer = std::make_unique<VirtualPointer>(width, height);
        if (!pointer->ready())
            return fail(pointer->whyNot());
        keyboard = std::make_unique<VirtualKeyboard>();
        if (!keyboard->ready())
            return fail(keyboard->whyNot());
        return true;
    }

    // The devices go before the compositor they act on.
    void stop() override {
        keyboard.reset();
        pointer.reset();
        sway.stop();
    }

    std::map<std::string, std::string> environment() const override {
        // libwayland takes a value that begins with a slash as the socket's path and otherwise
        // looks in XDG_RUNTIME_DIR, so the folder is put in front.
        return {{"WAYLAND_DISPLAY", sway.runtimeFolder() + "/" + sway.waylandDisplay()},
                {"DISPLAY", xDisplay},
                {"SWAYSOCK", ""}};
    }

    QImage screenshot(const std::string& path) override {
        if (!sway.screenshot(path))
            return {};
        // Reads back the file sway wrote and converts it, so that both desktops return the same
        // pixel format.
        return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_RGB32);
    }

    // The input calls use the devices unchecked, so they are valid only between a successful
    // start() and stop().
    void moveTo(int x, int y) override { pointer->moveTo(x, y); }
    void click(bool right) override { pointer->click(right); }
    void type(const std::string& text) override { keyboard->type(text); }
    void pressEscape() override { keyboard->press(KEY_ESC); }

    pid_t openWindow(const std::string& appId, const std::string& title) override {
        return sway.startFoot(appId, title);
    }

    std::optional<Window> window(const std::string& appId) override {
        const auto found = sway.window(appId);
        if (!found)
            return std::nullopt;
        return Window{found->focused, found->fullScreen, QRect(found->x, found->y, found->width, found->height)};
    }

    // Sway reads the quoted value as a regular expression. X11 clients have no app_id, so this
    // reaches native Wayland windows only.
    bool focus(const std::string& appId) override { return sway.command("[app_id=\"" + appId + "\"] focus"); }

    bool setFullScreen(const std::string& appId, bool full) override {
        // Names the wanted state rather than toggling, so repeating a call changes nothing.
        return sway.command("[app_id=\"" + appId + "\"] fullscreen " + (full ? "enable" : "disable"));
    }

    std::optional<QRect> usableArea() override {
        // A workspace's rectangle is its output's less the layer surfaces' exclusive zones.
        const auto answer = sway.message("get_workspaces");
        if (!answer.succeeded())
            return std::nullopt;
        // With exceptions off, malformed output gives a discarded value, which is not an array and
        // so ends as no answer.
        const auto workspaces = nlohmann::json::parse(answer.output, nullptr, false);
        if (!workspaces.is_array())
            return std::nullopt;
        // Only the focused workspace counts. With a 60-pixel strip kept at the bottom, its
        // rectangle would be 1280 by 740 at 0, 0.
        for (const auto& workspace : workspaces)
            if (workspace.value("focused", false) && workspace.contains("rect")) {
                const auto& rect = workspace["rect"];
                return QRect(rect.value("x", 0), rect.value("y", 0), rect.value("width", 0), rect.value("height", 0));
            }
        return std::nullopt;
    }

private:
    HeadlessSway sway;
    TemporaryFolder runtime{"harbex-desktop-test"};
    std::string xDisplay;
    std::unique_ptr<VirtualPointer> pointer;
    std::unique_ptr<VirtualKeyboard> keyboard;
};

} // namespace

// The desktop comes back not yet started; destroying it stops it.
std::unique_ptr<TestDesktop> TestDesktop::make(Kind kind) {
    if (kind == Kind::x11)
        return std::make_unique<X11Desktop>();
    return std::make_unique<WaylandDesktop>();
}

} // namespace harbex::testing
