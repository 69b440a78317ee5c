// The compositor's window list on a headless sway with real foot windows: the
// list as the protocol gives it, the requests the compositor carries out, the
// processes found behind app ids, and the running apps the workspace makes.
#include "Foundation/MainQueue.h"
#include "Platform/DesktopApps.h"
#include "Platform/WaylandToplevels.h"
#include "Platform/WindowServer.h"
#include "Platform/Workspace.h"
#include "Platform/X11Desktop.h"
#include "PlatformTestSupport.h"
#include "Support/HeadlessSway.h"
#ifdef HARBEX_TEST_PLASMA_SERVER
#include "Platform/Support/PlasmaWindowServer.h"
#endif

#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// Follows the compositor's list, keeping the newest.
class Follower {
public:
    explicit Follower(WaylandToplevels& toplevels) : toplevels(toplevels) {
        // Each delivery replaces the whole list, so a closed window disappears simply by being
        // absent from the next one. The lock keeps a delivery from overlapping with the test's
        // reads.
        toplevels.start([this](std::vector<WaylandToplevel> list) {
            std::lock_guard lock(mutex);
            latest = std::move(list);
        });
    }
    // The callback writes to this object's list through its mutex, so following has to stop before
    // either is destroyed.
    ~Follower() { toplevels.stop(); }

    // Returns a copy, which stays valid after the lock is released and a newer list arrives. With
    // several windows of one app id, the first in the list is taken.
    std::optional<WaylandToplevel> find(const std::string& appId) const {
        std::lock_guard lock(mutex);
        for (const auto& toplevel : latest)
            if (toplevel.appId == appId)
                return toplevel;
        return std::nullopt;
    }
    // The condition is given the optional itself, so a test can wait for a window to go as well as
    // for a state. That is why the conditions on a state test t before reading from it.
    bool waitFor(const std::function<bool(const std::optional<WaylandToplevel>&)>& holds,
                 const std::string& appId) const {
        return waitUntil([&] { return holds(find(appId)); });
    }
    std::vector<WaylandToplevel> list() const {
        std::lock_guard lock(mutex);
        return latest;
    }

private:
    WaylandToplevels& toplevels;
    mutable std::mutex mutex;
    std::vector<WaylandToplevel> latest;
};

} // namespace

class WaylandToplevelsTests : public PlatformFixture {
protected:
    HeadlessSway sway;
    std::unique_ptr<WaylandToplevels> toplevels;

    void SetUp() override {
        PlatformFixture::SetUp();
        if (!sway.start())
            GTEST_SKIP() << sway.whyNot();
        toplevels = WaylandToplevels::connect(sway.waylandDisplay());
        ASSERT_TRUE(toplevels) << "sway offers the foreign-toplevel list";
    }
    void TearDown() override {
        // The connection is dropped before the compositor it talks to is stopped. Where a test has
        // moved the list into a workspace, the pointer is already null and the reset does nothing.
        toplevels.reset();
        sway.stop();
    }

    // Returns once sway itself shows the window. The followed list hears of it separately, so
    // tests still wait on their Follower before reading an entry.
    pid_t foot(const std::string& appId, const std::string& title) {
        const pid_t pid = sway.startFoot(appId, title);
        EXPECT_GT(pid, 0);
        EXPECT_TRUE(sway.waitForWindow(appId));
        return pid;
    }
};

TEST_F(WaylandToplevelsTests, AFootWindowIsListedWithItsAppIdTitleAndProcess) {
    const pid_t pid = foot("harbex.notes", "Notes — Ideas");
    // Following begins after the window is mapped, so this first part checks that windows already
    // open are in the list. The second window below covers those that come later.
    Follower follower(*toplevels);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->activated; }, "harbex.notes"));
    const auto notes = follower.find("harbex.notes");
    EXPECT_EQ(notes->title, "Notes — Ideas");
    EXPECT_EQ(notes->pid, pid) << "the process started with --app-id=harbex.notes";
    EXPECT_FALSE(notes->minimized);
    EXPECT_FALSE(notes->fullScreen);
    EXPECT_GT(notes->id, 0u);

    // A window mapped while following arrives too, in front, and a changed title follows.
    const pid_t second = foot("harbex.mail", "Inbox");
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->activated; }, "harbex.mail"));
    EXPECT_EQ(follower.list().front().appId, "harbex.mail");
    EXPECT_EQ(follower.find("harbex.mail")->pid, second);
    EXPECT_FALSE(follower.find("harbex.notes")->activated);
    // The active window is given as an id of the same kind the list uses, so the two can be
    // compared directly.
    EXPECT_EQ(toplevels->activeWindow(), follower.find("harbex.mail")->id);
}

