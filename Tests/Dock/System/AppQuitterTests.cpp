/*
 * Tests quitting with real processes: small shell scripts are wrapped as app bundles and started
 * through the workspace, so signals and exits are genuine. The quitter's delays run on the
 * fixture's clock instead. Hence there are two kinds of waiting: runUntil gives a real process
 * time to act, while advance moves virtual time past a deadline. The quitter's state and callback
 * are static, so the fixture resets them around each test.
 */
#include "Dock/System/AppQuitter.h"
#include "DockSystemTestSupport.h"

#include <csignal>
#include <optional>
#include <vector>

using namespace harbex;
using namespace harbex::testing;

namespace {

// A real app that closes when asked, and one that keeps running as if it were
// showing its unsaved-changes dialog.
const char* closesScript = "#!/bin/sh\nexec sleep 2147483647\n";
// An ignored signal stays ignored across exec, so the sleep does not react to SIGTERM either.
// Because exec keeps the process id, the id the workspace knows is that of the sleep.
const char* asksToSaveScript = "#!/bin/sh\ntrap '' TERM\nexec sleep 2147483647\n";

} // namespace

class AppQuitterTests : public DockSystemFixture {
protected:
    // Process ids in the order in which the quitter reported them, one for each quit or force
    // quit.
    std::vector<pid_t> announced;

    void SetUp() override {
        DockSystemFixture::SetUp();
        AppQuitter::reset();
        AppQuitter::setOnQuit(
            [this](const RunningApplicationRef& app) { announced.push_back(app->processIdentifier()); });
    }
    void TearDown() override {
        // The workspace may be missing if the base SetUp did not get that far.
        if (workspace) {
            workspace->terminateAllStartedApplications();
            clock.runUntil([&] { return workspace->runningApplications.get().size() <= 1; }, 5);
        }
        // The callback captures this fixture, so it must be gone before the fixture is destroyed.
        AppQuitter::setOnQuit(nullptr);
        AppQuitter::reset();
        DockSystemFixture::TearDown();
    }

    // Writes a minimal bundle, whose CFBundleExecutable has to match the script's file name and
    // whose script needs the execute bits, then opens it. Returns null if the app has not started
    // within 5 seconds, so callers assert the result.
    RunningApplicationRef start(const std::string& name, const char* script) {
        const std::string path = resolved("/Applications/" + name + ".app");
        write(path + "/Contents/Info.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>CFBundleIdentifier</key><string>test." + name +
                  "</string><key>CFBundleExecutable</key><string>" + name + "</string></dict></plist>");
        write(path + "/Contents/MacOS/" + name, script, 0755);
        RunningApplicationRef started;
        workspace->openApplication(path, {.activates = true},
                                   [&](RunningApplicationRef app, std::optional<Error>) { started = app; });
        EXPECT_TRUE(clock.runUntil([&] { return started != nullptr; }, 5));
        // The script has set its trap once it has become the sleep.
        if (started) {
            // The kernel gives the running program's name here, followed by a newline. Without
            // this wait a quit could arrive before the trap is set and end an app that is meant to
            // ignore it. An unreadable file counts as not ready.
            const std::string comm = "/proc/" + std::to_string(started->processIdentifier()) + "/comm";
            EXPECT_TRUE(clock.runUntil([&] { return FileSystem::readFile(comm).valueOr("") == "sleep\n"; }, 5));
        }
        return started;
    }
};

TEST_F(AppQuitterTests, anAppThatClosesLeavesNoRequestBehind) {
    auto app = start("Closes", closesScript);
    ASSERT_TRUE(app);
    EXPECT_TRUE(AppQuitter::quit(app));
    EXPECT_EQ(announced, std::vector<pid_t>{app->processIdentifier()}) << "the tile hears of it before the app ends";
    // Virtual time has not moved since the call, so the recorded time equals the clock's exactly.
    EXPECT_EQ(AppQuitter::requestedAt(app->processIdentifier()), clock.now());
    ASSERT_TRUE(clock.runUntil([&] { return app->isTerminated(); }, 5));
    // Waiting for the exit did not move virtual time, so the delayed check is still to come; the
    // request must be gone once it has run.
    clock.advance(AppQuitter::bringForwardDelay);
    EXPECT_FALSE(AppQuitter::requestedAt(app->processIdentifier()));
    EXPECT_FALSE(AppQuitter::isStuck(app));
}

TEST_F(AppQuitterTests, anAppAskingToSaveComesForwardThenCountsAsStuckUntilForceQuit) {
    auto app = start("Editor", asksToSaveScript);
    auto other = start("Other", closesScript);
    ASSERT_TRUE(app && other);
    // The app starts out hidden with another one in front, so that coming forward is a visible
    // change.
    ASSERT_TRUE(app->hide());
    clock.runDue();
    ASSERT_EQ(workspace->frontmostApplication(), other);

    EXPECT_TRUE(AppQuitter::quit(app));
    // Give a real exit the chance to be noticed; the app ignores the request.
    clock.runUntil([] { return false; }, 0.3);
    EXPECT_FALSE(app->isTerminated());
    // The 0.3 seconds above were real time and do not count: virtual time is now 0.9 after the
    // request, and 1.0 after the next step.
    clock.advance(0.9);
    EXPECT_TRUE(app->isHidden()) << "it has a second to close on its own";
    clock.advance(0.1);
    EXPECT_FALSE(app->isHidden());
    EXPECT_EQ(workspace->frontmostApplication(), app) << "its dialog is brought to the front";
    EXPECT_FALSE(app->isTerminated());

    // Brings the time since the request to 1.0 + 2.0 = 3.0; the 0.1 after it crosses the limit.
    clock.advance(2.0);
    EXPECT_FALSE(AppQuitter::isStuck(app)) << "exactly 3 s is not yet stuck";
    clock.advance(0.1);
    EXPECT_TRUE(AppQuitter::isStuck(app));

    EXPECT_TRUE(AppQuitter::forceQuit(app));
    EXPECT_EQ(announced.size(), 2u) << "Force Quit shows the terminating tile too";
    EXPECT_FALSE(AppQuitter::isStuck(app));
    // The request is dropped by the call itself, before the exit has been noticed.
    EXPECT_FALSE(AppQuitter::requestedAt(app->processIdentifier()));
    EXPECT_TRUE(clock.runUntil([&] { return app->isTerminated(); }, 5));
}

TEST_F(AppQuitterTests, anAppNeverAskedIsNotStuckAndAGoneAppIsForgotten) {
    auto app = start("Idle", asksToSaveScript);
    ASSERT_TRUE(app);
    // Far beyond the 3 seconds, which shows that the limit counts from a request and not from the
    // app's start.
    clock.advance(10);
    EXPECT_FALSE(AppQuitter::isStuck(app));

    AppQuitter::quit(app);
    clock.advance(4);
    ASSERT_TRUE(AppQuitter::isStuck(app));
    ::kill(app->processIdentifier(), SIGKILL); // it ends without the dock's help
    ASSERT_TRUE(clock.runUntil([&] { return app->isTerminated(); }, 5));
    EXPECT_FALSE(AppQuitter::isStuck(app));
    EXPECT_FALSE(AppQuitter::requestedAt(app->processIdentifier())) << "pruned once the app is gone";
}
