/*
 * Drives the onboarding pages as a user would, by taps, keys, typing and drags on a scene, and
 * also renders them to pictures. The fixture builds the app library, permissions centre, AI usage
 * model and flow on in-memory settings, and joins them in one context that the view reads. Input
 * changes the flow, the flow's changed signal invalidates the scene, and the scene builds the page
 * again from the context. Tests of the window go through SetupAssistant, which has a flow of its
 * own. Slides, fades and polls move only when a test advances time.
 */
#include "Dock/Core/DockDefaults.h"
#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Model/DockProfileStore.h"
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Onboarding/Views/OnboardingView.h"
#include "Onboarding/Views/SetupAssistant.h"
#include "Platform/Permissions.h"
#include "Platform/PlatformWorld.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/Workspace.h"
#include "Settings/Pages/PermissionsCenter.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/AIUsage/Setup/AIUsageSetupModel.h"
#include "Widgets/AIUsage/Setup/SetupFixture.h"

#include <QApplication>

#include <gtest/gtest.h>

// QApplication comes before the using-directives: a batched build compiles
// main.cpp after this file, where X11's Display would meet ours.

using namespace harbex;
using namespace harbex::ui;

namespace {

const std::string pngDir = HARBEX_PNG_DIR;
const std::string demoRoot = HARBEX_DEMO_APPLICATIONS;
const std::string finder = "/System/Library/CoreServices/Finder.app";

// How large a node is drawn now: its own scale (keyframes) times its animation's.
double drawnScale(Inspector& inspector, const Element& element) {
    const auto& node = inspector.node(element);
    return node.node->decoration.scale * node.animatedScale;
}

// Holds everything a page needs. Members are built in the order they are declared, so the
// simulated world has to stay above the permissions service that takes a reference to it.
class OnboardingViewsTests : public ::testing::Test, protected SetupHome {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> settings = UserDefaults::inMemory(UserDefaults::applicationDomain);
    SimulatedWorld world;
    Permissions permissionsService{world};
    std::unique_ptr<AppLibrary> library;
    std::unique_ptr<PermissionsCenter> center;
    std::unique_ptr<AIUsageSetupModel> aiSetup;
    std::unique_ptr<OnboardingFlow> flow;
    OnboardingContext context;
    // Each question the overlap guard puts to the user, in order. The ask callback records it
    // before answering.
    std::vector<DockOverlapGuard::Question> asked;
    int finished = 0;

