// The desktop world against a real X server: Xvfb with small windows whose
// window-manager properties the test sets, the test itself standing in for
// the window manager (it owns the client list and receives the requests).
#include "Foundation/MainQueue.h"
#include "Foundation/Process.h"
#include "Platform/AppAccessibility.h"
#include "Platform/DesktopApps.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/X11Desktop.h"
#include "PlatformTestSupport.h"
#include "Support/PrivateBus.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// A private X server for one test, on a display number it picks itself
// (tests run side by side). It must not reset when its last client leaves,
// or the connections that follow fail while it does.
class VirtualScreen {
public:
    // Leaves `display` empty when Xvfb is missing, does not start or reports no number; the
    // fixture takes that as the sign to skip.
    VirtualScreen() {
        auto xvfb = DesktopApps::findProgram("Xvfb");
        int pipe[2];
        if (!xvfb || ::pipe2(pipe, O_CLOEXEC) != 0)
            return;
        // With "-displayfd 1" the server writes the number it chose to its standard output, which
        // is the pipe's write end here. Our own copy of that end is closed right after, so that
        // reading meets the end of the file if the server dies early.
        auto process = Process::spawnDetached(
            *xvfb, {"-displayfd", "1", "-screen", "0", "640x480x24", "-nolisten", "tcp", "-noreset"}, std::nullopt, {},
            DetachedOutput{pipe[1], -1});
        ::close(pipe[1]);
        std::string number;
        if (process) {
            server.emplace(std::move(*process));
            pollfd ready{pipe[0], POLLIN, 0};
            char c = 0;
            // Takes one byte at a time up to the line's end, waiting at most ten seconds for each.
            // "99" and a newline give ":99"; a timeout or a closed pipe ends the loop with
            // whatever was read so far.
            while (::poll(&ready, 1, 10'000) > 0 && ::read(pipe[0], &c, 1) == 1 && c != '\n')
                number += c;
        }
        ::close(pipe[0]);
        if (!number.empty())
            display = ":" + number;
    }
    ~VirtualScreen() {
        if (server)
            ::kill(server->pid(), SIGTERM);
    }
    std::string display;

private:
    std::optional<RunningProcess> server;
};

// The test's own connection: makes windows and plays the window manager.
class FakeWindowManager {
public:
    // Needs a display that is already accepting connections, as the setup data is read straight
    // away to find the root window.
    explicit FakeWindowManager(const std::string& display) {
        xcb = xcb_connect(display.c_str(), nullptr);
        root = xcb_setup_roots_iterator(xcb_get_setup(xcb)).data->root;
        // Requests of other clients to the root come here as a window manager gets them.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        // X lets one client at a time select substructure redirect on a window, so a screen can
        // have just one of these managers. The redirect leaves out the client that selected it,
        // which is why the windows made below are mapped directly.
        xcb_change_window_attributes(xcb, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(xcb);
    }
    ~FakeWindowManager() { xcb_disconnect(xcb); }

    // Creates the atom if the server does not know it yet. Waiting for the reply also means that
    // the server has handled everything sent earlier on this connection.
    xcb_atom_t atom(const char* name) {
        auto reply =
            xcb_intern_atom_reply(xcb, xcb_intern_atom(xcb, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply->atom;
        std::free(reply);
        return value;
    }

    // Makes and maps a window of 200 by 100 at (10, 20). The pid is just a property, so a test
    // that only reads properties can give a number such as 4242, while one that follows running
    // apps needs a live process from child(). The window joins the managed ones once
    // setClientList() names it.
    xcb_window_t window(const std::string& title, pid_t pid, const std::string& instance, const std::string& cls,
                        std::uint32_t color = 0xff0000) {
        const xcb_window_t id = xcb_generate_id(xcb);
        const std::uint32_t values[] = {color};
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, id, root, 10, 20, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        setTitle(id, title);
        const std::uint32_t pidValue = std::uint32_t(pid);
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pidValue);
        // WM_CLASS is two strings in one property, each ended by a NUL that counts towards the
        // length: "xterm" and "XTerm" make 6 + 6 = 12 bytes.
        const std::string classes = instance + '\0' + cls + '\0';
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(classes.size()), classes.data());
        xcb_map_window(xcb, id);
        xcb_flush(xcb);
        return id;
    }

    // The length is in bytes and no NUL is sent: "Front ✓" goes out as 9 bytes, three of them for
    // the tick. On a window already followed, this is also how a title change is caused.
    void setTitle(xcb_window_t id, const std::string& title) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8,
                            std::uint32_t(title.size()), title.data());
        xcb_flush(xcb);
    }
    void setText(xcb_window_t id, const char* property, const std::string& text) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom(property), atom("UTF8_STRING"), 8,
                            std::uint32_t(text.size()), text.data());
        xcb_flush(xcb);
    }
    // Replaces the whole list, so states left out are cleared; an empty list clears them all while
    // the property itself remains.
    void setAtoms(xcb_window_t id, const char* property, const std::vector<const char*>& names) {
        std::vector<xcb_atom_t> atoms;
        for (const char* name : names)
            atoms.push_back(atom(name));
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom(property), XCB_ATOM_ATOM, 32,
                            std::uint32_t(atoms.size()), atoms.data());
        xcb_flush(xcb);
    }
    // Bottom to top, as the window manager keeps it.
    void setClientList(const std::vector<xcb_window_t>& windows) {
        // Both lists get the same order, though they are two separate changes and a follower may
        // read between them. A window left out is no longer managed, but it is not destroyed.
        for (const char* name : {"_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING"})
            xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, root, atom(name), XCB_ATOM_WINDOW, 32,
                                std::uint32_t(windows.size()), windows.data());
        xcb_flush(xcb);
    }
    // Only the property changes: neither the stacking nor the real input focus moves, so a test
    // can make a window active that is not on top.
    void setActive(xcb_window_t window) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1,
                            &window);
        xcb_flush(xcb);
    }
    void setCardinal(xcb_window_t id, const char* property, std::uint32_t value) {
        xcb_change_property(xcb, XCB_PROP_MODE_REPLACE, id, atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(xcb);
    }
    // The requests that reached the window manager: (message type name, window);
    // the first number each carried stays in `firstNumbers`.
    std::vector<std::pair<std::string, xcb_window_t>> requests() {
        // Returns what has arrived so far without waiting, and hands out each request once.
        // Callers that expect something call it repeatedly and add up the results; calling it and
        // dropping the result clears what came before.
        std::vector<std::pair<std::string, xcb_window_t>> found;
        while (xcb_generic_event_t* event = xcb_poll_for_event(xcb)) {
            // The top bit marks an event sent by another client rather than made by the server, as
            // these requests are. Masking it off turns 0xA1 into 0x21, which is 33, the client
            // message type.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
                firstNumbers.push_back(message->data.data32[0]);
                // The message carries its type as a number, so the name takes a round trip; events
                // that arrive meanwhile stay queued for the next poll. The name has no NUL at its
                // end, so its length is passed along.
                auto name = xcb_get_atom_name_reply(xcb, xcb_get_atom_name(xcb, message->type), nullptr);
                found.emplace_back(std::string(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name)),
                                   message->window);
                std::free(name);
            }
            std::free(event);
        }
        return found;
    }
    // A startup notification as an app sends it when its start is complete.
    void sendStartupMessage(const std::string& text) {
        // A window of its own marks the pieces as belonging to one message. It is never mapped.
        const xcb_window_t sender = xcb_generate_id(xcb);
        xcb_create_window(xcb, XCB_COPY_FROM_PARENT, sender, root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        std::string message = text + '\0';
        // A client message holds 20 bytes, so the text goes in pieces, the first under the BEGIN
        // type and the rest under the other. A text of 44 bytes becomes 45 with its NUL and is
        // sent as 20, 20 and 5; the NUL tells the receiver that the message is complete, and the
        // zeroed event fills the last piece.
        for (std::size_t at = 0; at < message.size(); at += 20) {
            xcb_client_message_event_t event{};
            event.response_type = XCB_CLIENT_MESSAGE;
            event.format = 8;
            event.window = sender;
            event.type = atom(at == 0 ? "_NET_STARTUP_INFO_BEGIN" : "_NET_STARTUP_INFO");
            std::memcpy(event.data.data8, message.data() + at, std::min<std::size_t>(20, message.size() - at));
            // Goes to the clients that listen for property changes on the root, which is how a
            // launcher hears of it.
            xcb_send_event(xcb, 0, root, XCB_EVENT_MASK_PROPERTY_CHANGE, reinterpret_cast<const char*>(&event));
        }
        xcb_flush(xcb);
    }

    xcb_connection_t* xcb = nullptr;
    xcb_window_t root = 0;
    // Grows with each requests() call and is not emptied by it, so a test that reads it clears it
    // first.
    std::vector<std::uint32_t> firstNumbers;
};

