/*
 * Registers the main bundle as a login item and looks at the desktop entry this writes in the
 * autostart folder. The fixture builds a small bundle and names it as the main one, after which
 * status, registerItem and unregisterItem work from that bundle and the configuration folder.
 * XDG_CONFIG_HOME is cleared around each test because it decides where the entry goes.
 */
#include "Platform/LoginItems.h"
#include "Platform/MainBundle.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

class LoginItemsTests : public PlatformFixture {
protected:
    // The space, quotes and dollar sign are there on purpose: each of them matters to the quoting
    // of the Exec line.
    std::string bundle = home + "/Apps/My \"Harbex\" $HOME.app";
    std::string entry = home + "/.config/autostart/QZ.Harbex.desktop";

    std::optional<std::string> savedConfig;

    void SetUp() override {
        PlatformFixture::SetUp();
        // A value from the surrounding session would move the entry away from the path the tests
        // expect, so it is set aside and put back in TearDown.
        if (const char* config = std::getenv("XDG_CONFIG_HOME"))
            savedConfig = config;
        ::unsetenv("XDG_CONFIG_HOME");
        writeBundle("QZ.Harbex");
        MainBundle::setPathForTesting(bundle);
    }
    void TearDown() override {
        MainBundle::resetPathForTesting();
        if (savedConfig)
            ::setenv("XDG_CONFIG_HOME", savedConfig->c_str(), 1);
    }

    void writeBundle(const std::string& identifier) {
        write(bundle + "/Contents/MacOS/harbex", "#!/bin/sh\n", 0755);
        PlistValue::Dictionary info{
            {"CFBundleIdentifier", identifier}, {"CFBundleExecutable", "harbex"}, {"CFBundleName", "Harbex"}};
        ASSERT_TRUE(writeXMLPropertyListFile(bundle + "/Contents/Info.plist", PlistValue(info)));
    }
};

TEST_F(LoginItemsTests, RegisteringWritesAnAutostartEntryAndUnregisteringRemovesIt) {
    EXPECT_EQ(MainAppLoginItem::status(), LoginItemStatus::notRegistered);
    ASSERT_TRUE(MainAppLoginItem::registerItem());
    EXPECT_EQ(MainAppLoginItem::status(), LoginItemStatus::enabled);
    auto text = FileSystem::readFile(entry);
    ASSERT_TRUE(text);
    // One quoted argument: the quote, the dollar and the backslash escape doubled for the string value.
    EXPECT_NE(text->find("Exec=\"" + home + "/Apps/My \\\\\"Harbex\\\\\" \\\\$HOME.app/Contents/MacOS/harbex\"\n"),
              std::string::npos)
        << *text;

    ASSERT_TRUE(MainAppLoginItem::unregisterItem());
    EXPECT_FALSE(FileSystem::exists(entry));
    EXPECT_EQ(MainAppLoginItem::status(), LoginItemStatus::notRegistered);
    EXPECT_TRUE(MainAppLoginItem::unregisterItem()); // nothing there is no failure
}

TEST_F(LoginItemsTests, AnUnusableIdentifierGivesWayToOurOwn) {
    // Joined to the autostart folder, this identifier would climb two levels and name
    // escape.desktop directly in the home, which is the path checked last.
    writeBundle("../../escape");
    EXPECT_EQ(MainAppLoginItem::entryPath(), entry);
    ASSERT_TRUE(MainAppLoginItem::registerItem());
    EXPECT_TRUE(FileSystem::exists(entry));
    EXPECT_FALSE(FileSystem::exists(home + "/escape.desktop"));
}

TEST_F(LoginItemsTests, WithoutABundleThereIsNothingToStart) {
    MainBundle::setPathForTesting(std::nullopt);
    // notFound is distinct from notRegistered, which means that a bundle exists but has no entry.
    EXPECT_EQ(MainAppLoginItem::status(), LoginItemStatus::notFound);
    EXPECT_FALSE(MainAppLoginItem::registerItem());
}

TEST_F(LoginItemsTests, FollowsTheConfigurationFolderTheUserNames) {
    // Set after SetUp has cleared the variable, and gone out of scope before TearDown restores the
    // session's value.
    ScopedEnvironment config("XDG_CONFIG_HOME", home + "/config");
    ASSERT_TRUE(MainAppLoginItem::registerItem());
    EXPECT_TRUE(FileSystem::exists(home + "/config/autostart/QZ.Harbex.desktop"));
}

} // namespace