    void SetUp() override {
        EXPECT_TRUE(FileSystem::createDirectories(pngDir));
        // The in-memory settings must be the standard ones before the dock's defaults are
        // registered and the shared profile store is reset, or both could work on settings from
        // outside the test.
        UserDefaults::setStandard(settings);
        DockDefaults::registerDefaults();
        DockProfileStore::resetShared();

        AppLibrary::Services s;
        s.defaults = settings;
        s.scan.folders = {{demoRoot + "/Applications", "Applications"}, {demoRoot + "/System/Applications", "System"}};
        s.scan.metadata = [](const std::string&) { return AppMetadata{}; };
        s.scan.renderIcon = [](const std::string& path) { return Workspace::shared().icon(path); };
        // Runs the library's work on the calling thread. No scan is left running on another thread
        // when the tests read the list of apps.
        s.runInBackground = [](std::function<void()> work) { work(); };
        library = std::make_unique<AppLibrary>(std::move(s));
        clock.runDue();

        PermissionsCenter::Services p;
        // A plain pointer to a fixture member. It stays valid because TearDown destroys the centre
        // while the member still lives.
        p.permissions = &permissionsService;
        p.defaults = settings;
        p.fullDiskAccess = [] { return true; };
        // Spotify is the one app reported as not installed, which the permissions page test needs
        // to see its row left out.
        p.applicationInstalled = [](const std::string& id) { return id != "com.spotify.client"; };
        p.applicationRunning = [](const std::string&) { return false; };
        p.finderExtensionEnabled = [] { return true; };
        p.keychain = [](const std::string&) { return PermissionsCenter::KeychainFacts{}; };
        p.helperHealth = [] { return PermissionsCenter::HelperHealth::running; };
        p.disabledLabels = [] { return std::set<std::string>{}; };
        p.safetyNetArmed = [] { return false; };
        center = std::make_unique<PermissionsCenter>(p);
        aiSetup = std::make_unique<AIUsageSetupModel>(*store);

        OnboardingFlow::Services f;
        f.finish = [this] { ++finished; };
        f.setUpAIUsage = [this](std::function<void(OnboardingFlow::AISteps)> done) { store->setUp(std::move(done)); };
        // The flow reports when the permissions step is shown or left, and the centre watches only
        // in between, unless something else has asked it to watch as well.
        f.watchPermissions = [this](bool shown) { shown ? center->startWatching() : center->stopWatching(); };
        flow = std::make_unique<OnboardingFlow>(std::move(f));
        // The context holds plain pointers and owns nothing. A test that replaces the flow must
        // set this pointer again before it builds a page.
        context.flow = flow.get();
        context.library = library.get();
        context.permissions = center.get();
        context.aiSetup = aiSetup.get();
        context.accessibilityTrusted = [] { return false; };
        // Stands for the macOS Dock's own list, with the Finder last. Copying it should show 2
        // apps, since neither the separator nor the Finder is counted.
        context.macDockEntries = [] {
            return std::vector<std::string>{"/Applications/Mail.app", "separator:X", "/Applications/Music.app", finder};
        };
        context.ask = [this](const DockOverlapGuard::Question& question,
                             std::function<void(std::optional<int>)> reply) {
            // The question is kept and answered within the same call, always with 1, so no test
            // has to wait for a dialog.
            asked.push_back(question);
            reply(1);
        };
    }
    void TearDown() override {
        // The flow goes first because its callbacks use the centre. Queued work is cleared only
        // after the objects are gone, which also catches anything they queued while being
        // destroyed, and the shared store and settings come last.
        flow.reset();
        aiSetup.reset();
        center.reset();
        library.reset();
        MainQueue::shared().removeAllWork();
        DockProfileStore::resetShared();
        UserDefaults::resetStandard();
    }

