/*
 * Checks what registering defaults does to a defaults store: it supplies fallback values without
 * storing them, and it runs migrations that do store, rename or remove values. The tests put old,
 * odd or damaged values into an in-memory store, register, and read back. object() and string()
 * see stored and registered values alike while contains() sees only stored ones, which is how a
 * fallback is told from a stored choice. Registering a second time on the same store plays the
 * part of the next launch.
 */
#include "Dock/Core/DockMode.h"
#include "Dock/Launchpad/LauncherSizes.h"
#include "Dock/Model/DockModelTestSupport.h"

#include <cmath>
#include <functional>

namespace harbex::testing {
namespace {

// These tests call the dock's registration alone, without the other subsystems' keys and
// migrations.
class DockDefaultsTests : public DockModelFixture {};
// Every subsystem's defaults together, as the application registers them at start.
class ApplicationDefaultsTests : public DockModelFixture {};

// Migrations store their marks; the registered layer is the rest.
PlistValue::Dictionary registeredLayer(const UserDefaults& defaults) {
    // The representation merges stored and registered values, so the marks have to be taken out
    // again. The result is the registered layer only as long as a test has stored nothing else.
    auto all = defaults.dictionaryRepresentation();
    for (const char* mark :
         {"tintFollowsAppearance", "launcherSizesFollowDock", "settingsWindowTaller", "settingsWindowNarrower"})
        all.erase(mark);
    return all;
}

TEST_F(ApplicationDefaultsTests, RegistersSixtyTwoKeysOfTheirTypes) {
    registerApplicationDefaults();
    const auto all = registeredLayer(*defaults);
    // The literal catches a key added or lost together with its count constant, which the sum
    // below would not notice. The sum in turn catches a key registered by two subsystems: it would
    // be counted twice there but appear once in the dictionary.
    EXPECT_EQ(all.size(), 62u);
    EXPECT_EQ(all.size(),
              static_cast<std::size_t>(DockDefaults::registeredKeyCount + LauncherDefaults::registeredKeyCount +
                                       SettingsDefaults::registeredKeyCount + WidgetDefaults::registeredKeyCount));

    EXPECT_EQ(defaults->object("dockPlacement"), PlistValue("bottom"));
    EXPECT_EQ(defaults->object("iconSize"), PlistValue(76.0));      // numbers are reals…
    EXPECT_EQ(defaults->object("launcherColumns"), PlistValue(10)); // …integers are integers
    EXPECT_EQ(defaults->object("claudeWeeklyBudget"), PlistValue(0));
    EXPECT_EQ(defaults->object("frostCustomColor"), PlistValue("#5E5CE6"));
    EXPECT_EQ(defaults->object("frostSpecularAmount"), PlistValue(0.25));
    EXPECT_EQ(defaults->object("useMetricUnits"), PlistValue(true));
    EXPECT_EQ(defaults->object("windowPreviews"), PlistValue(false));
    // Registration stores nothing but the marks.
    EXPECT_FALSE(defaults->contains("dockPlacement"));
}

TEST_F(ApplicationDefaultsTests, EachSubsystemRegistersItsOwnKeys) {
    struct Case {
        const char* subsystem;
        std::function<void()> registerDefaults;
        int count;
        const char* ownKey;
    };
    const std::vector<Case> cases{
        {"dock", DockDefaults::registerDefaults, DockDefaults::registeredKeyCount, "dockMaterial"},
        {"launcher", LauncherDefaults::registerDefaults, LauncherDefaults::registeredKeyCount, "launcherColumns"},
        {"settings", SettingsDefaults::registerDefaults, SettingsDefaults::registeredKeyCount, "settingsOnTop"},
        {"widgets", WidgetDefaults::registerDefaults, WidgetDefaults::registeredKeyCount, "useMetricUnits"},
    };
    for (const auto& c : cases) {
        // A fresh store for each case, since the previous subsystem's keys would otherwise still
        // be registered. It is also made the standard one, because the registration functions take
        // no store and work on that.
        defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
        UserDefaults::setStandard(defaults);
        c.registerDefaults();
        const auto registered = registeredLayer(*defaults);
        EXPECT_EQ(registered.size(), static_cast<std::size_t>(c.count)) << c.subsystem;
        EXPECT_TRUE(registered.contains(c.ownKey)) << c.subsystem;
        // Each subsystem is checked against the other three sample keys. Cases are told apart by
        // address, so only the case itself is skipped.
        for (const auto& other : cases) {
            if (&other == &c)
                continue;
            EXPECT_FALSE(registered.contains(other.ownKey)) << c.subsystem << " registers " << other.ownKey;
        }
    }
}

TEST_F(DockDefaultsTests, HoverEffectAndRunningDotsFollowTheMacDock) {
    // With nothing set for the system Dock, the built-in fallbacks apply: highlight, and dots
    // shown.
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("hoverEffect"), "highlight");
    EXPECT_EQ(defaults->object("showRunningDots"), PlistValue(true));

