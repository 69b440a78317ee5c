#include "Dock/Model/DockModelTestWorld.h"
#include "Dock/Profiles/ProfileAutoSwitch.h"
#include "Foundation/FileSystem.h"
#include "Settings/Dock/Views/ProfileEditorController.h"
#include "Settings/Profiles/ProfilesPage.h"
#include "Settings/Profiles/Views/ProfilesSettingsView.h"
#include "Settings/Profiles/Views/WidgetsSettingsView.h"
#include "Settings/Profiles/WidgetsPage.h"
#include "Settings/Window/SettingsSections.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"

#include <gtest/gtest.h>

namespace harbex::testing {
namespace {

const std::string pngDir = HARBEX_PNG_DIR;

class ProfilesViewsTest : public DockModelWorld {
protected:
    std::unique_ptr<ProfileAutoSwitch> switcher;
    ProfileContext context;

    void SetUp() override {
        DockModelWorld::SetUp();
        FileSystem::createDirectories(pngDir);
        for (const char* name : {"Mail", "Notes", "Maps", "Safari", "Music", "Photos", "Calendar"})
            makeApp(name);
        setEntries({DockProfile::finderPath(), app("Mail"), app("Notes"), app("Maps"), app("Safari"), app("Music"), app("Photos"),
                    "item:trash"});
        start();
        ProfileEditor::setModel(model.get());
        ProfileSwitchServices services;
        services.currentContext = [this] { return context; };
        services.profileIDs = [] {
            std::vector<UUID> ids;
            for (const auto& p : DockProfileStore::shared().profiles.get())
                ids.push_back(p.id);
            return ids;
        };
        services.activate = [](const UUID& id) { DockProfileStore::shared().activate(id); };
        switcher = std::make_unique<ProfileAutoSwitch>(defaults, services);
    }
    void TearDown() override {
        switcher.reset();
        ProfileEditor::resetForTesting();
        SettingsSections::shared().forget();
        DockModelWorld::TearDown();
    }
    ui::View page(ui::View content) {
        using namespace ui;
        return ZStack(Alignment::top, {Rectangle().fill(Paint(Style::windowBackground)), content.frameWidth(640)});
    }
    void render(const ui::View& view, Size size, const std::string& name) {
        ASSERT_TRUE(ui::writePng(view, size, 2, pngDir + "/" + name));
    }
};

TEST_F(ProfilesViewsTest, TheProfilesPageListsProfilesRulesAndTheHotKeySwitch) {
    const auto work = DockProfileStore::shared().add("Work", "briefcase.fill", ProfileColor::blue, {app("Mail"), app("Calendar")});
    DockProfileStore::shared().add("Travel", "airplane", ProfileColor::indigo, {app("Maps")});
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

    inspector.tap(*inspector.find(ui::TestId{"profiles.auto"}));
    ASSERT_TRUE(state.editing);
    const ui::View sheet = page(ProfilesSettingsView(state, services));
    ui::Inspector sheetInspector(sheet, Size{640, 900});
    EXPECT_TRUE(sheetInspector.find("Add Rule"));
    render(sheet, Size{640, 900}, "settings-profile-rule-editor.png");
    sheetInspector.tap(*sheetInspector.find(ui::TestId{"rule.save"}));
    EXPECT_EQ(switcher->rules().size(), 3u) << "a new rule goes last";
    EXPECT_FALSE(state.editing);
}

TEST_F(ProfilesViewsTest, TurningHotKeysOffDropsTheShortcutTexts) {
    defaults->set("profileHotKeys", false);
    ProfilesPageState state;
    ui::Inspector inspector(page(ProfilesSettingsView(state, {})), Size{640, 700});
    EXPECT_TRUE(inspector.find("In the Dock \u00B7 7 apps"));
    EXPECT_FALSE(inspector.find("In the Dock \u00B7 7 apps \u00B7 \u2303\u23251"));
}

TEST_F(ProfilesViewsTest, EditOpensTheEditorOnTheStoredProfile) {
    const auto work = DockProfileStore::shared().add("Work", "briefcase.fill", ProfileColor::blue, {});
    ProfilesPageState state;
    ui::Inspector inspector(page(ProfilesSettingsView(state, {})), Size{640, 700});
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
    SettingsSections::shared().set(WidgetsPage::sectionKey(widgets.front().id), true);
    defaults->set("widgetAddMode", std::string("menu"));
    const ui::View open = page(WidgetsSettingsView(state, model.get()));
    ui::Inspector openInspector(open, Size{640, 1500});
    EXPECT_TRUE(openInspector.find("Add Widget"));
    render(open, Size{640, 1500}, "settings-widgets-page-open-row.png");
}

} // namespace
} // namespace harbex::testing