// Reads the file as bytes and keeps the NULs that separate the entries of "environ". A process
// that is gone gives an empty text.
std::string processText(pid_t pid, const char* file) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace

// Gives each test an X server, a folder of application entries and a workspace of its own. A test
// either reads the screen directly through X11Desktop or calls follow(), after which the manager's
// property changes turn into windows in `server` and running apps in `workspace`.
class DesktopWindowsTests : public PlatformFixture {
protected:
    // Declared before the other members so that it is destroyed after them: the manager's
    // connection has to close while the X server still runs.
    VirtualScreen screen;
    std::string data = folder / "data";
    std::string bin = folder / "bin";
    ScopedEnvironment dataHome{"XDG_DATA_HOME", data};
    // Names a folder the fixture does not create, so that applications installed on the machine
    // stay out of the results.
    ScopedEnvironment dataDirs{"XDG_DATA_DIRS", folder / "none"};
    // Optional because the display's number is known only after the screen has started; SetUp()
    // fills it in.
    std::optional<ScopedEnvironment> display;
    std::unique_ptr<FakeWindowManager> manager;
    ManualClock clock;
    // Receives the windows while the workspace follows the desktop, so it has to outlive
    // `workspace`.
    WindowServer server;
    std::unique_ptr<Workspace> workspace;
    std::vector<RunningProcess> children;

    void SetUp() override {
        PlatformFixture::SetUp();
        // The skip leaves `manager` and `workspace` null. The body does not run then, but
        // TearDown() still does and has to cope with that.
        if (screen.display.empty())
            GTEST_SKIP() << "No X server could be started (Xvfb is missing).";
        display.emplace("DISPLAY", screen.display);
        manager = std::make_unique<FakeWindowManager>(screen.display);
        write(data + "/applications/xterm.desktop",
              "[Desktop Entry]\nType=Application\nName=XTerm\nExec=xterm\nIcon=xterm\n");
        // The list of installed applications is shared by the whole process. It is dropped once
        // the entry is written, so that the next lookup reads this test's folders.
        DesktopApps::forgetShared();
        workspace = std::make_unique<Workspace>();
    }
    void TearDown() override {
        // The workspace goes first, so the deaths of the children below are not reported to it.
        // The application list is dropped last, or the next test could find entries of this one's
        // folder.
        workspace.reset();
        for (auto& child : children)
            ::kill(child.pid(), SIGKILL);
        DesktopApps::forgetShared();
    }

    // A real process to own windows, so that the workspace sees it alive.
    pid_t child() {
        // Sleeps far longer than a test takes. The handle is kept so that process() can end the
        // child and wait for it, and so that TearDown() can kill what is left.
        auto process = Process::spawnDetached("/bin/sleep", {"1000"});
        EXPECT_TRUE(process);
        const pid_t pid = process->pid();
        children.push_back(std::move(*process));
        return pid;
    }
    // The pid must come from child(). The reference points into the vector, so it is not valid
    // after another child() call.
    RunningProcess& process(pid_t pid) {
        return *std::find_if(children.begin(), children.end(), [pid](RunningProcess& p) { return p.pid() == pid; });
    }

    // Call this before making windows whose launch events matter, so that the workspace sees them
    // appear.
    void follow() {
        auto x11 = X11Desktop::connect(screen.display);
        ASSERT_TRUE(x11);
        workspace->followDesktop(std::shared_ptr<X11Desktop>(std::move(x11)), server);
    }

    // Waits up to ten seconds for the app to be listed and gives null if it is not, which is why
    // callers assert the result.
    RunningApplicationRef appFor(pid_t pid) {
        clock.runUntil([&] { return workspace->runningApplication(pid) != nullptr; }, 10);
        return workspace->runningApplication(pid);
    }
};

