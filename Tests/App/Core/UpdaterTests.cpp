/*
 * Runs the Updater against a simulated feed, a clock the test moves and alerts answered by script.
 * A test stores settings and sets the feed, calls start() to construct the updater, queues the
 * answers its alerts will need, and then either advances the clock for scheduled checks or calls
 * checkForUpdates() as a user would. Results are read from the alerts shown, the stored defaults,
 * the shell commands recorded and the count of termination requests.
 */
#include "App/AppShellFixture.h"
#include "App/Core/Updater.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

constexpr const char* feed = "https://updates.harbex.example/feed.json";
constexpr const char* updateFound = "A new version of Harbex is available!";

class UpdaterTests : public AppShellFixture {
protected:
    std::unique_ptr<Updater> updater;
    int terminations = 0;

    void SetUp() override {
        AppShellFixture::SetUp();
        // With this hook set, a request to quit only raises the counter, so a test can go on and
        // check how often it came.
        changeServices(
            [this](ScriptedShellServices::Hooks& services) { services.terminate = [this] { ++terminations; }; });
        offer(R"([{"build": "320", "displayVersion": "2.5"}])");
    }
    // The updater is destroyed first, while the fixture's clock, defaults and services are still
    // in place.
    void TearDown() override {
        updater.reset();
        AppShellFixture::TearDown();
    }

    void offer(const std::string& text) { SimulatedWorld::shared().setUpdateFeed(feed, text); }
    // Construction waits until here so that a test can store settings, move the clock or replace
    // the feed before the updater exists.
    void start() { updater = std::make_unique<Updater>(); }

    // Counts by message text, adding 1 or 0 for each alert, so the other alerts of the install
    // flow are left out.
    int shownUpdates() const {
        int count = 0;
        for (const auto& alert : ui::scriptedAlerts().shown())
            count += alert.messageText == updateFound;
        return count;
    }
    // Queues the answers before the alerts appear. More may be queued than are used: the daily
    // test queues three and expects two alerts.
    void remindMeLater(int times) {
        for (int i = 0; i < times; ++i)
            answer(1);
    }
};

TEST_F(UpdaterTests, ChecksHourlyWhateverIntervalWasStored) {
    // A stored interval of a day must lose to the fixed hour. With the last check stored as now,
    // the next one falls exactly 3600 seconds later, and the empty feed keeps any alert from
    // asking for an answer.
    defaults->set(SoftwareUpdater::checkIntervalKey, 86400.0);
    defaults->set(SoftwareUpdater::lastCheckKey, clock.now());
    offer("[]");
    start();
    EXPECT_EQ(updater->updater->updateCheckInterval(), 3600);
    EXPECT_EQ(updater->updater->nextScheduledCheck(), clock.now() + 3600);
    clock.advance(3600);
    EXPECT_EQ(updater->lastCheck.get(), clock.now());
}

TEST_F(UpdaterTests, TheBetaSettingAllowsTheBetaChannelOnly) {
    start();
    EXPECT_TRUE(updater->allowedChannels().empty());
    defaults->set(ShellSettings::betaUpdates.name, true);
    EXPECT_EQ(updater->allowedChannels(), std::set<std::string>{"beta"});

    offer(R"([{"build": "320", "displayVersion": "2.5", "channel": "beta"}])");
    remindMeLater(1);
    updater->updater->checkForUpdates();
    EXPECT_EQ(shownUpdates(), 1);
    // The feed still offers the same beta build. With the setting off it is filtered out, so the
    // count stays at 1 and no second answer has to be queued.
    defaults->set(ShellSettings::betaUpdates.name, false);
    updater->updater->checkForUpdates();
    EXPECT_EQ(shownUpdates(), 1);
}

TEST_F(UpdaterTests, AScheduledUpdateShowsOnceADayPerBuild) {
    // 08:59: the first scheduled check falls at 09:00, then one every hour.
    clock.advance(8 * 3600 + 59 * 60);
    start();
    remindMeLater(3);
    clock.advance(60);
    EXPECT_EQ(shownUpdates(), 1);
    const auto shown = defaults->dictionary(ShellSettings::updateLastShown.name);
    ASSERT_TRUE(shown);
    // The entry maps the build to the time it was shown, which is what later scheduled checks are
    // measured against.
    EXPECT_EQ(*shown, (PlistValue::Dictionary{{"320", PlistValue(clock.now())}}));

    clock.advance(3600); // 10:00
    EXPECT_EQ(shownUpdates(), 1);
    clock.advance(22 * 3600); // every hour up to 08:00 the next day
    EXPECT_EQ(shownUpdates(), 1);
    // Exactly 24 hours after the first showing is enough. At 08:00 only 23 had passed, so the date
    // changing at midnight does not bring the alert back.
    clock.advance(3600); // 09:00 the next day: a day has passed
    EXPECT_EQ(shownUpdates(), 2);
}

