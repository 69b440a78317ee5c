/*
 * Drives the profiles and widgets settings views as a user would: it finds texts, taps controls by
 * test id, then checks the stores and page state, and writes pictures of several pages. The
 * fixture connects a real ProfileAutoSwitch to the shared profile store and permissions, but feeds
 * it network and displays from a plain field the tests edit. An Inspector made from a view sees
 * that view only, so after a change such tests build a new one; tests with a Scene pass a builder
 * and call update() instead.
 */
#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Profiles/ProfileAutoSwitch.h"
#include "Dock/Profiles/ProfileSwitching.h"
#include "Foundation/FileSystem.h"
#include "Platform/HotKeys.h"
#include "Platform/Permissions.h"
#include "Platform/PlatformWorld.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/Profiles/Views/ProfilesSettingsView.h"
#include "Settings/Profiles/Views/WidgetsSettingsView.h"
#include "Settings/Profiles/WidgetsPage.h"
#include "Settings/Window/SettingsDeepLink.h"
#include "Settings/Window/SettingsSections.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/KindOptions.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

// The macro comes from the build and must expand to a string. SetUp creates the directory, as
// every render writes into it.
const std::string pngDir = HARBEX_PNG_DIR;

class ProfilesViewsTest : public DockModelWorld {
protected:
    std::unique_ptr<ProfileAutoSwitch> switcher;
    // The switcher reads this through a callback that captures the fixture. A test changes it and
    // then calls evaluate() so that the new values are taken up.
    ProfileContext context;

    void SetUp() override {
        DockModelWorld::SetUp();
        EXPECT_TRUE(FileSystem::createDirectories(pngDir));
        for (const char* name : {"Mail", "Notes", "Maps", "Safari", "Music", "Photos", "Calendar"})
            makeApp(name);
        // Finder and six apps make the "7 apps" the tests look for; the trash does not count.
        // Calendar is created but left out, so a test can put it into another profile.
        setEntries({DockProfile::finderPath(), app("Mail"), app("Notes"), app("Maps"), app("Safari"), app("Music"),
                    app("Photos"), "item:trash"});
        start();
        // The editor is handed a plain pointer to the fixture's model, so TearDown has to reset
        // the editor before the base class cleans up.
        ProfileEditor::setModel(model.get());
        ProfileSwitchServices services;
        services.currentContext = [this] { return context; };
        // The ids are collected anew at each call, so profiles a test adds after SetUp are known
        // to the switcher as well.
        services.profileIDs = [] {
            std::vector<UUID> ids;
            for (const auto& p : DockProfileStore::shared().profiles.get())
                ids.push_back(p.id);
            return ids;
        };
        services.activate = [](const UUID& id) { DockProfileStore::shared().activate(id); };
        services.locationStatus = [] { return Permissions::shared().status(Permission::location); };
        services.requestLocation = [](std::function<void(PermissionStatus)> answer) {
            Permissions::shared().request(Permission::location, std::move(answer));
        };
        switcher = std::make_unique<ProfileAutoSwitch>(defaults, services);
    }
    // The switcher goes first because its callbacks capture this fixture. The editor and the open
    // sections are shared between tests and are cleared while the world still exists; the base
    // class comes last.
    void TearDown() override {
        switcher.reset();
        ProfileEditor::resetForTesting();
        SettingsSections::shared().forget();
        DockModelWorld::TearDown();
    }
    // Gives the content the fixed width of 640 that the tests' sizes also use, and pins it to the
    // top so that short pages are not centred in a tall picture.
    ui::View page(ui::View content) {
        using namespace ui;
        return ZStack(Alignment::top, {Rectangle().fill(Paint(Style::windowBackground)), content.frameWidth(640)});
    }
    // A failed ASSERT here ends only this helper, not the calling test, which goes on with its
    // later checks although it is marked as failed.
    void render(const ui::View& view, Size size, const std::string& name) {
        ASSERT_TRUE(ui::writePng(view, size, 2, pngDir + "/" + name));
    }
};

