/*
 * Tests the reading of disabled background items and the addresses of settings pages. The parser
 * is checked on plain text first, then the whole path through the simulated launchctl, including
 * one that can't be run. The simulation, the tool handlers and the opener belong to the process,
 * so each test resets them or removes what it put in.
 */
#include "Foundation/UserDefaults.h"
#include "Platform/Launchd.h"
#include "Platform/SystemTools.h"
#include "Settings/Pages/SystemSettings.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

TEST(BackgroundItems, ReadsOnlyDisabledEntriesOfTheListing) {
    struct Case {
        const char* name;
        std::string listing;
        std::set<std::string> labels;
    };
    // A line counts when it splits at one separator, the closing quote with its arrow, and the
    // value without outer white space is exactly disabled. So the spaced line yields x.y, while
    // disabled-ish, a missing quote or a second separator yields nothing. Lines that don't fit are
    // skipped without spoiling the others.
    const std::vector<Case> cases{
        {"disabled entries, tab-indented",
         "disabled services = {\n\t\"QZ.Harbex.dock-restore\" => disabled\n\t\"com.apple.Siri.agent\" => enabled\n}\n",
         {"QZ.Harbex.dock-restore"}},
        {"every entry enabled", "disabled services = {\n\t\"a.b\" => enabled\n\t\"c.d\" => enabled\n}\n", {}},
        {"white space around the value and the label", "   \"x.y\" =>    disabled  \n", {"x.y"}},
        {"no separator", "\t\"x.y\" disabled\n", {}},
        {"the arrow without the quote before it", "\tx.y => disabled\n", {}},
        {"two separators", "\t\"a\" => \"b\" => disabled\n", {}},
        {"another value", "\t\"x.y\" => disabled-ish\n", {}},
        {"empty lines and no final line feed", "\n\n\t\"one\" => disabled\n\n\t\"two\" => disabled", {"one", "two"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(BackgroundItems::parseDisabled(c.listing), c.labels);
    }
}

TEST(BackgroundItems, TheSimulatedLaunchctlAnswersAndAMissingOneGivesNothing) {
    // Clears labels that earlier tests may have disabled, since the next check compares the whole
    // set.
    Launchd::shared().reset();
    ASSERT_EQ(Launchd::shared().launchctl({"disable", Launchd::serviceTarget("QZ.Harbex.dock-restore")}).status, 0);
    EXPECT_EQ(BackgroundItems::disabledLabels(), std::set<std::string>{"QZ.Harbex.dock-restore"});
    // Enabling again takes the label off the list; an entry that is merely present isn't enough.
    Launchd::shared().launchctl({"enable", Launchd::serviceTarget("QZ.Harbex.dock-restore")});
    EXPECT_TRUE(BackgroundItems::disabledLabels().empty());

    // Status -1 with no output plays a launchctl that couldn't be run. The result is an empty set,
    // not an error, so callers treat it as nothing disabled.
    SystemTools::shared().setHandler("/bin/launchctl", [](const ToolRun&) { return ToolResult{-1, "", "", false}; });
    EXPECT_TRUE(BackgroundItems::disabledLabels().empty());
    // Without this, later tests in the process would keep getting the failing answer.
    SystemTools::shared().removeHandler("/bin/launchctl");
}

TEST(SystemSettings, PagesOpenAtTheirExactAddresses) {
    EXPECT_EQ(SystemSettings::address(SystemSettings::Page::screenRecording, "QZ.Harbex"),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture");
    EXPECT_EQ(SystemSettings::address(SystemSettings::Page::automation, "QZ.Harbex"),
              "x-apple.systempreferences:com.apple.preference.security?Privacy_Automation");
    // An empty bundle identifier falls back to QZ.Harbex, so the address still names an
    // application.
    EXPECT_EQ(SystemSettings::address(SystemSettings::Page::notifications, ""),
              "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=QZ.Harbex");
    std::vector<std::string> opened;
    // Catches the address, so the test opens no settings window.
    SystemSettings::setOpener([&](const std::string& address) { opened.push_back(address); });
    SystemSettings::openBluetoothSettings();
    // The opener refers to a local vector, so it is removed before that vector goes away.
    SystemSettings::setOpener({});
    EXPECT_EQ(opened, std::vector<std::string>{"x-apple.systempreferences:com.apple.BluetoothSettings"});
}

} // namespace
} // namespace harbex