    // Waits until the running check is over. A failed ASSERT here leaves only this helper; the
    // calling test goes on.
    void settleCenter() {
        ASSERT_TRUE(pump([&] { return !center->checking; }));
    }
    // Draws a new body from the context and not the scene under test, so the picture shows the
    // state of the flow without the scene's hover, scrolling or half-finished slides.
    void render(const std::string& name) {
        ASSERT_TRUE(writePng(OnboardingView::body(context), {OnboardingView::width, OnboardingView::height}, 2,
                             pngDir + "/onboarding-" + name + ".png"));
    }
};

TEST_F(OnboardingViewsTests, EveryPageRendersWithItsHeaderAndFooter) {
    // The check must be over before the permissions page is drawn, or its rows could still show
    // that they are checking.
    center->refresh();
    settleCenter();
    flow->pinned = {finder};
    // The ids come from the scanned demo library, so the pins are the same strings as the ids of
    // the tiles and the tiles can show as selected.
    for (const auto& app : library->apps.get())
        if (app.name == "Mail" || app.name == "Notes" || app.name == "Web Browser")
            flow->pinned.push_back(app.id);
    struct Case {
        OnboardingStep step;
        const char* text;
        const char* primary;
    };
    for (const Case& c : std::vector<Case>{
             {OnboardingStep::welcome, "Welcome to Harbex", "Get Started"},
             {OnboardingStep::apps, "Choose your apps", "Continue"},
             {OnboardingStep::profile, "Name your profile", "Continue"},
             {OnboardingStep::customize, "Make it yours", "Continue"},
             {OnboardingStep::permissions, "Permissions", "Continue"},
             {OnboardingStep::aiUsage, "Set Up AI Usage", "Set Up Now"},
             {OnboardingStep::done, "You’re all set", "Start Using Harbex"},
         }) {
        SCOPED_TRACE(std::string(rawValue(c.step)));
        // Jumps straight to the step, so each page is tested without the actions that the buttons
        // of earlier pages would carry out.
        flow->go(static_cast<int>(c.step));
        Inspector inspector(OnboardingView::body(context), {OnboardingView::width, OnboardingView::height});
        EXPECT_TRUE(inspector.find(c.text));
        EXPECT_TRUE(inspector.find(c.primary));
        render(std::to_string(static_cast<int>(c.step)) + "-" + std::string(rawValue(c.step)));
    }
}

// On the Linux desktop the pages point at what is there: Harbex's icon in the
// panel's status area, windows that stop at the dock as at the desktop's panels.
TEST_F(OnboardingViewsTests, OnTheDesktopThePagesSpeakOfTheDesktop) {
    // The wording depends on two inputs, this flag for the place of the menu and the kind of
    // platform world for how windows behave.
    context.statusMenuInStatusArea = true;
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    std::vector<std::pair<OnboardingStep, std::vector<std::string>>> shown;
    for (const OnboardingStep step : {OnboardingStep::customize, OnboardingStep::done}) {
        flow->go(static_cast<int>(step));
        Inspector inspector(OnboardingView::body(context), {OnboardingView::width, OnboardingView::height});
        std::vector<std::string> found;
        // The first three texts belong to the desktop and the last two to the menu bar. Collecting
        // every text found, and comparing the whole list, also fails when a page shows both
        // wordings.
        for (const char* text :
             {"A few basics to start with. Everything else is in Settings, in the panel's status area.",
              "Maximized, tiled and resized windows stop at the dock’s edge, as they do at the desktop’s own panels.",
              "Find Harbex in the panel's status area to open Settings or run this setup again.",
              "A few basics to start with. Everything else is in Settings, in the menu bar.",
              "Find Harbex in the menu bar to open Settings or run this setup again."})
            if (inspector.find(text))
                found.push_back(text);
        shown.emplace_back(step, found);
    }
    // The kind of world is shared by the whole process. It is put back before the checks, so a
    // failing expectation cannot leave the desktop set for later tests.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    EXPECT_EQ(shown[0].second,
              (std::vector<std::string>{
                  "A few basics to start with. Everything else is in Settings, in the panel's status area.",
                  "Maximized, tiled and resized windows stop at the dock’s edge, as they do at the desktop’s own "
                  "panels."}));
    EXPECT_EQ(shown[1].second, std::vector<std::string>{
                                   "Find Harbex in the panel's status area to open Settings or run this setup again."});
}

TEST_F(OnboardingViewsTests, TheAppsPageCountsPicksAndCopiesTheMacOSDock) {
    flow->go(static_cast<int>(OnboardingStep::apps));
    flow->pinned = {finder};
    // The scene keeps the function and not a finished page: each time it is invalidated it calls
    // it again and reads the flow as it is then.
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    // Without this connection a tap would change the flow while the page kept showing the old
    // count. The handle is declared after the scene and therefore destroyed before it.
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("0 apps selected"));
    inspector.tap(inspector.get(TestId{"onboarding.app.Mail"}));
    EXPECT_TRUE(inspector.find("1 app selected"));
    EXPECT_EQ(flow->pinned.back(), library->entry(demoRoot + "/Applications/Mail.app")
                                       ? library->entry(demoRoot + "/Applications/Mail.app")->id
                                       : flow->pinned.back());
    // The query is upper case and fits the start of Maps; Notes has no such letters and must
    // vanish.
    inspector.type(inspector.get(TestId{"onboarding.apps.search"}), "MA");
    EXPECT_TRUE(inspector.find(TestId{"onboarding.app.Maps"}));
    EXPECT_FALSE(inspector.find(TestId{"onboarding.app.Notes"}));
    render("1-apps-picked");
    inspector.tap(inspector.get(TestId{"onboarding.apps.copy"}));
    // Of the four entries in the copied list Mail and Music count. The Mail picked earlier must
    // not raise the number to 3.
    EXPECT_TRUE(inspector.find("2 apps selected"));
}

