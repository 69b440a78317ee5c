#include "Dock/Core/DockDefaults.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Profiles/ProfileHotKeys.h"
#include "Dock/Profiles/ProfileShortcuts.h"
#include "Dock/Profiles/ProfileSwitching.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformTestSupport.h"
#include "Platform/SimulatedWorld.h"
#include "Platform/URLComponents.h"
#include "Platform/URLEventChannel.h"
#include "Platform/Workspace.h"
#include "Support/WhileQueueRuns.h"

#include <gtest/gtest.h>
#include <thread>

namespace harbex::testing {

namespace {

// The real profile store and settings in a temporary HOME, a fresh simulated
// world, virtual time.
class ProfileSwitchingTests : public PlatformFixture {
protected:
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);

    void SetUp() override {
        PlatformFixture::SetUp();
        SimulatedWorld::shared().reset();
        UserDefaults::setStandard(defaults);
        DockDefaults::registerDefaults();
        DockProfileStore::resetShared();
        ProfileSwitching::resetShared();
        HotKeys::resetShared();
    }
    void TearDown() override {
        ProfileSwitching::resetShared();
        DockProfileStore::resetShared();
        MainQueue::shared().removeAllWork();
        UserDefaults::resetStandard();
    }

    DockProfileStore& store() { return DockProfileStore::shared(); }
    UUID add(const std::string& name) { return store().add(name, "star.fill", ProfileColor::green, {}).id; }
    static Display display(const std::string& name, bool builtIn) {
        Display d;
        d.name = name;
        d.isBuiltIn = builtIn;
        return d;
    }
};

} // namespace

TEST_F(ProfileSwitchingTests, TheContextIsReadFromTheClockTheDisplaysAndTheWifiNetwork) {
    auto& world = SimulatedWorld::shared();
    world.setDisplays(
        {display("Built-in Retina Display", true), display("Studio Display", false), display("LG", false)});
    world.setWifiNetwork("Office");
    const Calendar utc(TimeZone::utc());

    // The clock starts on a Monday at midnight (UTC).
    ProfileContext context = ProfileSwitching::currentContext(clock.now() + 22 * 3600 + 30 * 60, utc);
    EXPECT_EQ(context.weekday, 2);
    EXPECT_EQ(context.minute, 22 * 60 + 30);
    EXPECT_EQ(context.externalDisplays, (std::vector<std::string>{"Studio Display", "LG"}));
    EXPECT_FALSE(context.network); // without the location permission the name is withheld

    world.setPermission(Permission::location, PermissionStatus::allowed);
    context = ProfileSwitching::currentContext(clock.now() + 6 * 86400 + 59, utc);
    EXPECT_EQ(context.weekday, 1); // Sunday
    EXPECT_EQ(context.minute, 0);
    EXPECT_EQ(context.network, "Office");
}

TEST_F(ProfileSwitchingTests, TheSharedSwitcherActivatesTheStoresProfileWhenADisplayArrives) {
    const UUID first = store().activeID.get();
    const UUID studio = add("Studio");
    const UUID gone = add("Gone");
    Workspace workspace;
    auto& switcher = ProfileSwitching::shared();
    auto subscriptions = ProfileSwitching::observeSystem(switcher, workspace);
    // The earlier rule names a profile that is then removed: it is skipped.
    switcher.setRules({ProfileRule{UUID::random(), gone, DisplayTrigger{}, true},
                       ProfileRule{UUID::random(), studio, DisplayTrigger{"studio display"}, true}});
    store().remove(gone);
    switcher.start();
    EXPECT_EQ(store().activeID.get(), first);

    SimulatedWorld::shared().setDisplays({display("Studio Display", false)});
    clock.runDue();
    EXPECT_EQ(store().activeID.get(), studio);

    // Picked by hand: a wake and the polls leave it alone.
    store().activate(first);
    workspace.postDidWake();
    clock.advance(ProfileAutoSwitch::pollInterval * 2);
    EXPECT_EQ(store().activeID.get(), first);

    // The display goes and comes back: the match changes twice, so it switches again.
    SimulatedWorld::shared().setDisplays({});
    clock.runDue();
    SimulatedWorld::shared().setDisplays({display("Studio Display", false)});
    clock.runDue();
    EXPECT_EQ(store().activeID.get(), studio);
    // A Wi-Fi rule works once the location permission lets the name through.
    const UUID office = add("Office");
    auto rules = switcher.rules();
    rules.insert(rules.begin(), ProfileRule{UUID::random(), office, WifiTrigger{" office "}, true});
    SimulatedWorld::shared().setWifiNetwork("OFFICE");
    switcher.setRules(rules);
    EXPECT_EQ(store().activeID.get(), studio);
    SimulatedWorld::shared().setPermission(Permission::location, PermissionStatus::allowed);
    clock.runDue();
    EXPECT_EQ(store().activeID.get(), office);
    // The rules were saved where the switcher reads them.
    EXPECT_TRUE(defaults->data(DockSettings::profileRules.name));
}