TEST_F(WaylandToplevelsTests, ActivatingAWindowFocusesItAndClosingEndsIt) {
    const pid_t notes = foot("harbex.notes", "Notes");
    foot("harbex.mail", "Inbox");
    Follower follower(*toplevels);
    // The mail window was mapped last and holds the focus. Waiting until the notes window is seen
    // as inactive makes the activation below a real change.
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && !t->activated; }, "harbex.notes"));

    toplevels->activate(follower.find("harbex.notes")->id);
    // Sway's own view is checked first and the followed list after it, so a request that was not
    // carried out can be told from a change that was not reported.
    EXPECT_TRUE(waitUntil([&] { return sway.window("harbex.notes")->focused; }));
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->activated; }, "harbex.notes"));
    EXPECT_EQ(follower.list().front().appId, "harbex.notes") << "the window activated last stands in front";

    toplevels->close(follower.find("harbex.notes")->id);
    EXPECT_TRUE(waitUntil([&] { return sway.clientExited(notes); })) << "foot closes when asked";
    // The condition holds once the list has no such entry. The process ending and the window
    // leaving the list are reported by different routes, so each has its own wait.
    EXPECT_TRUE(follower.waitFor([](const auto& t) { return !t; }, "harbex.notes"));
    EXPECT_FALSE(sway.window("harbex.notes"));
}

TEST_F(WaylandToplevelsTests, FullScreenIsSeenWithTheOutputItFills) {
    foot("harbex.video", "Film");
    Follower follower(*toplevels);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t.has_value(); }, "harbex.video"));
    ASSERT_TRUE(sway.command("[app_id=harbex.video] fullscreen enable"));
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->fullScreen; }, "harbex.video"));
    // The frame is the size of the output the window fills. It is known only while the window is
    // full screen, and goes back to an empty Rect further down.
    EXPECT_EQ(follower.find("harbex.video")->frame, Rect(0, 0, 1280, 800));
    const X11Snapshot shot = WaylandToplevels::snapshotOf(follower.list());
    ASSERT_EQ(shot.windows.size(), 1u);
    EXPECT_TRUE(shot.windows[0].fullScreen);

    ASSERT_TRUE(sway.command("[app_id=harbex.video] fullscreen disable"));
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && !t->fullScreen; }, "harbex.video"));
    EXPECT_EQ(follower.find("harbex.video")->frame, Rect()) << "the protocol gives no other window's place";
}

TEST_F(WaylandToplevelsTests, MinimisingIsAskedOfTheCompositor) {
    foot("harbex.notes", "Notes");
    Follower follower(*toplevels);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t.has_value(); }, "harbex.notes"));
    const std::uint32_t id = follower.find("harbex.notes")->id;
    // Both requests are sent without waiting in between. The check that follows expects the window
    // to be listed, active and not minimised.
    toplevels->minimize(id);
    toplevels->unminimize(id);
    // Sway has no minimised state and leaves the window as it is; what matters
    // is that the requests reach it without harm and the window stays listed.
    toplevels->activate(id);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->activated && !t->minimized; }, "harbex.notes"));
    EXPECT_TRUE(sway.window("harbex.notes"));
}