TEST_F(OnboardingViewsTests, TheKeyboardWalksThroughEveryStep) {
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    // Return stands for the page's main button and Escape for its second one, the one that skips
    // or puts off a step.
    const KeyboardShortcut enter{"return", KeyModifier::none}, escape{"escape", KeyModifier::none};
    EXPECT_TRUE(inspector.press(enter));
    EXPECT_EQ(flow->step, OnboardingStep::apps);
    EXPECT_TRUE(inspector.press(escape)); // Skip
    EXPECT_EQ(flow->step, OnboardingStep::profile);
    // Three presses lead from profile through customize and permissions to AI usage.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(inspector.press(enter));
    EXPECT_EQ(flow->step, OnboardingStep::aiUsage);
    EXPECT_TRUE(inspector.press(escape)); // Set Up Later
    EXPECT_EQ(flow->step, OnboardingStep::done);
    // The result of the press is not checked; what matters is that the flow has not finished
    // afterwards.
    inspector.press(escape); // nothing on the last step
    EXPECT_EQ(finished, 0);
    EXPECT_TRUE(inspector.press(enter));
    EXPECT_EQ(finished, 1);
}

TEST_F(OnboardingViewsTests, TheMouseNamesTheProfileAndTheGuardsCancelKeepsThePosition) {
    defaults->set(DockSettings::dockMode.name, "alongside");
    // The flow is made anew after the dock mode has been set, this time with no callbacks at all,
    // and the context is pointed at it before the scene is built.
    flow = nullptr;
    OnboardingFlow::Services f;
    flow = std::make_unique<OnboardingFlow>(std::move(f));
    context.flow = flow.get();
    flow->placement = DockPosition::top;
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    inspector.tap(inspector.get("Get Started"));
    inspector.advance(1); // the page slides away
    inspector.tap(inspector.get("Continue"));
    inspector.advance(1); // the page slides away
    EXPECT_EQ(flow->step, OnboardingStep::profile);
    inspector.tap(inspector.get(TestId{"onboarding.profile.suggestion.Work"}));
    EXPECT_EQ(flow->profile.symbol, "briefcase.fill");
    // The colour comes after the suggestion because a suggestion sets a colour too; the other way
    // round Work would overwrite the orange.
    inspector.tap(inspector.get(TestId{"onboarding.profile.color.orange"}));
    render("2-profile-work");
    inspector.tap(inspector.get("Continue"));
    inspector.advance(1); // the page slides away
    // The store is read only after this delay has passed on the virtual clock, which gives the
    // postponed steps behind Continue time to run.
    clock.advance(PendingSteps::delay);
    EXPECT_EQ(DockProfileStore::shared().active().name, "Work");
    EXPECT_EQ(DockProfileStore::shared().active().color, ProfileColor::orange);
    EXPECT_EQ(flow->step, OnboardingStep::customize);
    render("3-customize-before");
    (void)settings;
}

TEST_F(OnboardingViewsTests, LeavingThePermissionsStepKeepsTheSettingsPagesRefresh) {
    // Two sides now want the centre to watch, this call and the step opened below. Leaving the
    // step may end only its own request: the centre is still watching after Continue, and a single
    // stopWatching then ends it.
    center->startWatching(); // the settings window's Permissions page is open
    settleCenter();
    flow->go(static_cast<int>(OnboardingStep::permissions));
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    settleCenter();
    EXPECT_TRUE(inspector.find(TestId{"onboarding.permission.status.accessibility"}));
    // Spotify counts as not installed in this fixture, and an automation row that does not apply
    // gets no line.
    EXPECT_FALSE(inspector.find(TestId{"onboarding.permission.status.automation.com.spotify.client"}));
    inspector.tap(inspector.get("Continue"));
    inspector.advance(1); // the page slides away
    EXPECT_EQ(flow->step, OnboardingStep::aiUsage);
    EXPECT_TRUE(inspector.find("Set Up AI Usage"));
    // Gives the slide more time, since the old page stays in the scene until it has left and its
    // title could still be found.
    inspector.advance(1);
    EXPECT_FALSE(inspector.find("Permissions")); // the page went off screen
    EXPECT_TRUE(center->isWatching());
    center->stopWatching();
    EXPECT_FALSE(center->isWatching());
}