    setSystemDock("magnification", true);
    setSystemDock("show-process-indicators", false);
    // Registering again reads the system Dock afresh and replaces the earlier fallbacks, so both
    // values change without anything being stored by the test.
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("hoverEffect"), "magnify");
    EXPECT_EQ(defaults->object("showRunningDots"), PlistValue(false));

    setSystemDock("magnification", 0);
    setSystemDock("show-process-indicators", 1); // a number is not a Bool: the default stands
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("hoverEffect"), "highlight");
    EXPECT_EQ(defaults->object("showRunningDots"), PlistValue(true));
}

TEST_F(DockDefaultsTests, LegacyModeFlags) {
    struct Case {
        // An empty optional leaves the key unset, which is a different case from storing false.
        std::optional<bool> widgetsOnly, replaceSystemDock;
        std::optional<std::string> storedMode;
        std::string expected;
        bool oldKeysRemain;
    };
    // widgetsOnly wins over replaceSystemDock when both are true. Two stored false flags mean
    // "alongside", but no flags at all give "replace". In the fifth case a stored mode is kept
    // although the flags would have given "widgetsOnly".
    const std::vector<Case> cases{
        {false, false, std::nullopt, "alongside", false}, {true, false, std::nullopt, "widgetsOnly", false},
        {true, true, std::nullopt, "widgetsOnly", false}, {std::nullopt, true, std::nullopt, "replace", false},
        {true, true, "alongside", "alongside", true},     {std::nullopt, std::nullopt, std::nullopt, "replace", false},
    };
    for (const auto& c : cases) {
        defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
        UserDefaults::setStandard(defaults);
        if (c.widgetsOnly)
            defaults->set("widgetsOnly", *c.widgetsOnly);
        if (c.replaceSystemDock)
            defaults->set("replaceSystemDock", *c.replaceSystemDock);
        if (c.storedMode)
            defaults->set("dockMode", *c.storedMode);
        DockDefaults::registerDefaults();
        EXPECT_EQ(defaults->string("dockMode"), c.expected);
        // The old flags are removed once they have been turned into a mode. With a mode already
        // stored the step does not run, so they remain.
        EXPECT_EQ(defaults->contains("widgetsOnly") || defaults->contains("replaceSystemDock"), c.oldKeysRemain);
        // The mode is stored only if it was there before or came from an old flag. In the last
        // case "replace" is just the registered fallback, so contains() is false.
        EXPECT_EQ(defaults->contains("dockMode"), c.storedMode || c.widgetsOnly || c.replaceSystemDock);
    }
}

TEST_F(DockDefaultsTests, MaterialFromOldAppearance) {
    // A custom appearance that does not use glass becomes the solid material, and its colours move
    // to the solid keys. The opacity of 0.1 is raised to the lower limit of 0.2.
    defaults->set("dockAppearance", "custom");
    defaults->set("glassColor", "accent");
    defaults->set("tintUsesGlass", false);
    defaults->set("dockBackgroundOpacity", 0.1);
    defaults->set("glassCustomColor", "#123456");
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("dockMaterial"), "solid");
    EXPECT_EQ(defaults->string("solidColor"), "accent");
    EXPECT_EQ(defaults->object("solidOpacity"), PlistValue(0.2));
    EXPECT_EQ(defaults->string("solidCustomColor"), "#123456");
    EXPECT_TRUE(defaults->contains("dockAppearance")); // old keys stay

    // The same appearance without tintUsesGlass stays glass, and the stored glass mode is kept.
    defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    UserDefaults::setStandard(defaults);
    defaults->set("dockAppearance", "custom");
    defaults->set("glassColor", "accent");
    defaults->set("glassMode", "clear");
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("dockMaterial"), "liquid");
    EXPECT_EQ(defaults->string("glassMode"), "clear");

    // For an appearance other than custom the stored "clear" does not survive: the mode becomes
    // "system".
    defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
    UserDefaults::setStandard(defaults);
    defaults->set("dockAppearance", "dark");
    defaults->set("glassMode", "clear");
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("dockMaterial"), "liquid");
    EXPECT_EQ(defaults->string("glassMode"), "system");

    // A stored material keeps the step from running again.
    defaults->set("dockMaterial", "frosted");
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->string("dockMaterial"), "frosted");
}