TEST_F(ProfilesViewsTest, TheProfilesPageListsProfilesRulesAndTheHotKeySwitch) {
    const auto work =
        DockProfileStore::shared().add("Work", "briefcase.fill", ProfileColor::blue, {app("Mail"), app("Calendar")});
    DockProfileStore::shared().add("Travel", "airplane", ProfileColor::indigo, {app("Maps")});
    // The second rule points at a random id that belongs to no profile, which is what makes the
    // page show "Deleted Profile". It is kept in the list rather than dropped.
    switcher->setRules({ProfileRule{UUID::random(), work.id, ScheduleTrigger{{2, 3, 4, 5, 6}, 540, 1020}, true},
                        ProfileRule{UUID::random(), UUID::random(), WifiTrigger{"Home"}, false}});
    ProfilesPageState state;
    ProfilesPageServices services{switcher.get(), [this] { return model.get(); }};
    const ui::View view = page(ProfilesSettingsView(state, services));
    ui::Inspector inspector(view, Size{640, 900});
    EXPECT_TRUE(inspector.find("In the Dock \u00B7 7 apps \u00B7 \u2303\u23251"));
    EXPECT_TRUE(inspector.find("2 apps \u00B7 \u2303\u23253"));
    EXPECT_TRUE(inspector.find("Deleted Profile"));
    EXPECT_TRUE(inspector.find("Now: Wi-Fi network unknown, no external display."));
    render(view, Size{640, 900}, "settings-profiles-page.png");

    // The tap fills state.editing, but the view already built does not change. The sheet is
    // therefore looked for in a second view made from the same state.
    inspector.tap(*inspector.find(ui::TestId{"profiles.auto"}));
    ASSERT_TRUE(state.editing);
    const ui::View sheet = page(ProfilesSettingsView(state, services));
    ui::Inspector sheetInspector(sheet, Size{640, 900});
    EXPECT_TRUE(sheetInspector.find("Add Rule"));
    render(sheet, Size{640, 900}, "settings-profile-rule-editor.png");
    // Saving adds the new rule to the two set above, giving three, and clears state.editing, which
    // closes the sheet.
    sheetInspector.tap(*sheetInspector.find(ui::TestId{"rule.save"}));
    EXPECT_EQ(switcher->rules().size(), 3u) << "a new rule goes last";
    EXPECT_FALSE(state.editing);
}

TEST_F(ProfilesViewsTest, TurningHotKeysOffDropsTheShortcutTexts) {
    defaults->set("profileHotKeys", false);
    ProfilesPageState state;
    // Empty services mean no switcher and no model, and the page must still list the profiles. The
    // setting is written before the view is built.
    ui::Inspector inspector(page(ProfilesSettingsView(state, {})), Size{640, 700});
    EXPECT_TRUE(inspector.find("In the Dock \u00B7 7 apps"));
    // The text with keys begins with the one just found, so its absence is checked separately.
    EXPECT_FALSE(inspector.find("In the Dock \u00B7 7 apps \u00B7 \u2303\u23251"));
}

TEST_F(ProfilesViewsTest, TheHotKeySwitchSaysWhereTheDesktopLeavesTheKeysInsideHarbex) {
    const std::string inside = "This desktop offers no global shortcuts: the keys switch profiles only while Harbex "
                               "is in front. Switch profiles from Harbex's icon in the menu bar, which ticks the one "
                               "in use.";
    ProfilesPageState state;
    // With the reach as the test finds it, the note must be missing; this shows that the later
    // match comes from the changed reach.
    EXPECT_FALSE(ui::Inspector(page(ProfilesSettingsView(state, {})), Size{640, 900}).find(inside));
    HotKeys::shared().setReach(HotKeys::Reach::insideHarbex);
    EXPECT_TRUE(ui::Inspector(page(ProfilesSettingsView(state, {})), Size{640, 900}).find(inside));
    // The reach is shared and this fixture's TearDown does not touch it, so it is put back by
    // hand.
    HotKeys::shared().setReach(HotKeys::Reach::desktop);
}

TEST_F(ProfilesViewsTest, EditOpensTheEditorOnTheStoredProfile) {
    const auto work = DockProfileStore::shared().add("Work", "briefcase.fill", ProfileColor::blue, {});
    ProfilesPageState state;
    ui::Inspector inspector(page(ProfilesSettingsView(state, {})), Size{640, 700});
    // Each edit button carries its profile's id in its test id, so the tap reaches Work's row and
    // not the active profile's. The editor's draft must then belong to the same id.
    inspector.tap(*inspector.find(ui::TestId{"profiles.edit." + work.id.uuidString()}));
    ASSERT_TRUE(ProfileEditor::controller());
    EXPECT_EQ(ProfileEditor::controller()->draft()->profileID(), work.id);
}