TEST_F(WaylandToplevelsTests, TheWindowsBecomeRunningAppsMatchedToTheirDesktopEntries) {
    const std::string data = folder / "data";
    // Both search paths lead into the test's folder, so the entry written below is the one that
    // can match and applications installed on the machine play no part.
    ScopedEnvironment dataHome("XDG_DATA_HOME", data);
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", folder / "none");
    write(data + "/applications/harbex.notes.desktop",
          "[Desktop Entry]\nType=Application\nName=Notes\nExec=foot --app-id=harbex.notes\n");
    // Drops what was read from desktop entries under an earlier environment, so that the entry
    // just written is found. The call at the end does the same for the tests that follow, whose
    // folders are different.
    DesktopApps::forgetShared();
    ManualClock clock;
    // Declared outside the block so that it outlives the workspace: the last check is about what
    // the workspace leaves behind when it is destroyed.
    WindowServer server;
    {
        Workspace workspace;
        const pid_t pid = foot("harbex.notes", "Ideas");
        // The workspace takes over the connection, and the fixture's own pointer is null from here
        // on.
        workspace.followDesktop(std::shared_ptr<WaylandToplevels>(std::move(toplevels)), server);
        clock.runUntil([&] { return workspace.runningApplication(pid) != nullptr; }, 10);
        const auto app = workspace.runningApplication(pid);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->localizedName(), "Notes");
        // The identifier is the desktop entry's file name, while the displayed name comes from its
        // Name line.
        EXPECT_EQ(app->bundleIdentifier(), "harbex.notes.desktop");
        const auto windows = server.windows(pid);
        ASSERT_EQ(windows.size(), 1u);
        // This is what tells an unknown place from a real one: the empty bounds checked next mean
        // that no frame was given, not that the window has no size.
        EXPECT_FALSE(server.framesKnown()) << "the compositor gives no window's frame";
        EXPECT_EQ(windows[0].bounds, Rect());
        EXPECT_EQ(windows[0].title, "Ideas");

        // Full screen reaches the window server, where the dock reads it.
        ASSERT_TRUE(sway.command("[app_id=harbex.notes] fullscreen enable"));
        // The count is tested before the window is read, because the list may be empty at the
        // moment the condition is tried.
        clock.runUntil([&] { return server.windows(pid).size() == 1 && server.windows(pid)[0].fullScreen; }, 10);
        EXPECT_TRUE(server.windows(pid)[0].fullScreen);
        EXPECT_EQ(server.windows(pid)[0].bounds, Rect(0, 0, 1280, 800));

        // Closing through the window server's requests (Accessibility's close) reaches the compositor.
        server.requests().close(windows[0].id);
        // Either outcome ends the wait, because the app may go as a whole or lose its window
        // first. What has to hold afterwards is that the process has no windows left.
        clock.runUntil([&] { return workspace.runningApplication(pid) == nullptr || server.windows(pid).empty(); }, 10);
        EXPECT_TRUE(server.windows(pid).empty());
    }
    EXPECT_TRUE(server.framesKnown()) << "a workspace that stops following gives the window server back";
    DesktopApps::forgetShared();
}

// ---- On KDE's window list ----

#ifdef HARBEX_TEST_PLASMA_SERVER

namespace {

// The protocol's state flags.
constexpr std::uint32_t active = 1u << 0, minimised = 1u << 1, maximised = 1u << 2, fullScreen = 1u << 3,
                        skipsTaskbar = 1u << 12;

// The height of 760 leaves the bottom 40 rows of an 800 high screen to the panel mapped in the
// first test. Each call returns a fresh value, so a test can change the process or place without
// affecting the others.
PlasmaWindowServer::Window kate() {
    return {.uuid = "{kate}",
            .title = "notes.txt — Kate",
            .appId = "org.kde.kate",
            .pid = 4242,
            .state = active | maximised,
            .x = 0,
            .y = 0,
            .width = 1280,
            .height = 760};
}

} // namespace

// Versions as KWin has offered them: uuids since 13 (numbers before), the stacking
// order since 11, places since 6, the end of a window's first state since 4.
class WaylandToplevelsOnPlasma : public ::testing::TestWithParam<std::uint32_t> {};