TEST_F(ApplicationDefaultsTests, OneTimeStepsRunOnce) {
    // Values from an earlier installation, with no marks stored yet, so each step is still due. A
    // window 900 wide is removed by the step marked settingsWindowTaller, since the one for
    // narrower windows takes only a width of 820.
    defaults->set("settingsTab", "tilecast");
    defaults->set("frostTint", "black");
    defaults->set("solidColor", "black");
    defaults->set("launcherIconSize", 90.0);
    defaults->set("settingsWindowSize", "{900, 700}");
    registerApplicationDefaults();
    EXPECT_EQ(defaults->string("settingsTab"), "tilegrove");
    EXPECT_EQ(defaults->string("frostTint"), "auto");
    EXPECT_EQ(defaults->string("solidColor"), "auto");
    EXPECT_FALSE(defaults->contains("launcherIconSize"));
    EXPECT_FALSE(defaults->contains("settingsWindowSize"));

    // The marks from the first registration now protect these values as choices made since. The
    // window is 820 wide this time, the very width the narrower step removes, so its survival
    // shows that this step did not run again.
    defaults->set("frostTint", "black");
    defaults->set("launcherIconSize", 90.0);
    defaults->set("settingsWindowSize", "{820, 700}");
    registerApplicationDefaults();
    EXPECT_EQ(defaults->string("frostTint"), "black");
    EXPECT_EQ(defaults->object("launcherIconSize"), PlistValue(90.0));
    EXPECT_TRUE(defaults->contains("settingsWindowSize"));
}

TEST_F(ApplicationDefaultsTests, NarrowerSettingsWindowRemovesOnlyWidth820) {
    // The width is compared exactly: 820 goes, while 820.5 stays and is not rounded down.
    for (auto [size, kept] :
         {std::pair{"{820, 700}", false}, std::pair{"{900, 700}", true}, std::pair{"{820.5, 700}", true}}) {
        defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
        UserDefaults::setStandard(defaults);
        // Marks the earlier step as done, as it would remove the stored size whatever its width.
        defaults->set("settingsWindowTaller", true);
        defaults->set("settingsWindowSize", size);
        SettingsDefaults::registerDefaults();
        EXPECT_EQ(defaults->contains("settingsWindowSize"), kept) << size;
        // The mark is set even when nothing was removed, so a size chosen later is left alone.
        EXPECT_TRUE(defaults->boolValue("settingsWindowNarrower"));
    }
}

TEST_F(ApplicationDefaultsTests, LauncherSizesAreLimitedAndFollowTheDock) {
    // Stored first, so that the one-time step does not remove the launcher sizes set next. The 200
    // is then cut to the upper limit of 152, while 150 lies in range and stays.
    defaults->set("launcherSizesFollowDock", true);
    defaults->set("launcherIconSize", 200.0);
    defaults->set("launcherHoverSize", 150.0);
    defaults->set("iconSize", 30.0);
    registerApplicationDefaults();
    EXPECT_EQ(defaults->object("launcherIconSize"), PlistValue(152.0));
    EXPECT_EQ(defaults->object("launcherHoverSize"), PlistValue(150.0));

    // With the stored sizes gone, the registered ones show through without another registration.
    // They follow the icon size of 30: it is raised to the lower limit of 40 for the icon, and the
    // hover size is 110.
    defaults->remove("launcherIconSize");
    defaults->remove("launcherHoverSize");
    EXPECT_EQ(defaults->doubleValue("launcherIconSize"), 40);
    EXPECT_EQ(defaults->doubleValue("launcherHoverSize"), 110);

    struct Case {
        double x, icon, hover;
    };
    // The icon size is rounded and then held between 40 and 152; the hover size is the larger of
    // that result and 110. So 41.4 gives 41 and 110, 120.6 gives 121 for both, and 200 gives 152
    // for both.
    for (auto c : {Case{40, 40, 110}, Case{41.4, 41, 110}, Case{76, 76, 110}, Case{120.6, 121, 121},
                   Case{152, 152, 152}, Case{200, 152, 152}}) {
        EXPECT_EQ(LauncherSizes::iconSize(c.x), c.icon) << c.x;
        EXPECT_EQ(LauncherSizes::hoverSize(c.x), c.hover) << c.x;
    }
}