TEST_F(DesktopWindowsTests, ReadsTheWindowManagersWindows) {
    auto desktop = X11Desktop::connect(screen.display);
    ASSERT_TRUE(desktop);
    // The fake manager has already claimed the root's requests but has set no property yet, and
    // that alone does not count as a window manager.
    EXPECT_FALSE(desktop->hasWindowManager());
    const auto back = manager->window("Back", 4242, "xterm", "XTerm");
    const auto front = manager->window("Front ✓", 4242, "xterm", "XTerm");
    const auto panel = manager->window("Panel", 4243, "panel", "Panel");
    manager->setAtoms(panel, "_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DOCK"});
    const auto skipped = manager->window("Tool", 4242, "xterm", "XTerm");
    manager->setAtoms(skipped, "_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR"});
    manager->setAtoms(back, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_FULLSCREEN"});
    manager->setClientList({back, panel, skipped, front});
    manager->setActive(front);

    // The list was given bottom to top, so the snapshot turns it round: front 0, skipped 1, panel
    // 2, back 3. Windows that are not an app's own are still in it, only marked.
    const X11Snapshot shot = desktop->read();
    ASSERT_EQ(shot.windows.size(), 4u);
    EXPECT_EQ(shot.windows[0].id, front) << "front to back";
    EXPECT_EQ(shot.windows[0].title, "Front ✓");
    EXPECT_EQ(shot.windows[0].pid, 4242);
    EXPECT_EQ(shot.windows[0].wmInstance, "xterm");
    EXPECT_EQ(shot.windows[0].wmClass, "XTerm");
    EXPECT_EQ(shot.windows[0].frame, Rect(10, 20, 200, 100));
    EXPECT_TRUE(shot.windows[0].isAppWindow);
    EXPECT_FALSE(shot.windows[1].isAppWindow) << "a window the task list skips";
    EXPECT_FALSE(shot.windows[2].isAppWindow) << "a dock";
    EXPECT_TRUE(shot.windows[3].minimized);
    EXPECT_TRUE(shot.windows[3].fullScreen);
    EXPECT_EQ(shot.active, front);
    EXPECT_EQ(shot.screen, (Size{640, 480}));

    // A window that names its app's entry, as GTK and KDE applications do.
    const auto gtk = manager->window("Editor", 4244, "mousepad", "Mousepad");
    manager->setText(gtk, "_GTK_APPLICATION_ID", "org.xfce.mousepad");
    const auto kde = manager->window("Viewer", 4245, "gwenview", "gwenview");
    manager->setText(kde, "_KDE_NET_WM_DESKTOP_FILE", "org.kde.gwenview");
    manager->setClientList({back, panel, skipped, front, gtk, kde});
    free(xcb_get_input_focus_reply(manager->xcb, xcb_get_input_focus(manager->xcb), nullptr)); // all of it arrived
    const X11Snapshot named = desktop->read();
    ASSERT_EQ(named.windows.size(), 6u);
    // The two new windows were put on top, so the viewer is 0, the editor 1 and the old front
    // window 2, which names no entry.
    EXPECT_EQ(named.windows[1].applicationID, "org.xfce.mousepad");
    EXPECT_EQ(named.windows[0].applicationID, "org.kde.gwenview");
    EXPECT_EQ(named.windows[2].applicationID, "");
    // Puts `front` back on top, as the check below looks for the new title in the first window.
    manager->setClientList({back, panel, skipped, front});

    // Following: a change arrives as a new snapshot.
    std::mutex mutex;
    std::vector<X11Snapshot> seen;
    // The handler may be called from another thread than the test's, so both sides take the lock
    // around `seen`.
    desktop->start([&](X11Snapshot snapshot) {
        std::lock_guard lock(mutex);
        seen.push_back(std::move(snapshot));
    });
    manager->setTitle(front, "Renamed");
    EXPECT_TRUE(waitUntil([&] {
        std::lock_guard lock(mutex);
        // Looks at the latest snapshot alone, since several may arrive before the one with the new
        // title.
        return !seen.empty() && !seen.back().windows.empty() && seen.back().windows[0].title == "Renamed";
    }));
    // Following has to end before `seen` and `mutex` go out of scope, as the handler refers to
    // both.
    desktop->stop();
}