TEST_P(WaylandToplevelsOnPlasma, TheWindowsAreListedWithTheirProcessPlaceAndStateButNotThePanels) {
    PlasmaWindowServer kwin(GetParam());
    ASSERT_TRUE(kwin.running());
    // The panel is mapped before Kate, so by the time Kate is in the list a panel that was not
    // filtered out would be there too. Its skipsTaskbar flag is what must keep it out.
    kwin.map({.uuid = "{panel}",
              .title = "Panel",
              .appId = "org.kde.plasmashell",
              .pid = 4000,
              .state = skipsTaskbar,
              .x = 0,
              .y = 760,
              .width = 1280,
              .height = 40});
    kwin.map(kate());
    auto toplevels = WaylandToplevels::connect(kwin.socket());
    ASSERT_TRUE(toplevels) << "KDE's list stands in for the wlroots one";
    // Of the versions run, 16 and 12 give places and 5 does not. For version 5 the frame further
    // down is therefore expected to be empty.
    EXPECT_EQ(toplevels->givesPlaces(), GetParam() >= 6);
    Follower follower(*toplevels);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t.has_value(); }, "org.kde.kate"));
    const auto window = *follower.find("org.kde.kate");
    EXPECT_EQ(window.title, "notes.txt — Kate");
    EXPECT_EQ(window.pid, 4242) << "the compositor names the process";
    EXPECT_TRUE(window.activated);
    EXPECT_TRUE(window.maximized);
    EXPECT_FALSE(window.minimized);
    EXPECT_FALSE(window.fullScreen);
    EXPECT_EQ(window.frame, GetParam() >= 6 ? Rect(0, 0, 1280, 760) : Rect());
    EXPECT_EQ(follower.list().size(), 1u) << "windows kept off the task bar are no app's";
    EXPECT_EQ(toplevels->activeWindow(), window.id);
}

TEST_P(WaylandToplevelsOnPlasma, ChangesOfStateTitleAndStackingFollowAndAnUnmappedWindowGoes) {
    PlasmaWindowServer kwin(GetParam());
    kwin.map(kate());
    kwin.map({.uuid = "{dolphin}", .title = "Home", .appId = "org.kde.dolphin", .pid = 4243, .state = 0});
    auto toplevels = WaylandToplevels::connect(kwin.socket());
    ASSERT_TRUE(toplevels);
    Follower follower(*toplevels);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t.has_value(); }, "org.kde.dolphin"));

    // The new state replaces the old one as a whole: minimised alone also clears active and
    // maximised, which is why the wait can ask for a window that is no longer activated.
    kwin.setState("{kate}", minimised);
    kwin.setTitle("{kate}", "todo.txt — Kate");
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->minimized && !t->activated; }, "org.kde.kate"));
    // The title is a change of its own and may arrive after the state, so it gets its own wait
    // instead of a plain check.
    EXPECT_TRUE(follower.waitFor([](const auto& t) { return t && t->title == "todo.txt — Kate"; }, "org.kde.kate"));

    kwin.setState("{dolphin}", active | fullScreen);
    kwin.setGeometry("{dolphin}", 0, 0, 1280, 800);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t && t->fullScreen && t->activated; }, "org.kde.dolphin"));
    // Version 5 sends no places, so waiting for this frame there would run until the time limit
    // and fail.
    if (GetParam() >= 6) {
        EXPECT_TRUE(
            follower.waitFor([](const auto& t) { return t && t->frame == Rect(0, 0, 1280, 800); }, "org.kde.dolphin"));
    }
    EXPECT_EQ(follower.list().front().appId, "org.kde.dolphin");

    // Runs for versions 16 and 12. Kate is named last and so is on top, and must come first in the
    // list although Dolphin is the active window: the stacking order outranks the activation.
    if (GetParam() >= 11) {
        // The compositor's stacking order, bottom to top, is the list's, front to back.
        kwin.restack({"{dolphin}", "{kate}"});
        EXPECT_TRUE(waitUntil([&] {
            const auto list = follower.list();
            return list.size() == 2 && list.front().appId == "org.kde.kate";
        }));
    }

    kwin.unmap("{kate}");
    EXPECT_TRUE(follower.waitFor([](const auto& t) { return !t; }, "org.kde.kate"));
    // Dolphin is the one left, so removing Kate took away nothing else.
    EXPECT_EQ(follower.list().size(), 1u);
}