TEST_F(UpdaterTests, AnotherBuildShowsAtOnceAndReplacesTheEntry) {
    clock.advance(8 * 3600 + 59 * 60);
    start();
    remindMeLater(3);
    clock.advance(60); // 09:00: build 320
    offer(R"([{"build": "321", "displayVersion": "2.5.1"}])");
    clock.advance(3600); // 10:00: build 321
    EXPECT_EQ(shownUpdates(), 2);
    EXPECT_EQ(*defaults->dictionary(ShellSettings::updateLastShown.name),
              (PlistValue::Dictionary{{"321", PlistValue(clock.now())}}));
}

TEST_F(UpdaterTests, TheApplicationComesForwardOnlyForAnUpdateItShows) {
    int activations = 0;
    changeServices(
        [&](ScriptedShellServices::Hooks& services) { services.activateApplication = [&] { ++activations; }; });
    clock.advance(8 * 3600 + 59 * 60);
    start();
    remindMeLater(1);
    clock.advance(60);   // shown
    clock.advance(3600); // held back for a day
    // Two scheduled checks ran but one alert appeared, and the activation count matches the
    // alerts, not the checks.
    EXPECT_EQ(shownUpdates(), 1);
    EXPECT_EQ(activations, 1);
}

TEST_F(UpdaterTests, AUserCheckAlwaysShowsTheUpdate) {
    start();
    remindMeLater(2);
    updater->updater->checkForUpdates();
    updater->updater->checkForUpdates();
    EXPECT_EQ(shownUpdates(), 2);
    // A user check leaves no entry behind, so it does not use up the day's scheduled showing of
    // that build.
    EXPECT_FALSE(defaults->contains(ShellSettings::updateLastShown.name));
}

TEST_F(UpdaterTests, ShowsVersionsWithTheirBuilds) {
    writeBundle({{"HarbexReleaseStage", PlistValue("beta")}});
    start();
    remindMeLater(1);
    updater->updater->checkForUpdates();
    ASSERT_EQ(shownUpdates(), 1);
    // The release stage from the bundle is added to the installed version only; the offered
    // version appears as the feed gives it.
    EXPECT_EQ(
        ui::scriptedAlerts().shown().back().informativeText,
        "Harbex 2.5 (Build 320) is now available—you have 2.4.1 beta (Build 312). Would you like to install it now?");
}

TEST_F(UpdaterTests, PublishesWhetherAUserCheckCanStartOnTheMainQueue) {
    start();
    // The value arrives through the main queue, so it is still false right after construction and
    // turns true once the due work has run.
    EXPECT_FALSE(updater->canCheckForUpdates.get());
    clock.runDue();
    EXPECT_TRUE(updater->canCheckForUpdates.get());
    EXPECT_EQ(updater->lastCheck.get(), std::nullopt);
}

TEST_F(UpdaterTests, InstallingAsksTheCleanInstallQuestionThenRelaunchesIntoTheSameBuild) {
    start();
    answer(0); // Install Update
    updater->updater->checkForUpdates();
    // The first answer only leads to a second question, so nothing may have been launched or ended
    // yet.
    EXPECT_EQ(terminations, 0);
    EXPECT_TRUE(shells.empty());
    answer(0); // Update
    // The second answer is already queued when the due work runs, which carries the flow through
    // the clean install question to the closing alert.
    clock.runDue();

    const auto& shown = ui::scriptedAlerts().shown();
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(shown[1].messageText, "Install 2.5 (Build 320)");
    EXPECT_EQ(shown[2].messageText, "Harbex relaunches into the same build");
    EXPECT_NE(shown[2].informativeText.find("Nothing was downloaded or installed"), std::string::npos);
    ASSERT_EQ(shells.size(), 1u);
    // The command is handed the path of the executable in the current bundle, so what starts again
    // is the build already installed.
    EXPECT_EQ(shells[0].arguments, (std::vector<std::string>{"1.5", bundle + "/Contents/MacOS/harbex"}));
    EXPECT_EQ(terminations, 1);
    EXPECT_FALSE(defaults->contains("cleanInstallForBuild"));
}

} // namespace