TEST_F(DesktopWindowsTests, WindowsBecomeRunningAppsThatFollowChanges) {
    follow();
    const pid_t pid = child();
    std::vector<std::string> notifications;
    auto token = server.accessibilityNotification.connect(
        [&](pid_t, std::string name, std::uint32_t) { notifications.push_back(std::move(name)); });
    std::vector<std::string> events;
    std::vector<Subscription> observers;
    // Each handler copies `name`, because the loop's variable changes, and all of them write to
    // one list so that the order between different notifications can be checked.
    for (const char* name :
         {WorkspaceNotification::willLaunchApplication, WorkspaceNotification::didLaunchApplication,
          WorkspaceNotification::didActivateApplication, WorkspaceNotification::didHideApplication,
          WorkspaceNotification::didUnhideApplication, WorkspaceNotification::didTerminateApplication})
        observers.push_back(workspace->notificationCenter.observe(
            name, [&events, name](const Notification&) { events.push_back(name); }));

    const auto first = manager->window("Shell", pid, "xterm", "XTerm");
    const auto second = manager->window("Logs", pid, "xterm", "XTerm");
    manager->setClientList({first, second});
    manager->setActive(second);

    auto app = appFor(pid);
    ASSERT_TRUE(app);
    EXPECT_EQ(app->bundlePath(), data + "/applications/xterm.desktop");
    EXPECT_EQ(app->bundleIdentifier(), "xterm.desktop");
    EXPECT_EQ(app->localizedName(), "XTerm");
    EXPECT_TRUE(app->isFinishedLaunching());
    // The window list and the active window are set one after the other, so the app may be listed
    // a moment before it counts as active.
    ASSERT_TRUE(clock.runUntil([&] { return app->isActive(); }));
    auto windows = server.windows(pid);
    ASSERT_EQ(windows.size(), 2u);
    EXPECT_EQ(windows[0].title, "Logs");
    EXPECT_EQ(server.focusedWindow(pid), second);
    // An app found through its windows gets the same launch notifications, in the same order, as
    // one the workspace starts itself, and each arrives once.
    EXPECT_EQ(events, (std::vector<std::string>{WorkspaceNotification::willLaunchApplication,
                                                WorkspaceNotification::didLaunchApplication,
                                                WorkspaceNotification::didActivateApplication}));

    // A title change reaches the window list and Accessibility's listeners.
    manager->setTitle(first, "Shell 2");
    ASSERT_TRUE(clock.runUntil([&] { return server.window(first) && server.window(first)->title == "Shell 2"; }));
    EXPECT_NE(std::find(notifications.begin(), notifications.end(), "AXTitleChanged"), notifications.end());

    // Every window minimised: the app counts as hidden.
    manager->setAtoms(first, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
    manager->setAtoms(second, "_NET_WM_STATE", {"_NET_WM_STATE_HIDDEN"});
    // Hidden is worked out from the windows: it takes both being minimised, and restoring the
    // first one alone is enough to end it below.
    ASSERT_TRUE(clock.runUntil([&] { return app->isHidden(); }));
    EXPECT_TRUE(server.window(first)->minimized);
    manager->setAtoms(first, "_NET_WM_STATE", {});
    ASSERT_TRUE(clock.runUntil([&] { return !app->isHidden(); }));

    // The process ends with its windows gone: the app terminates.
    manager->setClientList({});
    // A killed child keeps its pid as a zombie until someone waits for it, so both calls are
    // needed before the process counts as gone.
    process(pid).kill();
    process(pid).wait();
    ASSERT_TRUE(clock.runUntil([&] { return server.windows(pid).empty(); }));
    clock.advance(2.1);
    EXPECT_TRUE(app->isTerminated());
    EXPECT_TRUE(server.windows(pid).empty());
    EXPECT_EQ(events.back(), WorkspaceNotification::didTerminateApplication);
}

// An app found on screen ends as its process ends, its window still listed, as the
// kernel tells: no look every few seconds is needed to find it gone.
TEST_F(DesktopWindowsTests, AnAppFoundOnScreenEndsAsItsProcessEnds) {
    follow();
    const pid_t pid = child();
    const auto window = manager->window("Shell", pid, "xterm", "XTerm");
    manager->setClientList({window});
    auto app = appFor(pid);
    ASSERT_TRUE(app);
    // Lets half a virtual second of pending work run first, so that the app is known to be settled
    // and alive before its process is killed.
    clock.advance(0.5);
    ASSERT_FALSE(app->isTerminated());

    process(pid).kill();
    process(pid).wait();
    // Waits in real time and leaves the virtual clock where it is, so no timer can be what finds
    // the process gone. The window is still on the client list as well.
    EXPECT_TRUE(clock.runUntil([&] { return app->isTerminated(); }, 10)) << "virtual time stands still";
}

TEST_F(DesktopWindowsTests, RequestsReachTheWindowManager) {
    follow();
    const pid_t pid = child();
    const auto first = manager->window("One", pid, "xterm", "XTerm");
    const auto second = manager->window("Two", pid, "xterm", "XTerm");
    manager->setClientList({first, second});
    auto app = appFor(pid);
    ASSERT_TRUE(app);
    // Throws away whatever arrived while the windows were set up, so that the counts below start
    // from nothing.
    manager->requests();

    // Activating asks for the app's front window.
    std::vector<std::pair<std::string, xcb_window_t>> seen;
    // requests() hands out each request once, so the results of all the polls are gathered in
    // `seen`. It waits for at least `count` entries, and a test clears `seen` between steps.
    auto collect = [&](std::size_t count) {
        return waitUntil([&] {
            auto more = manager->requests();
            seen.insert(seen.end(), more.begin(), more.end());
            return seen.size() >= count;
        });
    };
    EXPECT_TRUE(app->activate());
    ASSERT_TRUE(collect(1));
    // `second` was last in the client list, so it is the front window.
    EXPECT_EQ(seen.back(), std::make_pair(std::string("_NET_ACTIVE_WINDOW"), second));

    // Hiding minimises every window.
    seen.clear();
    EXPECT_TRUE(app->hide());
    ASSERT_TRUE(collect(2));
    EXPECT_EQ(seen[0].first, "WM_CHANGE_STATE");
    EXPECT_EQ(seen[1].first, "WM_CHANGE_STATE");

    // Quit asks each window to close; once none is left, the process is ended.
    seen.clear();
    EXPECT_TRUE(app->terminate());
    ASSERT_TRUE(collect(2));
    // The windows are asked front to back, so `second` comes before `first`.
    EXPECT_EQ(seen[0], std::make_pair(std::string("_NET_CLOSE_WINDOW"), second));
    EXPECT_EQ(seen[1], std::make_pair(std::string("_NET_CLOSE_WINDOW"), first));
    manager->setClientList({});
    // Both conditions matter: the workspace has to have seen the windows go, yet still list the
    // app, because its process has not ended.
    ASSERT_TRUE(clock.runUntil([&] { return workspace->runningApplication(pid) && server.windows(pid).empty(); }));
    EXPECT_TRUE(process(pid).isRunning()) << "still running within the grace";
    clock.advance(Workspace::quitGrace + 0.1);
    auto exit = process(pid).waitFor(5);
    ASSERT_TRUE(exit);
    // The signal shows who ended it: SIGTERM comes from the quit, while the fixture's own clean-up
    // uses SIGKILL.
    EXPECT_EQ(exit->signal, SIGTERM);
}

TEST_F(DesktopWindowsTests, RaisingAWindowAsksForItAloneAndItsFocusIsTheWindowManagers) {
    follow();
    const pid_t pid = child();
    const auto first = manager->window("One", pid, "xterm", "XTerm");
    const auto second = manager->window("Two", pid, "xterm", "XTerm");
    manager->setClientList({first, second});
    manager->setActive(second);
    auto app = appFor(pid);
    ASSERT_TRUE(app);
    ASSERT_TRUE(clock.runUntil([&] { return app->isActive(); }));
    manager->requests();

    // The window activator's steps for the back window: raise, main, focus, frontmost.
    SimulatedWorld world;
    world.setPermission(Permission::accessibility, PermissionStatus::allowed);
    AppAccessibility accessibility(server, world);
    const AXElement back{AXElement::Role::window, pid, first};
    // Each of the four steps reports success by itself, though together they may send just one
    // request to the window manager.
    EXPECT_TRUE(accessibility.raise(back));
    EXPECT_TRUE(accessibility.setMain(back));
    EXPECT_TRUE(accessibility.setFocused(back));
    EXPECT_TRUE(accessibility.setFrontmost(pid));
    // Gives any request put off to a later time the chance to go out, so that it would be counted
    // below.
    clock.advance(0.5);
    std::vector<std::pair<std::string, xcb_window_t>> seen;
    // Waits for a second request that should not come, so a passing run uses the full 500
    // milliseconds; the result is left unread on purpose.
    waitUntil(
        [&] {
            auto more = manager->requests();
            seen.insert(seen.end(), more.begin(), more.end());
            return seen.size() > 1;
        },
        std::chrono::milliseconds(500));
    EXPECT_EQ(seen, (std::vector<std::pair<std::string, xcb_window_t>>{{"_NET_ACTIVE_WINDOW", first}}))
        << "one request, for the raised window";

    // The window manager has not answered: the focus stays where it says.
    ASSERT_TRUE(accessibility.focusedWindow(pid));
    // Asking for `first` does not change the answer: it follows the active window property, which
    // still names `second` until setActive() below.
    EXPECT_EQ(accessibility.focusedWindow(pid)->window, second);
    manager->setActive(first);
    ASSERT_TRUE(waitUntil([&] {
        auto focused = accessibility.focusedWindow(pid);
        return focused && focused->window == first;
    }));
}

TEST_F(DesktopWindowsTests, TheProcessesOfOneAppAreOneAppWithEveryWindow) {
    follow();
    // All five run the same sleep program. What tells the apps apart is the window class: three
    // windows match the xterm entry, while the editor and the viewer match none.
    const pid_t first = child(), second = child(), third = child(), editor = child(), viewer = child();
    const auto one = manager->window("One", first, "xterm", "XTerm");
    const auto two = manager->window("Two", second, "xterm", "XTerm");
    const auto notes = manager->window("Notes", editor, "editor", "Editor");
    const auto pictures = manager->window("Pictures", viewer, "viewer", "Viewer");
    const auto three = manager->window("Three", third, "xterm", "XTerm");
    manager->setClientList({one, two, notes, pictures, three});
    manager->setActive(two);

    // Counts the live apps of the xterm entry, so it can be asked again after one process ends
    // without finding the terminated app.
    auto xterms = [&] {
        std::vector<RunningApplicationRef> found;
        for (const auto& app : workspace->runningApplications.get())
            if (app->bundleIdentifier() == "xterm.desktop" && !app->isTerminated())
                found.push_back(app);
        return found;
    };
    // Three apps are expected from five processes. Waiting for the focus too makes sure the active
    // window has been read before the checks.
    ASSERT_TRUE(clock.runUntil(
        [&] {
            return workspace->runningApplications.get().size() >= 3 && workspace->frontmostApplication() &&
                   server.focusedWindow(workspace->frontmostApplication()->processIdentifier()) == two;
        },
        10));
    ASSERT_EQ(xterms().size(), 1u) << "three processes, one app";
    const auto app = xterms().front();
    // "Three" is on top although "Two" is active: the stacking picks the process the app is known
    // by, and the active window only decides the focus.
    EXPECT_EQ(app->processIdentifier(), third) << "known by the process of its front window";
    std::vector<std::string> titles;
    for (const auto& window : server.windows(app->processIdentifier()))
        titles.push_back(window.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Three", "Two", "One"}));
    EXPECT_TRUE(app->isActive()) << "the active window is one of its own";
    EXPECT_EQ(server.focusedWindow(app->processIdentifier()), two);
    ASSERT_TRUE(workspace->runningApplication(editor)) << "another app's process stays its own";
    EXPECT_EQ(server.windows(editor).size(), 1u);
    EXPECT_TRUE(workspace->runningApplication(viewer)) << "one program without an entry runs apps of two classes";

    // The process it is known by ends: the app goes on in the others.
    manager->setClientList({one, two, notes, pictures});
    process(third).kill();
    process(third).wait();
    clock.advance(2.1);
    // The app that goes on is a new object, so the old one can report itself terminated while the
    // new one holds "One" and "Two".
    ASSERT_TRUE(clock.runUntil([&] { return xterms().size() == 1 && xterms().front() != app; }, 10));
    EXPECT_TRUE(app->isTerminated());
    EXPECT_EQ(server.windows(xterms().front()->processIdentifier()).size(), 2u);
}

TEST_F(DesktopWindowsTests, ActivatingAnAppPrefersThisWorkspaceAndShowsAnotherBeforeActivatingThere) {
    struct Case {
        const char* name;
        std::uint32_t backDesktop, frontDesktop;
        bool expectSwitch;
        int expectWindow; // 0 back, 1 front
    };
    // The current workspace is 0 in each case. In the second, the front window is on 2 and the
    // back one on 0, so the back one is activated and no switch is asked for; in the third both
    // are on 2, so the switch comes first.
    const Case cases[] = {
        {"both on this workspace: the front one", 0, 0, false, 1},
        {"the front one elsewhere: the one here", 0, 2, false, 0},
        {"all elsewhere: their workspace, then the front one", 2, 2, true, 1},
        {"on every workspace: no switch", 0xFFFFFFFF, 0xFFFFFFFF, false, 1},
    };
    follow();
    manager->setCardinal(manager->root, "_NET_CURRENT_DESKTOP", 0);
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const pid_t pid = child();
        const auto back = manager->window("Back", pid, "xterm", "XTerm");
        const auto front = manager->window("Front", pid, "xterm", "XTerm");
        manager->setCardinal(back, "_NET_WM_DESKTOP", test.backDesktop);
        manager->setCardinal(front, "_NET_WM_DESKTOP", test.frontDesktop);
        manager->setClientList({back, front});
        auto app = appFor(pid);
        ASSERT_TRUE(app);
        // Activation picks by workspace, so the window's place has to be known first. Only a
        // window on workspace 2 is off screen here; 0 is the current one, and 0xFFFFFFFF is on all
        // of them.
        ASSERT_TRUE(clock.runUntil([&] {
            auto shown = server.window(front);
            return shown && shown->isOnScreen == (test.frontDesktop != 2);
        }));
        // Clears both the requests and the numbers kept from them, so that the first number below
        // belongs to this case.
        manager->requests();
        manager->firstNumbers.clear();

        EXPECT_TRUE(app->activate());
        std::vector<std::pair<std::string, xcb_window_t>> seen;
        // Ends as soon as the expected number of requests is there. The exact comparison below
        // then also checks their order, the switch before the activation.
        waitUntil(
            [&] {
                auto more = manager->requests();
                seen.insert(seen.end(), more.begin(), more.end());
                return seen.size() >= (test.expectSwitch ? 2u : 1u);
            },
            std::chrono::seconds(2));
        std::vector<std::pair<std::string, xcb_window_t>> expected;
        if (test.expectSwitch)
            expected.emplace_back("_NET_CURRENT_DESKTOP", manager->root);
        expected.emplace_back("_NET_ACTIVE_WINDOW", test.expectWindow ? front : back);
        EXPECT_EQ(seen, expected);
        if (test.expectSwitch && !manager->firstNumbers.empty()) {
            EXPECT_EQ(manager->firstNumbers.front(), 2u) << "the window's workspace";
        }
        // Each case ends its app before the next begins; otherwise the next case's windows, of the
        // same class, would join this app instead of making one of their own.
        manager->setClientList({});
        process(pid).kill();
        process(pid).wait();
        clock.advance(2.1);
        ASSERT_TRUE(clock.runUntil([&] { return app->isTerminated(); }));
    }
}

TEST_F(DesktopWindowsTests, AWindowAskingForAttentionIsAnnouncedBothWaysAnAppAsks) {
    follow();
    const pid_t pid = child();
    const auto window = manager->window("Call", pid, "xterm", "XTerm");
    manager->setClientList({window});
    ASSERT_TRUE(appFor(pid));
    // The conditions below read the window without asking whether it is there, so it has to be
    // known first.
    ASSERT_TRUE(clock.runUntil([&] { return server.window(window).has_value(); }));
    std::vector<std::string> heard;
    // Other changes, such as those of titles, come through the same signal and are left out of the
    // count.
    auto token = server.accessibilityNotification.connect([&](pid_t, std::string name, std::uint32_t) {
        if (name == WindowServer::attentionChanged)
            heard.push_back(name);
    });

    manager->setAtoms(window, "_NET_WM_STATE", {"_NET_WM_STATE_DEMANDS_ATTENTION"});
    ASSERT_TRUE(clock.runUntil([&] { return server.window(window)->demandsAttention; }));
    manager->setAtoms(window, "_NET_WM_STATE", {});
    ASSERT_TRUE(clock.runUntil([&] { return !server.window(window)->demandsAttention; }));
    // The urgency hint of WM_HINTS (its flags' bit 256).
    const std::uint32_t hints[9] = {256, 0, 0, 0, 0, 0, 0, 0, 0};
    // The property is nine 32-bit numbers with the flags first. It is written directly because its
    // type differs from those the manager's helpers write.
    xcb_change_property(manager->xcb, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 32, 9,
                        hints);
    xcb_flush(manager->xcb);
    ASSERT_TRUE(clock.runUntil([&] { return server.window(window)->demandsAttention; }));
    // On through the window state, off again, then on through the hint: one announcement for each
    // change.
    EXPECT_EQ(heard.size(), 3u);
}

TEST_F(DesktopWindowsTests, AnAppThatKeepsAWindowOpenAfterQuitIsLeftAlone) {
    follow();
    const pid_t pid = child();
    const auto window = manager->window("Unsaved", pid, "xterm", "XTerm");
    manager->setClientList({window});
    auto app = appFor(pid);
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->terminate());
    // The client list is not emptied as in the quit test above, so even after the whole grace the
    // process must not be ended.
    clock.advance(Workspace::quitGrace + 1);
    EXPECT_TRUE(process(pid).isRunning()) << "its question about unsaved work is still on screen";
}

