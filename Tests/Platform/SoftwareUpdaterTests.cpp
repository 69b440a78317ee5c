/*
 * Runs update checks against a simulated feed, with an installed build 312 described by an
 * Info.plist in the temporary home. The updater's callbacks land in a recording driver and
 * delegate, which answer at once from values the test sets, so the feed, the channels and the
 * driver's choice must be in place before a check starts. Checks on request have their result
 * ready on return, while scheduled ones happen as the test advances the manual clock. Outcomes are
 * read from the recorded lists and the relaunch counter.
 */
#include "Platform/MainBundle.h"
#include "Platform/SoftwareUpdater.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

constexpr const char* feed = "https://updates.harbex.example/feed.json";

// Records what the framework shows and answers as told.
class RecordingDriver : public UpdateUserDriver {
public:
    std::vector<std::pair<UpdateItem, bool>> found; // the item and whether the user asked
    std::vector<UpdateError> notFound, errors;
    std::vector<UpdateItem> relaunching;
    UpdateChoice choice = UpdateChoice::dismiss;

    // Replies before returning, so a choice of install carries on into the delegate's postponement
    // within the same call.
    void showUpdateFound(const UpdateItem& item, UpdateUserState state,
                         std::function<void(UpdateChoice)> reply) override {
        found.emplace_back(item, state.userInitiated);
        reply(choice);
    }
    void showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) override {
        notFound.push_back(error);
        acknowledgement();
    }
    void showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement) override {
        errors.push_back(error);
        acknowledgement();
    }
    void showRelaunchingIntoSameBuild(const UpdateItem& item, std::function<void()> relaunch) override {
        relaunching.push_back(item);
        relaunch();
    }
    void dismissUpdateInstallation() override {}
};

class RecordingDelegate : public SoftwareUpdaterDelegate {
public:
    std::set<std::string> channels;
    bool postpones = false;
    // Filled when the delegate postpones; the test calls it later in the application's place.
    std::function<void()> heldInstall;
    // One entry per finished check. Finding no update arrives as an error with a reason, not as an
    // empty optional.
    std::vector<std::optional<UpdateError>> cycles;

    std::set<std::string> allowedChannels() override { return channels; }
    // Returning true promises to call install later, so it is kept just in that case.
    bool shouldPostponeRelaunch(const UpdateItem&, std::function<void()> install) override {
        if (postpones)
            heldInstall = std::move(install);
        return postpones;
    }
    void didFinishUpdateCycle(UpdateCheckKind, const std::optional<UpdateError>& error) override {
        cycles.push_back(error);
    }
};

class SoftwareUpdaterTests : public PlatformFixture {
protected:
    ManualClock clock;
    SimulatedWorld world;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("QZ.Harbex");
    std::shared_ptr<RecordingDriver> driver = std::make_shared<RecordingDriver>();
    // The updater gets a plain pointer to this. Each test's updater is a local of the test body
    // and so goes before the fixture's members.
    RecordingDelegate delegate;
    std::string bundle = home + "/Harbex.app";
    int relaunches = 0;

    // The base must run first, since it creates the home folder that holds the bundle.
    void SetUp() override {
        PlatformFixture::SetUp();
        writeInfo("312", feed);
        MainBundle::setPathForTesting(bundle);
    }
    // The bundle path and the main queue are shared by the whole process, so both are cleared for
    // the next test.
    void TearDown() override {
        MainBundle::resetPathForTesting();
        MainQueue::shared().removeAllWork();
    }

    // Without an address the key is left out of the file altogether. Calling it again replaces the
    // earlier file, which has to happen before the updater under test is made.
    void writeInfo(const std::string& build, std::optional<std::string> feedAddress) {
        PlistValue::Dictionary info{
            {"CFBundleShortVersionString", "2.4.1"}, {"CFBundleVersion", build}, {"CFBundleName", "Harbex"}};
        if (feedAddress)
            info[SoftwareUpdater::feedAddressKey] = *feedAddress;
        EXPECT_TRUE(FileSystem::createDirectories(bundle + "/Contents"));
        ASSERT_TRUE(writeXMLPropertyListFile(bundle + "/Contents/Info.plist", PlistValue(info)));
    }

    std::unique_ptr<SoftwareUpdater> makeUpdater() {
        auto updater = std::make_unique<SoftwareUpdater>(driver, &delegate, defaults, world);
        // Counts in place of a real relaunch, which would take the test process with it.
        updater->relaunchApplication = [this] { ++relaunches; };
        return updater;
    }
};