TEST_P(WaylandToplevelsOnPlasma, ActivatingMinimisingAndClosingAreAskedOfTheCompositor) {
    PlasmaWindowServer kwin(GetParam());
    kwin.map(kate());
    auto toplevels = WaylandToplevels::connect(kwin.socket());
    ASSERT_TRUE(toplevels);
    Follower follower(*toplevels);
    ASSERT_TRUE(follower.waitFor([](const auto& t) { return t.has_value(); }, "org.kde.kate"));
    const std::uint32_t id = follower.find("org.kde.kate")->id;
    toplevels->minimize(id);
    toplevels->unminimize(id);
    toplevels->activate(id);
    toplevels->close(id);
    using Request = PlasmaWindowServer::Request;
    // A set_state request carries a mask of the flags to change and then their new values.
    // Minimising sends the minimised bit in both, unminimising keeps it in the mask with the value
    // 0, and activating does the same with the active bit. Flags outside the mask are left alone,
    // so Kate stays maximised.
    const std::vector<Request> expected{{"{kate}", "set_state", minimised, minimised},
                                        {"{kate}", "set_state", minimised, 0},
                                        {"{kate}", "set_state", active, active},
                                        {"{kate}", "close"}};
    // Waits for at least the expected number, and the exact count is checked afterwards, so a
    // surplus request that has arrived fails the test too.
    EXPECT_TRUE(waitUntil([&] { return kwin.requests().size() >= expected.size(); }));
    const auto requests = kwin.requests();
    ASSERT_EQ(requests.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(requests[i].what, expected[i].what) << i;
        EXPECT_EQ(requests[i].flags, expected[i].flags) << i;
        EXPECT_EQ(requests[i].state, expected[i].state) << i;
    }
}

// The versions fall on different sides of the limits above: 16 has uuids, 12 has numbers in their
// place but still the stacking order, and 5 has neither the stacking order nor places. All three
// mark the end of a window's first state.
INSTANTIATE_TEST_SUITE_P(Versions, WaylandToplevelsOnPlasma, ::testing::Values(16u, 12u, 5u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& info) {
                             return "Version" + std::to_string(info.param);
                         });

// Supplies the temporary folder of PlatformFixture without starting sway, since the compositor
// here is the PlasmaWindowServer the test creates.
class WaylandToplevelsPlasmaWorkspace : public PlatformFixture {};