TEST_F(DesktopWindowsTests, WindowPicturesComeFromTheScreen) {
    auto desktop = X11Desktop::connect(screen.display);
    ASSERT_TRUE(desktop);
    const auto red = manager->window("Red", 1, "a", "A", 0xff0000);
    // A width and height of 0 mean the whole window, which is painted in its background colour.
    // The focus query after it is a round trip: once answered, the painting has been asked for and
    // handled.
    xcb_clear_area(manager->xcb, 0, red, 0, 0, 0, 0);
    free(xcb_get_input_focus_reply(manager->xcb, xcb_get_input_focus(manager->xcb), nullptr));
    std::optional<CapturedImage> picture;
    // The window of 200 by 100 is asked for at 20 by 10, which makes 20 x 10 x 4 = 800 bytes. The
    // third byte of a pixel is red, so the wait ends when the colour is there, not just a picture
    // of the right size.
    ASSERT_TRUE(waitUntil([&] {
        picture = desktop->capture(red, 20, 10);
        return picture && picture->pixels.size() == 20u * 10u * 4u && picture->pixels[2] == 255;
    }));
    EXPECT_EQ(picture->width, 20);
    for (std::size_t i = 0; i < picture->pixels.size(); i += 4) {
        ASSERT_EQ(picture->pixels[i], 0);       // blue
        ASSERT_EQ(picture->pixels[i + 1], 0);   // green
        ASSERT_EQ(picture->pixels[i + 2], 255); // red
        ASSERT_EQ(picture->pixels[i + 3], 255); // opaque
    }
    xcb_unmap_window(manager->xcb, red);
    // The capture uses another connection, so the server must have handled the unmapping before it
    // is asked.
    free(xcb_get_input_focus_reply(manager->xcb, xcb_get_input_focus(manager->xcb), nullptr));
    EXPECT_FALSE(desktop->capture(red, 20, 10)) << "a window that is not shown has no picture";
}