TEST_F(OnboardingViewsTests, TheWindowOpensOnceAndEveryCloseCompletesTheOnboarding) {
    std::vector<bool> suppressed;
    int closed = 0;
    SetupAssistant::Services services;
    // Keeps the whole sequence of calls and not just the last value, so a second suppression or a
    // missing release shows up.
    services.setDockSuppressed = [&](bool on) { suppressed.push_back(on); };
    services.closed = [&] { ++closed; };
    services.library = library.get();
    services.permissions = center.get();
    services.aiUsage = store.get();
    services.accessibilityTrusted = [] { return true; };
    services.macDockEntries = context.macDockEntries;
    SetupAssistant::show(services);
    ASSERT_TRUE(SetupAssistant::isOpen());
    // Belongs to the assistant and lasts as long as its window. It is not used after closeNow.
    OnboardingFlow* open = SetupAssistant::flow();
    open->go(static_cast<int>(OnboardingStep::apps));
    open->pinned.push_back("/Applications/Chat.app");
    open->primary(); // Continue, then the window closes within half a second
    // A second show while the window is open must keep the same flow, with its step and picks, and
    // must not suppress the dock again: the list still holds a single true.
    SetupAssistant::show(services);
    EXPECT_EQ(SetupAssistant::flow(), open);
    EXPECT_EQ(open->step, OnboardingStep::profile);
    EXPECT_EQ(suppressed, std::vector<bool>{true});
    EXPECT_FALSE(settings->boolValue("onboardingCompleted"));
    // The clock has not moved since Continue, so no postponed step has had its time. Closing has
    // to complete the onboarding by itself, and the app picked above must still reach the active
    // profile.
    SetupAssistant::closeNow(); // the close button
    EXPECT_FALSE(SetupAssistant::isOpen());
    EXPECT_TRUE(settings->boolValue("onboardingCompleted"));
    EXPECT_EQ(suppressed, (std::vector<bool>{true, false}));
    EXPECT_EQ(closed, 1);
    const auto pinned = DockProfileStore::shared().active().pinnedPaths;
    EXPECT_NE(std::find(pinned.begin(), pinned.end(), "/Applications/Chat.app"), pinned.end());
}

TEST_F(OnboardingViewsTests, FinishFadesAndThenClosesAndSkipSetupGoesThroughIt) {
    SetupAssistant::Services services;
    services.library = library.get();
    services.permissions = center.get();
    services.aiUsage = store.get();
    services.accessibilityTrusted = [] { return true; };
    // The callbacks for suppressing the dock and for the closed window are left empty here, so the
    // assistant must manage without them.
    SetupAssistant::show(services);
    // The frame offers closing, not minimising or maximising.
    const Qt::WindowFlags flags = SetupAssistant::window()->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::CustomizeWindowHint)) << "without it the window manager adds every button";
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    // During the fade the window still exists but ignores the mouse, so a click cannot start a
    // second action on a page that is going away. It is gone once the fade's duration has passed,
    // and the onboarding then counts as completed.
    SetupAssistant::flow()->secondary(); // Skip Setup
    EXPECT_TRUE(SetupAssistant::isOpen());
    EXPECT_TRUE(SetupAssistant::window()->ignoresMouseEvents());
    clock.advance(SetupAssistant::fadeDuration);
    EXPECT_FALSE(SetupAssistant::isOpen());
    EXPECT_TRUE(settings->boolValue("onboardingCompleted"));
    SetupAssistant::finish(); // without a window: nothing
}