TEST_F(ProfilesViewsTest, TheWidgetsPageListsTheDocksWidgetsAndTheCardLook) {
    WidgetsPageState state;
    const ui::View view = page(WidgetsSettingsView(state, model.get()));
    ui::Inspector inspector(view, Size{640, 1100});
    EXPECT_TRUE(inspector.find("Enabled Widgets"));
    EXPECT_TRUE(inspector.find("70%"));
    EXPECT_TRUE(inspector.find("Add Widget\u2026"));
    const auto reset = inspector.find(ui::TestId{"widgets.cardLook.reset"});
    ASSERT_TRUE(reset);
    render(view, Size{640, 1100}, "settings-widgets-page.png");

    // An open row shows the widget's own settings.
    const auto widgets = WidgetsPage::storedWidgets();
    // The test stores no widgets itself, so front() relies on the list the world already provides
    // being non-empty. The section key built from the widget's id decides which row opens.
    SettingsSections::shared().set(WidgetsPage::sectionKey(widgets.front().id), true);
    // In menu mode the button reads "Add Widget" without the ellipsis, so the next check also
    // proves that the mode was read.
    defaults->set("widgetAddMode", std::string("menu"));
    const ui::View open = page(WidgetsSettingsView(state, model.get()));
    ui::Inspector openInspector(open, Size{640, 1500});
    EXPECT_TRUE(openInspector.find("Add Widget"));
    render(open, Size{640, 1500}, "settings-widgets-page-open-row.png");
}

TEST_F(ProfilesViewsTest, TheWifiRuleTellsWhyTheNetworkIsUnknownAndAsksForLocation) {
    // The result is held until the test ends, because a later step needs the switcher to hear that
    // the permission changed.
    auto watching = ProfileSwitching::observeSystem(*switcher, *workspace);
    // Fixes the answer before anything asks: the tap on the location button further down will be
    // denied.
    SimulatedWorld::shared().setRequestAnswer(PermissionStatus::denied);
    ProfilesPageState state;
    const ProfilesPageServices services{switcher.get(), [this] { return model.get(); }};
    // The scene calls the builder again on updates, so a single inspector can follow the sheet
    // through every step below.
    ui::Scene scene([&] { return page(ProfilesSettingsView(state, services)); }, Size{640, 900});
    ui::Inspector inspector(scene);
    inspector.tap(inspector.get(ui::TestId{"profiles.auto"}));
    // The draft's field is written directly rather than through a control, so changed() is called
    // to announce it before the scene updates.
    state.editing->kind = ProfileRuleDraft::Kind::wifi;
    state.changed();
    scene.update();
    EXPECT_TRUE(inspector.find("macOS tells apps the Wi-Fi network's name only with Location Services."));
    render(page(ProfilesSettingsView(state, services)), Size{640, 900}, "settings-profile-rule-editor-wifi.png");
    // On the Linux desktop the network manager names the network without any permission.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::desktop);
    // The platform kind is not part of the page's state, so the scene is told explicitly to
    // rebuild.
    scene.invalidate();
    scene.update();
    EXPECT_TRUE(inspector.find("No Wi-Fi network's name is known now."));
    EXPECT_FALSE(inspector.find(ui::TestId{"rule.allowLocation"}));
    EXPECT_FALSE(inspector.find("macOS tells apps the Wi-Fi network's name only with Location Services."));
    // Returns to the demo world, where the location button exists; the steps below tap it.
    PlatformWorld::setCurrentForTesting(PlatformWorld::Kind::demo);
    scene.invalidate();
    scene.update();

    inspector.tap(inspector.get(ui::TestId{"rule.allowLocation"}));
    // The permission answer is delivered by the clock, so due work has to run before the update
    // can show it. Updating first would still show the unanswered state.
    clock.runDue();
    scene.update();
    EXPECT_EQ(switcher->locationStatus(), PermissionStatus::denied);
    EXPECT_TRUE(inspector.find("To see the network's name, allow Harbex in System Settings \u203a Privacy & Security "
                               "\u203a Location Services."));
    EXPECT_FALSE(inspector.find(ui::TestId{"rule.allowLocation"})) << "the system asks only once";

    // Allowed later in the system's settings: the switcher hears it and the line follows.
    SimulatedWorld::shared().setPermission(Permission::location, PermissionStatus::allowed);
    clock.runDue();
    scene.update();
    EXPECT_EQ(switcher->locationStatus(), PermissionStatus::allowed);
    EXPECT_TRUE(inspector.find("Not on a Wi-Fi network now."));
    // The permission is allowed now but context.network is still empty, so there is no name to
    // copy and the button stays disabled.
    EXPECT_FALSE(inspector.isEnabled(inspector.get("Use Current")));

    // On a network: the status line and "Use Current" follow the switcher's context.
    context.network = "Home";
    context.externalDisplays = {"DELL U2720Q"};
    // Changing the context field notifies nobody; evaluate() makes the switcher read it again, and
    // the page then follows the switcher.
    switcher->evaluate();
    scene.update();
    EXPECT_TRUE(inspector.find("Now: Wi-Fi \u201cHome\u201d, \u201cDELL U2720Q\u201d."));
    EXPECT_FALSE(inspector.find("Not on a Wi-Fi network now."));
    // Copies the switcher's current network into the open draft: "Home" lands in state.editing and
    // is not saved as a rule yet.
    inspector.tap(inspector.get("Use Current"));
    scene.update();
    EXPECT_EQ(state.editing->network, "Home");
}