TEST_F(DesktopWindowsTests, LaunchingRunsExecWithFilesAndEndsAtStartupNotification) {
    follow();
    // Because of `exec`, the sleep takes over the script's process, so the pid the workspace got
    // stays the right one.
    write(bin + "/editor", "#!/bin/sh\nexec sleep 1000\n", 0755);
    write(data + "/applications/editor.desktop",
          "[Desktop Entry]\nType=Application\nName=Editor\nExec=" + bin + "/editor --open %F\nStartupNotify=true\n");
    // The list read before this entry was written does not hold it, so it has to be read anew.
    DesktopApps::forgetShared();
    const std::string path = data + "/applications/editor.desktop";
    write(home + "/a b.txt", "x");

    std::vector<std::string> events;
    std::vector<Subscription> observers;
    for (const char* name : {WorkspaceNotification::willLaunchApplication, WorkspaceNotification::didLaunchApplication})
        observers.push_back(workspace->notificationCenter.observe(
            name, [&events, name](const Notification&) { events.push_back(name); }));
    RunningApplicationRef launched;
    std::optional<Error> failure;
    workspace->open({home + "/a b.txt"}, path, {}, [&](RunningApplicationRef app, std::optional<Error> error) {
        launched = app;
        failure = error;
    });
    // The handler sets one or the other, so a failed launch ends the wait at once and is reported
    // with its message.
    ASSERT_TRUE(clock.runUntil([&] { return launched || failure; }));
    ASSERT_FALSE(failure) << failure->message;
    const pid_t pid = launched->processIdentifier();
    EXPECT_EQ(launched->bundleIdentifier(), "editor.desktop");
    // The entry asks for startup notification, so having a process is not enough: the app stays in
    // its launch, and only the first of the two notifications has been sent.
    EXPECT_FALSE(launched->isFinishedLaunching());
    EXPECT_EQ(events, std::vector<std::string>{WorkspaceNotification::willLaunchApplication});

    // The startup id the app was given ends the launch when the app says it is ready.
    // The script goes on to replace itself with `sleep`, and while that exec runs the
    // kernel shows an empty environment: read it once the program has settled.
    std::string environment;
    ASSERT_TRUE(waitUntil([&] {
        environment = processText(pid, "environ");
        return processText(pid, "comm") == "sleep\n" && !environment.empty();
    })) << "the launched script runs its program";
    const auto at = environment.find("DESKTOP_STARTUP_ID=");
    ASSERT_NE(at, std::string::npos);
    // "DESKTOP_STARTUP_ID=" is 19 characters long and each entry ends in a NUL, so the id starts
    // at `at` + 19 and runs up to that NUL.
    const std::string id = environment.substr(at + 19, environment.find('\0', at) - at - 19);
    manager->sendStartupMessage("remove: ID=" + id);
    ASSERT_TRUE(clock.runUntil([&] { return launched->isFinishedLaunching(); }));
    EXPECT_EQ(events.back(), WorkspaceNotification::didLaunchApplication);
    ::kill(pid, SIGKILL);
    // The workspace started this process, so it is not among `children` and TearDown() would not
    // end it.
    ASSERT_TRUE(clock.runUntil([&] { return launched->isTerminated(); }));
}