TEST_F(OnboardingViewsTests, KeepWindowsClearIsStoredAtOnceAndTheTrustIsPolledEverySecond) {
    bool trusted = false;
    // Reads the variable by reference, so setting it later in the test is what the next poll
    // finds.
    context.accessibilityTrusted = [&] { return trusted; };
    flow->go(static_cast<int>(OnboardingStep::customize));
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    EXPECT_TRUE(inspector.find("Allow Accessibility…"));
    EXPECT_TRUE(inspector.find("Needs Accessibility to adjust other apps’ windows"));
    trusted = true; // granted in System Settings
    // No tap or change of the flow comes in between; the poll alone has to bring the page up to
    // date after one second.
    clock.advance(1.0);
    EXPECT_TRUE(inspector.find("Allowed"));
    EXPECT_FALSE(inspector.find("Allow Accessibility…"));
    inspector.tap(inspector.get(TestId{"onboarding.customize.autoHide"}));
    EXPECT_TRUE(flow->autoHide);
    // The switch sits at the foot of the form: scroll it into view first.
    inspector.scroll(inspector.get("Position on screen"), 0, 600);
    inspector.advance(1);
    // A tap is aimed at the place where the control is drawn. This stops the test if the scrolling
    // has not brought the switch clear of the window's foot.
    ASSERT_LT(inspector.frame(inspector.get(TestId{"onboarding.keepClear"})).maxY(), OnboardingView::height - 60);
    inspector.tap(inspector.get(TestId{"onboarding.keepClear"}));
    // The presence of the key is checked apart from its value, to show that the tap itself wrote
    // the setting before the page was left.
    EXPECT_TRUE(settings->contains("keepWindowsClear"));
    EXPECT_FALSE(settings->boolValue("keepWindowsClear"));
    EXPECT_FALSE(inspector.find(TestId{"onboarding.keepClear.accessibility"}));
    inspector.tap(inspector.get("Skip"));
    inspector.advance(1); // the page slides away // skipping the step leaves it off
    EXPECT_EQ(settings->object("keepWindowsClear"), PlistValue(false));
}

// The poll runs while the row waits on screen, one at a time however often the page is
// rebuilt, and stops when the row leaves the page or the window goes away untrusted.
TEST_F(OnboardingViewsTests, TheTrustPollEndsWithTheRowThatWaitsForIt) {
    // Counts the calls to the trust check. It is set to zero before each measured stretch, so
    // calls made while the page is built or animated do not count.
    int asks = 0;
    context.accessibilityTrusted = [&] {
        ++asks;
        return false;
    };
    struct Case {
        const char* name;
        bool leaveThePage; // or close the window with the row still shown
    };
    for (const Case& c : {Case{"the page is left", true}, Case{"the window goes", false}}) {
        SCOPED_TRACE(c.name);
        // The first case ends on a later step, so the second needs the flow brought back to
        // customize.
        flow->go(static_cast<int>(OnboardingStep::customize));
        {
            // The scene lives only inside this block. With the row still shown, the closing brace
            // is what takes the window away in the second case.
            Scene scene([this] { return OnboardingView::body(context); },
                        {OnboardingView::width, OnboardingView::height});
            auto changes = flow->changed.connect([&] { scene.invalidate(); });
            Inspector inspector(scene);
            ASSERT_TRUE(inspector.find("Allow Accessibility…"));
            // Changing a setting rebuilds the page with the row still on it. If each rebuild
            // started another poll, the three seconds below would give 6 calls or more instead of
            // 3.
            inspector.tap(inspector.get(TestId{"onboarding.customize.autoHide"})); // the page is built again
            inspector.advance(1);
            asks = 0;
            clock.advance(3.0);
            EXPECT_EQ(asks, 3) << "once a second, by one poll";
            if (c.leaveThePage) {
                inspector.tap(inspector.get("Skip"));
                inspector.advance(1); // the page slides away
            }
        }
        // The scene is gone by now, so a poll that outlived it would be counted in the next three
        // seconds.
        asks = 0;
        clock.advance(3.0);
        EXPECT_EQ(asks, 0) << "nothing shows the row: nothing asks";
    }
}