// A KDE window of a real process becomes its running app, with the place the compositor gives.
TEST_F(WaylandToplevelsPlasmaWorkspace, AWindowBecomesItsProcesssRunningAppWithItsFrame) {
    PlasmaWindowServer kwin;
    const pid_t sleeper = ::fork();
    // The child becomes a sleep process. execl returns only if it fails, and _exit then ends the
    // child without running the test program's own exit handlers a second time.
    if (sleeper == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Has to come before the pid is used. A failed fork gives -1, which would turn into a huge
    // number in the window's entry, and kill with -1 at the end would signal every process the
    // user may signal.
    ASSERT_GT(sleeper, 0);
    auto window = kate();
    window.pid = std::uint32_t(sleeper);
    // The four values differ from Kate's usual place and from each other, so a swapped or left out
    // field shows in the bounds checked below.
    window.x = 40;
    window.y = 30;
    window.width = 900;
    window.height = 600;
    kwin.map(window);
    ScopedEnvironment dataDirs("XDG_DATA_DIRS", folder / "none");
    DesktopApps::forgetShared();
    ManualClock clock;
    WindowServer server;
    {
        // The workspace and its connection are gone before the process is killed, so the running
        // app is not ended underneath them.
        Workspace workspace;
        auto toplevels = WaylandToplevels::connect(kwin.socket());
        ASSERT_TRUE(toplevels);
        workspace.followDesktop(std::shared_ptr<WaylandToplevels>(std::move(toplevels)), server);
        clock.runUntil([&] { return workspace.runningApplication(sleeper) != nullptr; }, 10);
        EXPECT_TRUE(workspace.runningApplication(sleeper));
        // The opposite of the sway test: here the bounds are real places and can be relied on.
        EXPECT_TRUE(server.framesKnown()) << "KDE's list gives every window's place";
        const auto windows = server.windows(sleeper);
        ASSERT_EQ(windows.size(), 1u);
        EXPECT_EQ(windows[0].bounds, Rect(40, 30, 900, 600));
        EXPECT_EQ(windows[0].title, "notes.txt — Kate");
    }
    ::kill(sleeper, SIGKILL);
    ::waitpid(sleeper, nullptr, 0);
    DesktopApps::forgetShared();
}

#endif

// ---- Without a compositor ----

TEST(WaylandToplevelsWithout, NoCompositorIsNoList) {
    // An empty optional removes the variable for the length of the test, so a compositor on the
    // developer's own desktop is not found.
    ScopedEnvironment display("WAYLAND_DISPLAY", std::nullopt);
    EXPECT_FALSE(WaylandToplevels::isWaylandSession());
    EXPECT_FALSE(WaylandToplevels::connect());
    // An empty runtime folder makes sure the named socket does not exist. Giving a name must lead
    // to null as well, just as connecting without one does.
    TemporaryFolder runtime;
    ScopedEnvironment folder("XDG_RUNTIME_DIR", runtime.path);
    EXPECT_FALSE(WaylandToplevels::connect("wayland-none")) << "no socket there";
}

TEST(WaylandToplevelsSnapshot, ToplevelsBecomeAppWindowsOfTheirProcesses) {
    std::vector<WaylandToplevel> list(3);
    list[0] = {.id = 7,
               .title = "Film",
               .appId = "org.example.Player",
               .activated = true,
               .fullScreen = true,
               .pid = 300,
               .frame = Rect(0, 0, 1280, 800)};
    list[1] = {.id = 8, .title = "Lost", .appId = "nobody", .pid = 0};
    // The third entry becomes windows[1] in the snapshot, because the one before it has no process
    // and is dropped. The order of the others is kept.
    list[2] = {.id = 9, .title = "Inbox", .appId = "mail", .minimized = true, .pid = 301};
    const X11Snapshot shot = WaylandToplevels::snapshotOf(list);
    ASSERT_EQ(shot.windows.size(), 2u) << "a toplevel without a process is left out";
    EXPECT_EQ(shot.windows[0].id, 7u);
    EXPECT_EQ(shot.windows[0].pid, 300);
    // The protocol has a single app id, and it fills both fields that an X11 window would have.
    EXPECT_EQ(shot.windows[0].applicationID, "org.example.Player");
    EXPECT_EQ(shot.windows[0].wmClass, "org.example.Player");
    EXPECT_TRUE(shot.windows[0].fullScreen);
    EXPECT_EQ(shot.windows[0].frame, Rect(0, 0, 1280, 800));
    EXPECT_TRUE(shot.windows[1].minimized);
    // Being minimised does not stop a window from counting as an app's window.
    EXPECT_TRUE(shot.windows[1].isAppWindow);
    // The active window is the id of the entry marked as activated, here the first one.
    EXPECT_EQ(shot.active, 7u);
    EXPECT_TRUE(shot.compositing);
}

// The process behind an app id, in a process folder laid out as procfs lays it out.
TEST(WaylandToplevelsProcesses, TheProcessIsTheOneNamedByTheAppIdOfTheUsers) {
    TemporaryFolder proc;
    auto process = [&](pid_t pid, const std::string& exe, std::vector<std::string> arguments,
                       unsigned long long started, char state = 'S') {
        const std::string folder = proc.folder(std::to_string(pid));
        std::string cmdline;
        // Every argument ends in a zero byte, as in procfs. This keeps "--app-id" and
        // "harbex.mail" apart as two arguments for process 101.
        for (const auto& argument : arguments)
            cmdline += argument + '\0';
        proc.file(std::to_string(pid) + "/cmdline", cmdline);
        std::string stat = std::to_string(pid) + " (" + FileSystem::lastPathComponent(exe) + ") " + state;
        // The pid, the name in parentheses and the state are fields 1 to 3. The loop fills fields
        // 4 to 21 with zeros, so the start time lands in field 22, where procfs has it.
        for (int field = 4; field <= 21; ++field)
            stat += " 0";
        stat += " " + std::to_string(started) + " 0 0";
        proc.file(std::to_string(pid) + "/stat", stat);
        proc.link(std::to_string(pid) + "/exe", exe);
    };
    process(100, "/usr/bin/foot", {"foot", "--app-id=harbex.notes", "sleep", "1"}, 500);
    process(101, "/usr/bin/foot", {"foot", "--app-id", "harbex.mail"}, 400);
    process(102, "/usr/bin/nautilus", {"/usr/bin/nautilus", "--gapplication-service"}, 300);
    // Started at 200, before process 102 at 300, so it would win as the oldest if zombies were
    // counted.
    process(103, "/usr/bin/nautilus", {"nautilus"}, 200, 'Z');
    process(104, "/usr/bin/firefox-esr", {"/usr/lib/firefox-esr/firefox-esr"}, 900);
    // Started later than 104, so it loses while no compositor is given. Below it is the one
    // chosen, once the environments tell the two apart.
    process(105, "/usr/lib/firefox-esr/firefox-esr", {"/usr/lib/firefox-esr/firefox-esr", "-contentproc"}, 950);
    process(106, "/usr/bin/foot", {"foot"}, 100);
    process(107, "/usr/bin/foot", {"foot"}, 150);
    // Entries that are not process folders, as the real procfs has them too. The search must pass
    // over names that are not numbers.
    proc.file("self/cmdline", "x");
    proc.file("uptime", "1 1");

    struct Case {
        std::string appId;
        std::set<pid_t> taken;
        pid_t expected;
    };
    // The set holds processes already claimed by other app ids. For "foot", process 106 started at
    // 100 and wins. With 106 taken, 107 from 150 is next, ahead of 101 and 100, which started at
    // 400 and 500.
    const std::vector<Case> cases{
        {"harbex.notes", {}, 100},       // named by an argument, before every program called like it
        {"harbex.mail", {}, 101},        // an argument of its own
        {"org.gnome.Nautilus", {}, 102}, // the app id's last part names the program; a zombie never counts
        {"firefox-esr", {}, 104},        // of several, the oldest
        {"foot", {}, 106},               // the oldest again
        {"foot", {106}, 107},            // unless another app id's windows are its
        {"org.example.Missing", {}, 0},  // none
        {"", {}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WaylandToplevels::processForAppId(c.appId, c.taken, {}, proc.path), c.expected) << c.appId;

    // A process started on another compositor shows none of this one's windows;
    // one that names none may (an X11 program through XWayland).
    const std::string here = "/run/user/1000/wayland-1";
    auto environment = [](std::vector<std::string> entries) {
        std::string text;
        for (const auto& entry : entries)
            text += entry + '\0';
        return text;
    };
    // The folder and the name together give /run/user/1000/wayland-2, which is not the socket
    // asked about, so 104 is ruled out although it is older. Process 105 gives the full path of
    // the right socket and is chosen.
    proc.file("104/environ", environment({"XDG_RUNTIME_DIR=/run/user/1000", "WAYLAND_DISPLAY=wayland-2"}));
    proc.file("105/environ", environment({"WAYLAND_DISPLAY=/run/user/1000/wayland-1"}));
    EXPECT_EQ(WaylandToplevels::processForAppId("firefox-esr", {}, here, proc.path), 105);
    proc.file("106/environ", environment({"XDG_RUNTIME_DIR=/run/user/1000", "WAYLAND_DISPLAY=wayland-1"}));
    EXPECT_EQ(WaylandToplevels::processForAppId("foot", {}, here, proc.path), 106);
    // The display's name is unchanged, but in another runtime folder it is another socket. Process
    // 106 is ruled out, and 107, which has no environ file, takes its place.
    proc.file("106/environ", environment({"XDG_RUNTIME_DIR=/tmp/other", "WAYLAND_DISPLAY=wayland-1"}));
    EXPECT_EQ(WaylandToplevels::processForAppId("foot", {}, here, proc.path), 107)
        << "on another compositor; one without an environment can't be told apart";
    // An empty name falls back to wayland-0 in the runtime folder. An absolute name, as in the
    // next check, is taken as it is and the folder is ignored.
    EXPECT_EQ(WaylandToplevels::socketPath("", "/run/user/5"), "/run/user/5/wayland-0");
    EXPECT_EQ(WaylandToplevels::socketPath("/tmp/w/wayland-3", "/run/user/5"), "/tmp/w/wayland-3");

    // Another user's processes are not ours to claim.
    if (::geteuid() == 0) {
        // Giving a folder to another user takes root, so this part runs only then. Process 100 is
        // the one whose argument names this app id, and no other may stand in for it, so the
        // answer is 0.
        ASSERT_EQ(::chown((proc / "100").c_str(), 65534, 65534), 0);
        EXPECT_EQ(WaylandToplevels::processForAppId("harbex.notes", {}, {}, proc.path), 0);
    }
}