TEST_F(SoftwareUpdaterTests, ReadsFeedsAsListsOfBuilds) {
    // Four entries give three items: the one without a build is dropped, and the numeric build 7
    // is read as the text "7". The rest keep the feed's order, so index 2 is build 312.
    auto items = parseUpdateFeed(
        R"([{"build": "320", "displayVersion": "2.5", "channel": "beta"}, {"displayVersion": "no build"}, {"build": 7},
            {"build": "312", "displayVersion": ""}])");
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 3u);
    EXPECT_EQ((*items)[2].displayVersionString, "312") << "an empty version shows the build";
    EXPECT_EQ((*items)[0].versionString, "320");
    EXPECT_EQ((*items)[0].channel, "beta");
    EXPECT_EQ((*items)[1].versionString, "7");
    EXPECT_EQ((*items)[1].displayVersionString, "7");
    // Unlike a single bad entry, text that is not JSON or a top level that is not a list makes the
    // whole feed fail.
    EXPECT_FALSE(parseUpdateFeed("not json"));
    EXPECT_FALSE(parseUpdateFeed(R"({"build": "1"})"));
}

TEST_F(SoftwareUpdaterTests, ComparesVersionsByTheirNumbers) {
    EXPECT_GT(compareVersions("320", "312"), 0);
    // As text "2.10" would sort before "2.9"; by number 10 is greater than 9.
    EXPECT_GT(compareVersions("2.10", "2.9"), 0);
    // A missing part counts as 0.
    EXPECT_EQ(compareVersions("15", "15.0"), 0);
    // The first parts, 14 and 15, decide, whatever follows them.
    EXPECT_LT(compareVersions("14.9.9", "15"), 0);
}

// What a user-initiated check answers for feeds around installed build 312.
TEST_F(SoftwareUpdaterTests, AnswersWhyNothingWasFound) {
    struct Case {
        std::string name;
        std::string feedText;
        std::set<std::string> channels;
        std::optional<std::int64_t> reason; // none: an update is found
        std::optional<std::string> latest;
    };
    // The newest build allowed by the channels decides the reason. With beta not allowed, 320 is
    // passed over and 300 is left, which is older than 312 and gives 2; the same feed with beta
    // allowed offers 320. The two system cases need a simulated system version above 14.9 and
    // below 16.0.
    const std::vector<Case> cases{
        {"older public release", R"([{"build": "300"}])", {}, 2, "300"},
        {"same build", R"([{"build": "300"}, {"build": "312"}])", {}, 1, "312"},
        {"empty feed", R"([])", {}, 0, std::nullopt},
        {"beta not allowed", R"([{"build": "300"}, {"build": "320", "channel": "beta"}])", {}, 2, "300"},
        {"beta allowed", R"([{"build": "300"}, {"build": "320", "channel": "beta"}])", {"beta"}, std::nullopt, "320"},
        {"system too old", R"([{"build": "320", "minimumSystemVersion": "16.0"}])", {}, 3, "320"},
        {"system too new", R"([{"build": "320", "maximumSystemVersion": "14.9"}])", {}, 4, "320"},
        {"newer build", R"([{"build": "320", "displayVersion": "2.5"}])", {}, std::nullopt, "320"},
    };
    for (const auto& c : cases) {
        world.setUpdateFeed(feed, c.feedText);
        delegate.channels = c.channels;
        // One driver serves the whole loop, so what the last case recorded has to go before the
        // sizes are checked.
        driver->found.clear();
        driver->notFound.clear();
        auto updater = makeUpdater();
        updater->checkForUpdates();
        if (!c.reason) {
            // A failed ASSERT ends the test here, before the element is read.
            ASSERT_EQ(driver->found.size(), 1u) << c.name;
            EXPECT_EQ(driver->found[0].first.versionString, c.latest) << c.name;
            EXPECT_TRUE(driver->found[0].second) << c.name;
            continue;
        }
        ASSERT_EQ(driver->notFound.size(), 1u) << c.name;
        EXPECT_EQ(driver->notFound[0].noUpdateReason, c.reason) << c.name;
        // A missing item becomes nullopt, which is what the empty feed expects.
        EXPECT_EQ(driver->notFound[0].latestItem ? std::optional(driver->notFound[0].latestItem->versionString)
                                                 : std::nullopt,
                  c.latest)
            << c.name;
    }
}