TEST_F(OnboardingViewsTests, SetUpNowShowsTheSetUpsResultsOnTheAIUsagePage) {
    SetupAssistant::Services services;
    services.library = library.get();
    services.permissions = center.get();
    services.aiUsage = store.get();
    services.accessibilityTrusted = [] { return true; };
    SetupAssistant::show(services);
    OnboardingFlow* open = SetupAssistant::flow();
    open->go(static_cast<int>(OnboardingStep::aiUsage));
    open->primary(); // Set Up Now
    // The phase changes within the call to primary, so the page can show at once that the work is
    // going on.
    EXPECT_EQ(open->aiSetUp, OnboardingFlow::AISetUpPhase::running);
    // The set-up needs both real events and virtual time: pump lets work from outside arrive, and
    // each round moves the clock by 0.1 seconds for whatever waits on a timer.
    ASSERT_TRUE(pump([&] {
        clock.advance(0.1);
        return open->aiSetUp == OnboardingFlow::AISetUpPhase::done;
    }));
    EXPECT_EQ(open->step, OnboardingStep::aiUsage);
    ASSERT_TRUE(open->aiSetUpSteps.has_value());
    EXPECT_FALSE(open->aiSetUpSteps->empty());
    // Looks into the window's own scene, since this flow belongs to the assistant and not to the
    // fixture's context.
    Inspector inspector(SetupAssistant::window()->scene());
    EXPECT_TRUE(inspector.find(TestId{"card.results"}));
    EXPECT_TRUE(inspector.find("Continue"));
    // The window must go before TearDown, which destroys the library and the centre it was given
    // pointers to.
    SetupAssistant::closeNow();
}

TEST_F(OnboardingViewsTests, TheDoneMarkBouncesOnceWhenThePageShows) {
    flow->go(static_cast<int>(OnboardingStep::done));
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    Inspector inspector(scene);
    const Element mark = inspector.get(TestId{"onboarding.done.mark"});
    scene.update(); // the mark has appeared: its bounce starts
    // Samples the bounce near its peak: at 0.16 seconds the mark has to be drawn more than 1.15
    // times its size, and two seconds later it must be back at 1.
    inspector.advance(0.16);
    EXPECT_GT(drawnScale(inspector, mark), 1.15) << "swollen at the top of the bounce";
    inspector.advance(2);
    EXPECT_NEAR(drawnScale(inspector, mark), 1, 1e-3);
    // Repeats the update and the same wait. A bounce started again by this update would be near
    // its peak now, well away from 1.
    scene.update();
    inspector.advance(0.16);
    EXPECT_NEAR(drawnScale(inspector, mark), 1, 1e-3) << "once only";
}

TEST_F(OnboardingViewsTests, TheSelectionMarkSpringsInFromNothingAndOut) {
    flow->go(static_cast<int>(OnboardingStep::apps));
    flow->pinned = {finder};
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    // The Finder is pinned but has no tile, so no mark is on the page yet. The id of the mark
    // names no app; it is clear which one is meant below only because Mail is the sole pick.
    EXPECT_FALSE(inspector.find(TestId{"onboarding.app.mark"}));
    inspector.tap(inspector.get(TestId{"onboarding.app.Mail"}));
    scene.update();
    const Element mark = inspector.get(TestId{"onboarding.app.mark"});
    // Early enough to catch the mark while it is still growing. Without the animation scale and
    // opacity would both be 1 already.
    inspector.advance(0.03);
    EXPECT_LT(drawnScale(inspector, mark), 0.9) << "grows from nothing";
    EXPECT_LT(inspector.opacity(mark), 1);
    inspector.advance(1);
    EXPECT_NEAR(drawnScale(inspector, mark), 1, 1e-3);
    EXPECT_NEAR(inspector.opacity(mark), 1, 1e-3);
}