TEST_F(ProfilesViewsTest, RulesChangedElsewhereShowWithoutRebuildingThePage) {
    const auto work = DockProfileStore::shared().add("Work", "briefcase.fill", ProfileColor::blue, {});
    ProfilesPageState state;
    const ProfilesPageServices services{switcher.get(), [this] { return model.get(); }};
    ui::Scene scene([&] { return page(ProfilesSettingsView(state, services)); }, Size{640, 900});
    ui::Inspector inspector(scene);
    ASSERT_TRUE(inspector.find("No rules yet. Add one to switch to a profile at set times, when a display is connected "
                               "or on a Wi-Fi network."));
    // Remembered to prove how the row appears: if the revision is the same at the end, the page
    // followed the switcher itself and not a change of its own state.
    const int revision = state.revision.get();
    // As an import of settings or a second window would: straight to the switcher.
    switcher->setRules({ProfileRule{UUID::random(), work.id, WifiTrigger{"Office"}, true}});
    scene.update();
    EXPECT_TRUE(inspector.find("On Wi-Fi \u201cOffice\u201d"));
    EXPECT_EQ(state.revision.get(), revision);
}

TEST_F(ProfilesViewsTest, TheAIAdvancedDeepLinkOpensTheFirstAIRowAndArrivesAtItsGroup) {
    // The AI-usage subsystem registers its own advanced rows; a stand-in keeps this test to the page.
    KindOptions::shared().registerOptions(KindOptions::Choice::aiUsage, KindOptions::Part::advanced,
                                          [](const KindOptions::Context&) {
                                              FormSection section;
                                              section.rows = {ui::Text("Diagnostics Stand-in")};
                                              section.testId = "aiUsage.advanced";
                                              return std::vector<FormSection>{section};
                                          });
    // Builds widgets that differ only in kind and id, so which row opens cannot depend on their
    // other settings.
    auto make = [](DockWidgetKind kind) {
        WidgetConfiguration c;
        c.id = UUID::random();
        c.kind = kind;
        c.size = WidgetSize::large;
        c.layoutVersion = 2;
        return c;
    };
    // The clock comes first so that "first AI row" differs from "first row", and the second AI
    // widget shows that only one row is opened.
    const auto clockWidget = make(DockWidgetKind::clock), first = make(DockWidgetKind::aiUsage),
               second = make(DockWidgetKind::aiUsage);
    const std::string text = WidgetConfiguration::encodeList({clockWidget, first, second});
    defaults->set(WidgetSettings::dockWidgets.name, PlistValue(PlistValue::Data(text.begin(), text.end())));

    WidgetsPageState state;
    ui::Scene scene([&] { return page(WidgetsSettingsView(state, model.get())); }, Size{640, 1400});
    ui::Inspector inspector(scene);
    EXPECT_FALSE(inspector.find("Diagnostics Stand-in"));

    SettingsDeepLink::shared().target = std::string("widgets.aiAdvanced");
    // One pass is not relied on: the row and group must open and be on the page before the group
    // can report its arrival, which clears the target.
    for (int i = 0; i < 3; ++i)
        scene.update();
    EXPECT_TRUE(SettingsSections::shared().isOpen(WidgetsPage::sectionKey(first.id)));
    EXPECT_FALSE(SettingsSections::shared().isOpen(WidgetsPage::sectionKey(second.id)))
        << "the first in stored order only";
    EXPECT_TRUE(defaults->boolValue("aiAdvancedExpanded"));
    EXPECT_TRUE(inspector.find("Diagnostics Stand-in"));
    EXPECT_EQ(SettingsDeepLink::shared().target.get(), std::nullopt) << "the group reported that it is on the page";
    // On arrival the target moves from the pending slot to the highlighted one, so the link is not
    // followed again while its group is still marked.
    EXPECT_EQ(SettingsDeepLink::shared().highlighted.get(), std::optional<std::string>("widgets.aiAdvanced"));
    render(page(WidgetsSettingsView(state, model.get())), Size{640, 1400}, "settings-widgets-page-ai-advanced.png");

    // The group folds by its own switch, which is the stored open state.
    inspector.tap(inspector.get(ui::TestId{"widgets.aiAdvanced.toggle"}));
    // The tap must change the stored flag as well as the view, since that flag is what
    // followDeepLink sets to open the group.
    scene.update();
    EXPECT_FALSE(defaults->boolValue("aiAdvancedExpanded"));
    EXPECT_FALSE(inspector.find("Diagnostics Stand-in"));

    SettingsDeepLink::shared().highlighted = std::nullopt;
    KindOptions::shared().registerOptions(KindOptions::Choice::aiUsage, KindOptions::Part::advanced, nullptr);
}

} // namespace
} // namespace harbex::testing