TEST_F(ProfileSwitchingTests, AProfileURLArrivesThroughTheApplicationsURLChannel) {
    const UUID first = store().activeID.get();
    const UUID work = add("Work");
    const UUID home = add("Home");
    std::vector<std::string> others;
    TemporaryFolder runtime("harbex-url");
    auto listener = URLEventListener::listen({.socketPath = runtime / "url.sock"}, [&](std::string url) {
        if (!ProfileSwitching::handleURLText(url, store()))
            others.push_back(url);
        return Status{};
    });
    ASSERT_TRUE(listener);
    const std::size_t profileCount = store().profiles->size();

    struct Case {
        std::string url;
        UUID active;
    } cases[] = {
        {"harbex://profile?name=%20%20hOME%09", home},                               // trimmed, any case
        {"harbex://profile?id=" + work.uuidString() + "&name=Home", work},           // "id" wins
        {"harbex://profile?id=" + UUID::random().uuidString() + "&name=home", home}, // unknown id: the name
        {"harbex://profile?name=Nobody", home},                                      // nothing made, nothing changed
        {"harbex://profile?ID=" + first.uuidString(), home},                         // names are exact
    };
    // The channel answers once the URL is handled on the main queue.
    auto deliver = [&](const std::string& url) {
        EXPECT_TRUE(whileQueueRuns(clock, [&] { return URLEventChannel::send(url, listener.value()->path()); }));
    };
    for (const auto& c : cases) {
        deliver(c.url);
        EXPECT_EQ(store().activeID.get(), c.active) << c.url;
    }
    EXPECT_TRUE(others.empty());
    EXPECT_EQ(store().profiles->size(), profileCount);

    // Other hosts are left to the other receivers.
    deliver("harbex://add?path=%2Ftmp");
    EXPECT_EQ(others, std::vector<std::string>{"harbex://add?path=%2Ftmp"});
}

TEST_F(ProfileSwitchingTests, HotKeysAreRegisteredOnceAndAnswerOnlyTheirOwnSignature) {
    auto& keys = HotKeys::shared();
    keys.holdByAnotherApplication(26, ProfileHotKeys::modifiers); // Control-Option-7 is taken
    std::vector<int> numbers;
    ProfileHotKeys hotKeys(keys, [&](int number) { numbers.push_back(number); });
    hotKeys.registerKeys();
    hotKeys.registerKeys();
    EXPECT_EQ(hotKeys.registeredCount(), 8u);
    EXPECT_EQ(keys.registered().size(), 8u);
    for (const auto& key : keys.registered()) {
        EXPECT_EQ(key.modifiers, 6144u);
        EXPECT_EQ(key.signature, ProfileShortcuts::signature);
    }

    EXPECT_TRUE(keys.press(18, ProfileHotKeys::modifiers)); // Control-Option-1
    EXPECT_TRUE(numbers.empty());                           // answered first, switched on a later turn
    clock.runDue();
    EXPECT_EQ(numbers, std::vector<int>{1});
    EXPECT_FALSE(keys.press(26, ProfileHotKeys::modifiers)); // 7 goes to the frontmost app
    EXPECT_TRUE(keys.press(25, ProfileHotKeys::modifiers));  // 9
    clock.runDue();
    EXPECT_EQ(numbers, (std::vector<int>{1, 9}));

    // Another owner's key reaching the same handler is not ours.
    auto foreign = keys.registerHotKey({40, ProfileHotKeys::modifiers, 'A' << 24 | 'B' << 16 | 'C' << 8 | 'D', 2});
    ASSERT_TRUE(foreign);
    EXPECT_TRUE(keys.press(40, ProfileHotKeys::modifiers));
    clock.runDue();
    EXPECT_EQ(numbers, (std::vector<int>{1, 9}));

    // Switched off, the keys reach the frontmost application; on again, they switch.
    hotKeys.unregister();
    EXPECT_FALSE(keys.press(18, ProfileHotKeys::modifiers));
    hotKeys.registerKeys();
    EXPECT_TRUE(keys.press(18, ProfileHotKeys::modifiers));
    clock.runDue();
    EXPECT_EQ(numbers, (std::vector<int>{1, 9, 1}));
}

} // namespace harbex::testing