TEST_F(ApplicationDefaultsTests, NumbersFromADamagedOrImportedFileStayInTheirRanges) {
    struct Case {
        const char* key;
        // Of any plist type, so that a text can be stored where a number belongs.
        PlistValue stored;
        double read;
    };
    // A number outside its range goes to the nearer limit: 1e308 reads as 128 and -1e308 as 24 for
    // iconSize. NaN has no nearer limit and the text "big" is no number, so these read as a
    // fallback instead, 76 for the icon size and 10 for the columns.
    const std::vector<Case> cases{
        {"iconSize", std::nan(""), 76},
        {"iconSize", 1e308, 128},
        {"iconSize", -1e308, 24},
        {"magnifiedSize", "big", 128},
        {"magnifiedSize", 1000.0, 160},
        {"separatorThickness", 99.0, 4},
        {"highlightScalePercent", -3.0, 0},
        {"launcherColumns", 1000, 12},
        {"launcherColumns", std::nan(""), 10},
        {"launcherRows", 0, 2},
        {"launcherIconSize", 1e308, 152},
        {"launcherHoverSize", 1.0, 40},
    };
    for (const Case& c : cases) {
        defaults = UserDefaults::inMemory(UserDefaults::applicationDomain);
        UserDefaults::setStandard(defaults);
        // Without this mark the one-time step would remove a stored launcherIconSize, and its case
        // would test the fallback and not the limit.
        defaults->set("launcherSizesFollowDock", true);
        defaults->set(c.key, c.stored);
        registerApplicationDefaults();
        EXPECT_EQ(defaults->doubleValue(c.key), c.read) << c.key;
    }
}

TEST_F(DockDefaultsTests, BesideMacDockForMirroringUsers) {
    defaults->set("mirrorMacDock", true);
    DockDefaults::registerDefaults();
    // Reading true is not enough here: contains() on the next line shows that the value was
    // stored, not merely registered.
    EXPECT_EQ(defaults->object("moveBesideMacDock"), PlistValue(true));
    EXPECT_TRUE(defaults->contains("moveBesideMacDock"));

    // A stored false is a choice of its own. Mirroring is still on, but registration fills in the
    // value only where none is stored.
    defaults->set("moveBesideMacDock", false);
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->object("moveBesideMacDock"), PlistValue(false));
}

TEST_F(DockDefaultsTests, WindowPreviewsForEarlierInstallationsWithCapturePermission) {
    DockDefaults::registerDefaults();
    EXPECT_FALSE(defaults->contains("windowPreviews")); // a first run

    // A stored last build marks an earlier installation, but that alone does not turn previews on:
    // screen recording has to be allowed too.
    defaults->set("lastRunBuild", 41);
    DockDefaults::registerDefaults();
    EXPECT_FALSE(defaults->contains("windowPreviews")); // not permitted

    // Now both conditions hold, and the next registration turns the previews on.
    SimulatedWorld::shared().setPermission(Permission::screenRecording, PermissionStatus::allowed);
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->object("windowPreviews"), PlistValue(true));

    // Both conditions still hold, yet a stored false must outlast another registration.
    defaults->set("windowPreviews", false);
    DockDefaults::registerDefaults();
    EXPECT_EQ(defaults->object("windowPreviews"), PlistValue(false));
}

} // namespace
} // namespace harbex::testing
