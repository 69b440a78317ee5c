#include "Foundation/FileSystem.h"
#include "Platform/DesktopSettingsPages.h"
#include "Platform/Workspace.h"
#include "PlatformTestSupport.h"
#include "Support/WaitUntil.h"

#include <chrono>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;
using Page = DesktopSettingsPages::Page;

namespace {

// Stand-in settings programs on a PATH of their own: each writes down the
// words it was started with, so the test sees what a real child was given.
class DesktopSettingsPagesTests : public PlatformFixture {
protected:
    std::string bin = folder / "bin";
    std::string ran = folder / "ran";
    ScopedEnvironment path{"PATH", bin};

    void program(const std::string& name) {
        write(bin + "/" + name,
              "#!/bin/sh\n{ echo \"$0\"; for word in \"$@\"; do echo \"$word\"; done; } > \"" + ran +
                  ".tmp\" && /bin/mv \"" + ran + ".tmp\" \"" + ran + "\"\n",
              0755);
    }
    std::string words() {
        if (!waitUntil([&] { return FileSystem::exists(ran); }, std::chrono::seconds(10)))
            return "<nothing ran>";
        std::string text = FileSystem::readFile(ran).valueOr("");
        EXPECT_TRUE(FileSystem::removeItem(ran));
        return text;
    }
};

TEST_F(DesktopSettingsPagesTests, EachDesktopOpensItsOwnSettingsProgramAtThePage) {
    struct Case {
        const char* desktop;
        std::vector<std::string> installed;
        Page page;
        std::string expected; // the program's name and its words, one a line
    };
    const std::vector<Case> cases{
        {"GNOME", {"gnome-control-center"}, Page::bluetooth, "gnome-control-center\nbluetooth\n"},
        {"ubuntu:GNOME", {"gnome-control-center"}, Page::notifications, "gnome-control-center\nnotifications\n"},
        {"GNOME", {"gnome-control-center"}, Page::privacy, "gnome-control-center\nprivacy\n"},
        {"GNOME", {"gnome-control-center"}, Page::location, "gnome-control-center\nlocation\n"},
        {"GNOME", {"gnome-control-center", "gnome-system-monitor"}, Page::systemMonitor, "gnome-system-monitor\n"},
        {"KDE", {"systemsettings"}, Page::notifications, "systemsettings\nkcm_notifications\n"},
        {"KDE", {"kcmshell5"}, Page::loginItems, "kcmshell5\nkcm_autostart\n"},
        {"KDE", {"ksysguard"}, Page::systemMonitor, "ksysguard\n"},
        {"XFCE", {"xfce4-notifyd-config"}, Page::notifications, "xfce4-notifyd-config\n"},
        {"XFCE", {"xfce4-session-settings"}, Page::loginItems, "xfce4-session-settings\n"},
        {"XFCE", {"blueman-manager"}, Page::bluetooth, "blueman-manager\n"},
        {"X-Cinnamon", {"cinnamon-settings"}, Page::loginItems, "cinnamon-settings\nstartup\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.desktop) + " " + c.expected);
        std::filesystem::remove_all(bin);
        for (const std::string& name : c.installed)
            program(name);
        ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", c.desktop);
        DesktopSettingsPages::clearRecorded();
        ASSERT_TRUE(DesktopSettingsPages::has(c.page));
        EXPECT_TRUE(DesktopSettingsPages::open(c.page));
        EXPECT_EQ(words(), bin + "/" + c.expected);
        ASSERT_EQ(DesktopSettingsPages::recorded().size(), 1u);
        EXPECT_NE(DesktopSettingsPages::recorded()[0].find(bin + "/"), std::string::npos);
    }
}

// Where the desktop has no such page, or its program is not installed, or the
// desktop is one nobody knows, nothing starts (the web browser least of all)
// and the request is recorded.
TEST_F(DesktopSettingsPagesTests, APageThisDesktopLacksOpensNothingAndIsRecorded) {
    program("gnome-control-center");
    program("xdg-open");
    struct Case {
        const char* desktop;
        Page page;
    };
    for (const Case& c :
         {Case{"GNOME", Page::fullDiskAccess}, Case{"GNOME", Page::screenRecording}, Case{"GNOME", Page::loginItems},
          Case{"KDE", Page::bluetooth}, Case{"", Page::notifications}, Case{"Hyprland", Page::privacy}}) {
        SCOPED_TRACE(c.desktop);
        ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", std::string(c.desktop));
        DesktopSettingsPages::clearRecorded();
        EXPECT_FALSE(DesktopSettingsPages::has(c.page));
        EXPECT_FALSE(DesktopSettingsPages::open(c.page));
        ASSERT_EQ(DesktopSettingsPages::recorded().size(), 1u);
        EXPECT_NE(DesktopSettingsPages::recorded()[0].find("none on this desktop"), std::string::npos);
    }
    EXPECT_FALSE(FileSystem::exists(ran));
    EXPECT_EQ(DesktopSettingsPages::unavailableText(Page::fullDiskAccess),
              "This desktop has no settings page for file access.");
    EXPECT_EQ(DesktopSettingsPages::unavailableText(Page::systemMonitor), "This desktop has no system monitor.");
}

TEST(DesktopSettingsPages, MacAddressesStandForTheirPages) {
    const std::vector<std::pair<std::string, std::optional<Page>>> cases{
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices", Page::location},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles", Page::fullDiskAccess},
        {"x-apple.systempreferences:com.apple.preference.security?Privacy_Reminders", Page::reminders},
        {"x-apple.systempreferences:com.apple.preference.security", Page::privacy},
        {"x-apple.systempreferences:com.apple.BluetoothSettings", Page::bluetooth},
        {"x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=QZ.Harbex", Page::notifications},
        {"x-apple.systempreferences:com.apple.LoginItems-Settings.extension", Page::loginItems},
        {"x-apple.systempreferences:com.apple.Displays", std::nullopt},
        {"https://example.com", std::nullopt},
    };
    for (const auto& [address, page] : cases)
        EXPECT_EQ(DesktopSettingsPages::pageForAddress(address), page) << address;
}

} // namespace

// Whatever asks the workspace to open a Mac's System Settings address (a widget's
// "Open Privacy Settings…", a folder popup's privacy pane) gets the desktop's own page:
// the desktop's opener, which would start the web browser, never sees the address.
TEST_F(DesktopSettingsPagesTests, TheWorkspaceOpensAMacSettingsAddressAsTheDesktopsOwnPage) {
    program("gnome-control-center");
    program("xdg-open");
    ScopedEnvironment desktop("XDG_CURRENT_DESKTOP", "GNOME");
    Workspace workspace;
    workspace.opensWithDesktopDefaults = true;
    EXPECT_TRUE(workspace.open("x-apple.systempreferences:com.apple.preference.security?Privacy_LocationServices"));
    EXPECT_EQ(words(), bin + "/gnome-control-center\nlocation\n");
    // A page this desktop lacks, or an address that stands for none, opens nothing: it is told as none.
    DesktopSettingsPages::clearRecorded();
    EXPECT_FALSE(workspace.open("x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles"));
    EXPECT_FALSE(workspace.open("x-apple.systempreferences:com.apple.Sound-Settings.extension"));
    EXPECT_EQ(DesktopSettingsPages::recorded(), std::vector<std::string>{"fullDiskAccess: none on this desktop"});
}
