/*
 * Reads the main bundle's Info.plist and resources from a bundle built on disk, and checks which
 * identifiers may be used in names. Where the bundle lies comes from a path set by the test or,
 * once that is reset, from an environment variable. The identifier check depends on neither and
 * runs without the fixture.
 */
#include "Platform/MainBundle.h"
#include "PlatformTestSupport.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

class MainBundleTests : public PlatformFixture {
protected:
    std::string bundle = home + "/Applications/Harbex.app";

    void SetUp() override {
        PlatformFixture::SetUp();
        writeInfo({{"CFBundleIdentifier", "QZ.Harbex"}, {"CFBundleVersion", "312"}});
        MainBundle::setPathForTesting(bundle);
    }
    void TearDown() override { MainBundle::resetPathForTesting(); }

    // Replaces the whole property list, so keys left out of info are gone afterwards.
    void writeInfo(const PlistValue::Dictionary& info) {
        EXPECT_TRUE(FileSystem::createDirectories(bundle + "/Contents/Resources"));
        ASSERT_TRUE(writeXMLPropertyListFile(bundle + "/Contents/Info.plist", PlistValue(info)));
    }
};

TEST_F(MainBundleTests, ReadsTheInfoPlistAfreshOnEveryCall) {
    EXPECT_EQ(MainBundle::infoString("CFBundleVersion"), "312");
    writeInfo({{"CFBundleVersion", "313"}, {"CFBundleShortVersionString", PlistValue(2)}});
    EXPECT_EQ(MainBundle::infoString("CFBundleVersion"), "313");
    // A value that is not a string counts as absent.
    EXPECT_EQ(MainBundle::infoString("CFBundleShortVersionString"), std::nullopt);
    // The second writeInfo left the identifier out, and nothing from the first read is kept.
    EXPECT_EQ(MainBundle::bundleIdentifier(), std::nullopt);
}

TEST_F(MainBundleTests, WithoutABundleTheInfoIsEmptyAndNoResourceExists) {
    // Setting nullopt means that there is no bundle; resetting the path, as TearDown does, drops
    // the test's choice instead.
    MainBundle::setPathForTesting(std::nullopt);
    EXPECT_TRUE(MainBundle::infoDictionary().empty());
    EXPECT_EQ(MainBundle::resourcePath("ReleaseNotes", "md"), std::nullopt);
}

TEST_F(MainBundleTests, FindsResourcesThatExist) {
    write(bundle + "/Contents/Resources/ReleaseNotes.md", "## 1.0\n");
    EXPECT_EQ(MainBundle::resourcePath("ReleaseNotes", "md"), bundle + "/Contents/Resources/ReleaseNotes.md");
    EXPECT_EQ(MainBundle::resourcePath("Missing", "md"), std::nullopt);
}

TEST_F(MainBundleTests, TheEnvironmentNamesTheBundleWhenNoTestDoes) {
    // The path from SetUp would win over the environment, so it has to be dropped first.
    MainBundle::resetPathForTesting();
    // The trailing slash is added to show that path() returns the folder without it.
    ScopedEnvironment named(MainBundle::environmentVariable, bundle + "/");
    EXPECT_EQ(MainBundle::path(), bundle);
}

TEST(MainBundleIdentifiers, OnlyDottedWordsMayNameFilesAndDomains) {
    struct Case {
        std::string identifier;
        bool usable;
    };
    // Dots must separate non-empty words: "a..b" has an empty word in the middle and "a." one at
    // the end, so both fail, while a single word without dots passes. The last entry gives its
    // length, 3, because a plain literal would stop at the zero byte and become the usable "a".
    const std::vector<Case> cases{
        {"QZ.Harbex", true},
        {"com.example.my-app", true},
        {"Harbex", true},
        {"a1.b2", true},
        {"", false},
        {"/", false},
        {"..", false},
        {".", false},
        {"a/b", false},
        {".hidden", false},
        {"a..b", false},
        {"a.", false},
        {"a b", false},
        {"a\nb", false},
        {"caf\xC3\xA9", false},
        {"~", false},
        {std::string("a\0b", 3), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MainBundle::isUsableIdentifier(c.identifier), c.usable) << "identifier: " << c.identifier;
}

} // namespace