// Forward, the new page comes in from the trailing edge and the old one leaves
// toward the leading edge; Back mirrors both.
TEST_F(OnboardingViewsTests, PagesLeaveTowardTheOtherEdgeThanTheNewOneComesFrom) {
    flow->go(static_cast<int>(OnboardingStep::profile));
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    auto changes = flow->changed.connect([&] { scene.invalidate(); });
    Inspector inspector(scene);
    // Looks the text up again at each call, because the elements may be replaced when the page is
    // rebuilt.
    auto x = [&](const std::string& text) { return inspector.frame(inspector.get(text)).origin.x; };
    const double profileAtRest = x("Name your profile");
    inspector.tap(inspector.get("Continue"));
    scene.update();
    // After 0.08 seconds both pages are in the scene, so both titles can be measured in the same
    // moment.
    inspector.advance(0.08);
    const double profileLeaving = x("Name your profile"), customizeComing = x("Make it yours");
    // The resting place of the new page can be known only once the slide is over, so the
    // comparisons come after it. The margin of 20 keeps a tiny shift from passing as a slide.
    inspector.advance(2);
    const double customizeAtRest = x("Make it yours");
    EXPECT_LT(profileLeaving, profileAtRest - 20) << "the old page goes toward the leading edge";
    EXPECT_GT(customizeComing, customizeAtRest + 20) << "the new one comes from the trailing edge";

    inspector.hover(inspector.get(TestId{"onboarding.back"}));
    scene.update();
    inspector.tap(inspector.get(TestId{"onboarding.back"}));
    scene.update();
    inspector.advance(0.08);
    // Going back, the signs turn round: customize now lies to the right of its resting place and
    // profile to the left of its own.
    EXPECT_GT(x("Make it yours"), customizeAtRest + 20) << "back: the old page goes toward the trailing edge";
    EXPECT_LT(x("Name your profile"), profileAtRest - 20) << "and the new one comes from the leading edge";
}

TEST_F(OnboardingViewsTests, DraggingTheBackgroundMovesTheWindow) {
    int moves = 0;
    context.startWindowMove = [&] { ++moves; };
    flow->go(static_cast<int>(OnboardingStep::done));
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    Inspector inspector(scene);
    const Element title = inspector.get("You’re all set"); // plain text: the background beneath takes the drag
    const Point start = inspector.frame(title).center();
    // The path has two points, yet one move is expected: the start of the drag hands the window
    // over, and later points must not ask again.
    inspector.dragAlong(title, {{start.x + 30, start.y + 10}, {start.x + 60, start.y + 20}});
    EXPECT_EQ(moves, 1) << "the window system moves the window from there";
    inspector.tap(inspector.get("Start Using Harbex"));
    EXPECT_EQ(moves, 1) << "a click on a button moves nothing";
}

// The icon size knob follows the pointer; the window stays where it is, as it
// does for a drag that starts on any other control.
TEST_F(OnboardingViewsTests, DraggingAControlNeverMovesTheWindow) {
    int moves = 0;
    context.startWindowMove = [&] { ++moves; };
    flow->go(static_cast<int>(OnboardingStep::customize));
    Scene scene([this] { return OnboardingView::body(context); }, {OnboardingView::width, OnboardingView::height});
    Inspector inspector(scene);
    const Element slider = inspector.get(TestId{"onboarding.customize.size"});
    const Rect track = inspector.frame(slider);
    const double y = track.midY();
    // The pointer leaves the track downwards and then passes its right end by 40. The slider must
    // keep the drag all the way and stop at its largest size, 128.
    inspector.dragAlong(slider, {{track.midX() + 20, y}, {track.maxX() - 1, y + 30}, {track.maxX() + 40, y + 40}});
    EXPECT_EQ(moves, 0) << "a drag on the knob moved the window";
    EXPECT_DOUBLE_EQ(flow->iconSize, 128) << "the knob followed the pointer to the end";
    // The same past the left end, by 30, where the size stops at 24.
    inspector.dragAlong(slider, {{track.midX(), y}, {track.minX() - 30, y}});
    EXPECT_DOUBLE_EQ(flow->iconSize, 24);
    // Repeats the diagonal drag that moves the window from plain text, now starting on a picker, a
    // switch and the main button. The count runs on from the slider, so it has to be 0 after each.
    for (const char* id : {"onboarding.customize.position", "onboarding.customize.autoHide", "onboarding.primary"}) {
        const Element control = inspector.get(TestId{id});
        const Point start = inspector.frame(control).center();
        inspector.dragAlong(control, {{start.x + 30, start.y + 10}, {start.x + 60, start.y + 20}});
        EXPECT_EQ(moves, 0) << "a drag from " << id << " moved the window";
    }
}

} // namespace