TEST_F(DesktopWindowsTests, ExecGetsTheDroppedFilesAndTerminalAppsRunInTheUsersTerminal) {
    // The script records its arguments and stays, as a program would.
    write(bin + "/record", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec sleep 1000\n", 0755);
    write(bin + "/term", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec sleep 1000\n", 0755);
    ScopedEnvironment terminal{"TERMINAL", bin + "/term"};
    // The entries name `record` without a folder, so it has to be found through PATH. The system's
    // folders stay in for `sleep`.
    ScopedEnvironment path{"PATH", bin + ":/usr/bin:/bin"};
    write(data + "/applications/one.desktop", "[Desktop Entry]\nType=Application\nName=One\nExec=record --file %f\n");
    write(data + "/applications/top.desktop",
          "[Desktop Entry]\nType=Application\nName=Top\nExec=record -d 1\nTerminal=true\n");
    DesktopApps::forgetShared();

    std::vector<RunningApplicationRef> apps;
    // Used for both launches, so `apps` grows by one for each, and its size tells when a launch
    // has been answered.
    auto keep = [&](RunningApplicationRef app, std::optional<Error> error) {
        EXPECT_FALSE(error) << (error ? error->message : "");
        if (app)
            apps.push_back(app);
    };
    workspace->open({"/tmp/x y.txt"}, data + "/applications/one.desktop", {}, keep);
    ASSERT_TRUE(clock.runUntil([&] { return apps.size() == 1; }));
    // The shell creates the file before printf writes to it, so being there is not enough; the
    // newline at the end shows that the words have arrived.
    auto written = [](const std::string& file) {
        return waitUntil([&] {
            auto text = FileSystem::readFile(file);
            return text && text->ends_with("\n");
        });
    };
    ASSERT_TRUE(written(bin + "/record.args"));
    // The dropped file takes the place of %f as a single word, the space in its name included.
    EXPECT_EQ(*FileSystem::readFile(bin + "/record.args"), "--file\n/tmp/x y.txt\n");

    workspace->openApplication(data + "/applications/top.desktop", {}, keep);
    ASSERT_TRUE(clock.runUntil([&] { return apps.size() == 2; }));
    ASSERT_TRUE(written(bin + "/term.args"));
    // The terminal gets "-e" and then the entry's own words, one by one.
    EXPECT_EQ(*FileSystem::readFile(bin + "/term.args"), "-e\nrecord\n-d\n1\n");

    // A missing program is an error, not a launch.
    write(data + "/applications/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=not-installed\n");
    std::optional<Error> failure;
    workspace->openApplication(data + "/applications/gone.desktop", {},
                               [&](RunningApplicationRef, std::optional<Error> error) { failure = error; });
    ASSERT_TRUE(clock.runUntil([&] { return failure.has_value(); }));
    EXPECT_NE(failure->message.find("“not-installed” is missing"), std::string::npos) << failure->message;

    for (const auto& app : apps)
        ::kill(app->processIdentifier(), SIGKILL);
    // An empty list also shows that the entry whose program is missing left no app behind.
    ASSERT_TRUE(clock.runUntil([&] { return workspace->runningApplications.get().empty(); }));
}

TEST_F(DesktopWindowsTests, FilesOpenWithTheDesktopsDefaultApp) {
    write(bin + "/viewer", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec sleep 1000\n", 0755);
    write(data + "/applications/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nExec=" + bin + "/viewer %U\nMimeType=image/png;\n");
    // Gives files ending in .png the type image/png, which the entry above says it opens. The two
    // together lead from the file's name to the app.
    write(data + "/mime/globs2", "50:image/png:*.png\n");
    // A configuration folder of its own keeps the user's chosen default apps out of the result.
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", folder / "config"};
    DesktopApps::forgetShared();
    write(home + "/picture one.png", "png");

    workspace->opensWithDesktopDefaults = true;
    EXPECT_TRUE(workspace->open(home + "/picture one.png"));
    ASSERT_TRUE(clock.runUntil([&] { return workspace->runningApplications.get().size() == 1; }));
    ASSERT_TRUE(waitUntil([&] {
        auto text = FileSystem::readFile(bin + "/viewer.args");
        return text && text->ends_with("\n");
    }));
    // A local file is handed over as a plain path, although %U also takes addresses, and its space
    // neither splits nor changes it.
    EXPECT_EQ(*FileSystem::readFile(bin + "/viewer.args"), home + "/picture one.png\n");
    const auto app = workspace->runningApplications.get().front();
    EXPECT_EQ(app->bundleIdentifier(), "viewer.desktop");
    ::kill(app->processIdentifier(), SIGKILL);
    ASSERT_TRUE(clock.runUntil([&] { return app->isTerminated(); }));
}

TEST_F(DesktopWindowsTests, TheDisplaysAreRandRsMonitorsWithTheLaptopsPanelBuiltInAndFollowChanges) {
    auto desktop = X11Desktop::connect(screen.display);
    ASSERT_TRUE(desktop);
    // Monitors as the display settings tool sets them: a laptop's panel and an external display.
    auto xrandr = DesktopApps::findProgram("xrandr");
    if (!xrandr)
        GTEST_SKIP() << "xrandr is not installed";
    // Waits for the tool to finish, so its changes have been made when the next step runs.
    // `mustSucceed` is off where a failing exit code does not matter to the test.
    auto run = [&](std::vector<std::string> arguments, bool mustSucceed = true) {
        auto process = Process::spawnDetached(*xrandr, arguments);
        ASSERT_TRUE(process);
        auto exit = process->waitFor(10);
        ASSERT_TRUE(exit);
        if (mustSucceed) {
            EXPECT_EQ(exit->exitStatus, 0);
        }
    };
    // The form is width in pixels/millimetres x height in pixels/millimetres + x + y. This one is
    // the right half of the 640 by 480 screen, which gives the frame (320, 0, 320, 480) checked
    // below; the panel takes the left half.
    run({"--setmonitor", "HDMI-1", "320/300x480/200+320+0", "none"});
    run({"--setmonitor", "*eDP-1", "320/300x480/200+0+0", "none"}); // "*": the primary one
    auto monitors = desktop->monitors();
    auto named = [&](const std::string& name) {
        return std::find_if(monitors.begin(), monitors.end(), [&](const X11Monitor& m) { return m.name == name; });
    };
    ASSERT_NE(named("eDP-1"), monitors.end());
    ASSERT_NE(named("HDMI-1"), monitors.end());
    // The external display was added first, so its place in the list must come from being primary
    // and not from the order of adding.
    EXPECT_EQ(monitors.front().name, "eDP-1") << "the primary one first";
    EXPECT_TRUE(named("eDP-1")->builtIn);
    EXPECT_FALSE(named("HDMI-1")->builtIn);
    EXPECT_EQ(named("HDMI-1")->frame, Rect(320, 0, 320, 480));
    for (const auto& [connector, builtIn] : std::vector<std::pair<std::string, bool>>{{"eDP-1", true},
                                                                                      {"LVDS1", true},
                                                                                      {"DSI-1", true},
                                                                                      {"HDMI-A-1", false},
                                                                                      {"DP-2", false},
                                                                                      {"screen", false}})
        EXPECT_EQ(X11Desktop::isBuiltInConnector(connector), builtIn) << connector;

    // The world's displays follow: the external display unplugged leaves the panel alone.
    SimulatedWorld world;
    // Set up before following starts, so that no change is missed. start() gets no handler because
    // this part looks at the displays alone, not at window snapshots.
    PlatformWorld::followDisplays(*desktop, world);
    desktop->start(nullptr);
    run({"--delmonitor", "HDMI-1"});
    // The server tells of monitors changing as their outputs change: the screen's own goes off and on.
    run({"--output", "screen", "--off"}, false);
    run({"--output", "screen", "--auto"});
    ASSERT_TRUE(clock.runUntil([&] {
        const auto displays = world.displays();
        return !displays.empty() &&
               std::none_of(displays.begin(), displays.end(), [](const Display& d) { return d.name == "HDMI-1"; });
    }));
    const auto displays = world.displays();
    EXPECT_EQ(displays.front().name, "eDP-1");
    EXPECT_TRUE(displays.front().isBuiltIn);
    EXPECT_TRUE(displays.front().isMain);
    desktop->stop();
}

// Showing an item reveals it in its folder: the file manager's ShowItems selects it, and
// without a file manager on the bus the folder that holds it opens, never the item's own inside.
TEST_F(DesktopWindowsTests, RevealingAnItemShowsItInTheFolderThatHoldsIt) {
    write(bin + "/files", "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$0.args\"\nexec sleep 1000\n", 0755);
    write(data + "/applications/files.desktop",
          "[Desktop Entry]\nType=Application\nName=Files\nExec=" + bin + "/files %U\nMimeType=inode/directory;\n");
    ScopedEnvironment configHome{"XDG_CONFIG_HOME", folder / "config"};
    DesktopApps::forgetShared();
    // The item is itself a folder with something in it, so opening the item and opening the folder
    // that holds it give different results.
    const std::string item = home + "/Apps/Thing.app";
    std::filesystem::create_directories(item + "/Contents");
    workspace->opensWithDesktopDefaults = true;

    // Each round has a bus daemon of its own, so in the second one nobody answers to the file
    // manager's name.
    for (const bool withFileManager : {true, false}) {
        harbex::testing::PrivateBus daemon;
        if (daemon.address.empty())
            GTEST_SKIP() << "No bus daemon could be started.";
        ScopedEnvironment session{"DBUS_SESSION_BUS_ADDRESS", daemon.address};
        std::optional<harbex::testing::FakeBusService> files;
        if (withFileManager) {
            files.emplace(daemon.address, std::vector<std::string>{"org.freedesktop.FileManager1"});
            files->onMethod("org.freedesktop.FileManager1", "ShowItems",
                            [](const std::string&, const std::vector<BusValue>&) {
                                return Expected<std::vector<BusValue>>(std::vector<BusValue>{});
                            });
        }
        workspace->reveal(item);
        if (withFileManager) {
            // Read without waiting, so the call has to have reached the service by the time
            // reveal() returns.
            const auto calls = files->calls("ShowItems");
            ASSERT_EQ(calls.size(), 1u);
            EXPECT_EQ(calls[0].arguments.at(0).asTexts(), std::vector<std::string>{"file://" + item});
            continue;
        }
        ASSERT_TRUE(waitUntil([&] {
            // Moves the virtual clock a little at each look, so that work scheduled on it runs
            // while the real script is waited for.
            clock.advance(0.05);
            auto text = FileSystem::readFile(bin + "/files.args");
            return text && text->ends_with("\n");
        }));
        EXPECT_EQ(*FileSystem::readFile(bin + "/files.args"), home + "/Apps\n") << "the folder that holds it";
    }
    for (const auto& app : workspace->runningApplications.get())
        ::kill(app->processIdentifier(), SIGKILL);
}
