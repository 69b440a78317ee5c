/*
 * Exercises moving an app to the Trash in a throwaway Launchpad world: the reasons that block a
 * move, the confirmations, the quit requests to running instances and the wait for them to end.
 * Each test builds a TrashWorld, puts bundles on disk and hands the world's services to
 * AppTrasher. What happened is then read from the scripted alerts, the recorded quit requests, the
 * refresh counter and the file system. Timed steps are driven by advancing the world's clock.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/AppTrasher.h"
#include "Dock/Launchpad/OwnApp.h"
#include "LaunchpadTestWorld.h"
#include "UI/Services.h"

#include <filesystem>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// The name is independent of the path, so a test can pass "X" and still have the app judged by
// where its bundle lies.
AppEntry entryAt(const std::string& path, const std::string& name) {
    AppEntry entry;
    entry.id = entry.url = path;
    entry.name = name;
    return entry;
}

// The services hold pointers to members of this object and lambdas that capture this. The world
// must therefore stay where it was built and outlive any wait still pending; a copy would report
// to the original.
struct TrashWorld : LaunchpadWorld {
    TrashWorld() {
        services.workspace = &workspace;
        services.alerts = &alerts;
        // The request is recorded before its outcome is chosen. With quitsWhenAsked false the
        // lambda still returns true, so the request counts as delivered while the app keeps
        // running.
        services.quit = [this](const RunningApplicationRef& app) {
            quitRequests.push_back(app);
            return quitsWhenAsked ? app->terminate() : true;
        };
        services.refreshLibrary = [this] { ++refreshes; };
        // Refuses exactly one path, compared as text. The locked case names the folder
        // home/Locked, not the bundle in it, so the blocker has to ask about the containing
        // folder.
        services.canWrite = [this](const std::string& path) { return path != unwritable; };
    }
    // The own bundle path is static state in OwnApp and would leak into later tests. Resetting it
    // in the destructor also covers a test that an ASSERT ends early.
    ~TrashWorld() { OwnApp::setBundlePathForTesting(std::nullopt); }

    Workspace workspace;
    ui::ScriptedAlertPresenter alerts;
    AppTrasher::Services services;
    std::vector<RunningApplicationRef> quitRequests;
    bool quitsWhenAsked = true;
    // Goes up once after a completed move and stays at 0 when the user cancels or the app never
    // quits.
    int refreshes = 0;
    std::string unwritable;
};

} // namespace

TEST(AppTrasher, BlockersAreTestedInOrder) {
    TrashWorld world;
    const auto system = world.bundle(world.systemApplications(), "Maps.app");
    const auto own = world.bundle(world.applications(), "Harbex.app");
    // The link's path differs from the bundle's, so the own-app test must follow symbolic links;
    // comparing the two texts would let the app trash itself.
    const auto link = world.home / "Harbex-link.app";
    std::filesystem::create_directory_symlink(own, link);
    OwnApp::setBundlePathForTesting(own);
    const auto locked = world.bundle(world.home / "Locked", "Tool.app");
    world.unwritable = world.home / "Locked";
    const auto fine = world.bundle(world.applications(), "Fine.app");

    struct Case {
        std::string path;
        std::optional<std::string> reason;
    } cases[] = {
        {system, "It's part of macOS."},
        {link, "Harbex can't move itself to the Trash. Use Uninstall in Settings › About."},
        {locked, "Your account isn't allowed to remove it from this folder."},
        {fine, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AppTrasher::blocker(entryAt(c.path, "X"), world.services), c.reason) << c.path;

    // The system test comes first even for our own bundle placed there.
    OwnApp::setBundlePathForTesting(system);
    EXPECT_EQ(AppTrasher::blocker(entryAt(system, "Maps"), world.services),
              std::optional<std::string>("It's part of macOS."));
}

TEST(AppTrasher, ABlockedAppShowsOneAlertAndNoConfirmation) {
    TrashWorld world;
    const auto system = world.bundle(world.systemApplications(), "Maps.app");
    AppTrasher::moveToTrash(entryAt(system, "Maps"), world.services);
    // ASSERT, because the next lines index the list. The count of one also proves that no
    // confirmation followed the refusal.
    ASSERT_EQ(world.alerts.shown().size(), 1u);
    EXPECT_EQ(world.alerts.shown()[0].messageText, "\u201CMaps\u201D can't be moved to the Trash");
    EXPECT_EQ(world.alerts.shown()[0].informativeText, "It's part of macOS.");
    EXPECT_TRUE(std::filesystem::exists(system));
}

// No answers are queued, yet the move goes through: without a script the presenter confirms, and
// the tests of running apps below rely on that too.
TEST(AppTrasher, AnAppThatIsNotRunningMovesAfterTwoConfirmations) {
    TrashWorld world;
    const auto path = world.bundle(world.applications(), "Notes.app");
    AppTrasher::moveToTrash(entryAt(path, "Notes"), world.services);
    ASSERT_EQ(world.alerts.shown().size(), 2u);
    EXPECT_EQ(world.alerts.shown()[0].buttons, (std::vector<std::string>{"Move to Trash", "Cancel"}));
    EXPECT_EQ(world.alerts.shown()[1].messageText, "Are you sure you want to move \u201CNotes\u201D to the Trash?");
    EXPECT_FALSE(std::filesystem::exists(path));
    // The freedesktop.org Trash keeps two parts for each item: the bundle under files and a record
    // of the same name plus .trashinfo under info. Both must be there.
    EXPECT_TRUE(std::filesystem::exists(world.home / ".local/share/Trash/files/Notes.app"));
    EXPECT_TRUE(std::filesystem::exists(world.home / ".local/share/Trash/info/Notes.app.trashinfo"));
    EXPECT_EQ(world.refreshes, 1);
}

TEST(AppTrasher, CancellingTheSecondConfirmationChangesNothing) {
    TrashWorld world;
    const auto path = world.bundle(world.applications(), "Notes.app");
    auto app = world.workspace.addSimulatedApplication(path);
    world.clock.runDue();
    // Answers are button indexes, used in order: 0 confirms the first alert and 1 cancels the
    // second.
    world.alerts.enqueue({0});
    world.alerts.enqueue({1});
    AppTrasher::moveToTrash(entryAt(path, "Notes"), world.services);
    // Twenty seconds is well past the ten-second limit on the wait, so a quit or move begun in
    // spite of the cancel would have shown by now.
    world.clock.advance(20);
    EXPECT_TRUE(world.quitRequests.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(world.refreshes, 0);
}

TEST(AppTrasher, TwoRunningInstancesAreAskedToQuitAndTheMoveWaitsForBoth) {
    TrashWorld world;
    const auto path = world.bundle(world.applications(), "Mail.app");
    world.workspace.addSimulatedApplication(path);
    world.workspace.addSimulatedApplication(path);
    // Runs what is already due, so that anything queued by adding the applications is done before
    // the move looks for running instances.
    world.clock.runDue();
    AppTrasher::moveToTrash(entryAt(path, "Mail"), world.services);
    ASSERT_EQ(world.alerts.shown().size(), 2u);
    EXPECT_EQ(world.alerts.shown()[0].buttons.front(), "Quit and Move to Trash");
    EXPECT_NE(world.alerts.shown()[0].informativeText.find("\u201CMail\u201D is open: it will be asked to quit first."),
              std::string::npos);
    EXPECT_EQ(world.alerts.shown()[1].messageText,
              "Are you sure you want to quit \u201CMail\u201D and move it to the Trash?");
    EXPECT_EQ(world.quitRequests.size(), 2u);
    // Both instances terminate when asked, and the move gets half a second of clock time to
    // finish. The refresh count is 1, not 2: one move serves both instances.
    world.clock.advance(0.5);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(world.refreshes, 1);
}

TEST(AppTrasher, AnAppStillRunningAfterTenSecondsStaysAndTheUserIsTold) {
    TrashWorld world;
    world.quitsWhenAsked = false; // a save prompt left open
    const auto path = world.bundle(world.applications(), "Pages.app");
    world.workspace.addSimulatedApplication(path);
    world.clock.runDue();
    AppTrasher::moveToTrash(entryAt(path, "Pages"), world.services);
    // 9.99 s and 0.01 s bracket the limit. Just before ten seconds only the two confirmations have
    // been shown; at ten the third alert appears, and the bundle is still in place.
    world.clock.advance(9.99);
    EXPECT_EQ(world.alerts.shown().size(), 2u) << "still waiting";
    world.clock.advance(0.01);
    ASSERT_EQ(world.alerts.shown().size(), 3u);
    EXPECT_EQ(world.alerts.shown()[2].messageText, "\u201CPages\u201D is still open");
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(world.refreshes, 0);
}