TEST_F(SoftwareUpdaterTests, ScheduledChecksShowOnlyAFoundUpdate) {
    world.setUpdateFeed(feed, R"([{"build": "300"}])");
    auto updater = makeUpdater();
    ASSERT_TRUE(updater->startUpdater());
    EXPECT_TRUE(updater->canCheckForUpdates.get());
    // With no last check stored, the first one comes after this delay.
    clock.advance(SoftwareUpdater::firstCheckDelay);
    // Build 300 is older than 312. The driver hears nothing of it, but the delegate still gets the
    // finished cycle with reason 2.
    EXPECT_TRUE(driver->notFound.empty());
    ASSERT_EQ(delegate.cycles.size(), 1u);
    EXPECT_EQ(delegate.cycles[0]->noUpdateReason, 2);
    EXPECT_EQ(updater->lastUpdateCheckDate(), clock.now());

    world.setUpdateFeed(feed, R"([{"build": "320"}])");
    clock.advance(SoftwareUpdater::defaultCheckInterval);
    ASSERT_EQ(driver->found.size(), 1u);
    // The clock started this check, so it does not count as the user's.
    EXPECT_FALSE(driver->found[0].second);
}

TEST_F(SoftwareUpdaterTests, ChecksAgainAfterTheIntervalFromTheLastCheck) {
    world.setUpdateFeed(feed, R"([])");
    // The last check was 600 s ago and the interval is 3600 s, so 3600 - 600 = 3000 s are left.
    defaults->set(SoftwareUpdater::lastCheckKey, clock.now() - 600);
    auto updater = makeUpdater();
    updater->setUpdateCheckInterval(3600);
    ASSERT_TRUE(updater->startUpdater());
    EXPECT_EQ(updater->nextScheduledCheck(), clock.now() + 3000);
    // One second short of the due time nothing may run; the next second brings the check.
    clock.advance(2999);
    EXPECT_TRUE(delegate.cycles.empty());
    clock.advance(1);
    EXPECT_EQ(delegate.cycles.size(), 1u);
    // The next date counts from the check just made, a full interval on.
    EXPECT_EQ(updater->nextScheduledCheck(), clock.now() + 3600);
}

TEST_F(SoftwareUpdaterTests, AnUnreachableFeedIsAnErrorForTheUserOnly) {
    auto updater = makeUpdater();
    // No feed is set in the world here, so both checks fail. The background one reaches the
    // delegate alone, the requested one the driver too, which makes two cycles.
    updater->checkForUpdatesInBackground();
    EXPECT_TRUE(driver->errors.empty());
    updater->checkForUpdates();
    ASSERT_EQ(driver->errors.size(), 1u);
    EXPECT_EQ(driver->errors[0].code, UpdateError::Code::feedUnavailable);
    EXPECT_EQ(delegate.cycles.size(), 2u);
}

TEST_F(SoftwareUpdaterTests, StartingWithoutAFeedFailsButKeepsChecksOnRequest) {
    writeInfo("312", std::nullopt);
    auto updater = makeUpdater();
    EXPECT_FALSE(updater->startUpdater());
    EXPECT_TRUE(updater->canCheckForUpdates.get());
    // A failed start leaves no check scheduled.
    EXPECT_EQ(updater->nextScheduledCheck(), std::nullopt);
}

TEST_F(SoftwareUpdaterTests, APostponedRelaunchWaitsForTheApplication) {
    world.setUpdateFeed(feed, R"([{"build": "320", "displayVersion": "2.5"}])");
    driver->choice = UpdateChoice::install;
    delegate.postpones = true;
    auto updater = makeUpdater();
    ASSERT_TRUE(updater->startUpdater());
    updater->checkForUpdates();
    // The install is held by the delegate: no relaunch is shown, and further checks are barred
    // until it resumes.
    EXPECT_TRUE(driver->relaunching.empty());
    EXPECT_EQ(relaunches, 0);
    EXPECT_FALSE(updater->canCheckForUpdates.get());
    ASSERT_TRUE(delegate.heldInstall);

    // Resuming shows the relaunch to the driver, whose immediate answer runs the counting relaunch
    // and frees checks again.
    delegate.heldInstall();
    ASSERT_EQ(driver->relaunching.size(), 1u);
    EXPECT_EQ(driver->relaunching[0].versionString, "320");
    EXPECT_EQ(relaunches, 1);
    EXPECT_TRUE(updater->canCheckForUpdates.get());
    delegate.heldInstall(); // a second resume does nothing
    EXPECT_EQ(relaunches, 1);
}

} // namespace
