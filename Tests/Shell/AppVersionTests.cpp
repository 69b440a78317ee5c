/*
 * Checks how AppVersion and AppIdentity read the app bundle's property list, above all when a key
 * is missing, malformed or of the wrong type. A test has the fixture write a bundle with certain
 * keys changed, then compares the answers; keys it leaves out, such as 2.4.1 and 312, come from
 * the fixture. Where bad input should be reported, a log capture is opened before the call that
 * logs.
 */
#include "App/AppShellFixture.h"
#include "App/Core/AppIdentity.h"
#include "Foundation/Log.h"
#include "Shell/AppVersion.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

using AppVersionTests = AppShellFixture;

TEST_F(AppVersionTests, ReadsTheBuildAsADecimalIntegerOrZero) {
    struct Case {
        std::optional<PlistValue> text;
        int build;
    };
    // The whole string has to parse, so 312a and a leading space both give 0, while a sign is
    // accepted. 99999999999 does not fit a 32-bit int and gives 0 too, not a clamped value.
    const std::vector<Case> cases{
        {PlistValue("312"), 312}, {PlistValue("312a"), 0}, {PlistValue(""), 0},
        {PlistValue("3 12"), 0},  {std::nullopt, 0},       {PlistValue("+7"), 7},
        {PlistValue("-3"), -3},   {PlistValue(" 312"), 0}, {PlistValue("99999999999"), 0},
        {PlistValue("1e3"), 0},   {PlistValue(312), 0}, // a number, not a string
    };
    for (const auto& c : cases) {
        writeBundle({{"CFBundleVersion", c.text}});
        EXPECT_EQ(AppVersion::build(), c.build) << (c.text ? writeXMLPropertyList(*c.text) : "missing");
    }
}

TEST_F(AppVersionTests, TheReleaseStageFollowsTheVersionTrimmed) {
    struct Case {
        std::optional<PlistValue> stage;
        std::string label, display;
    };
    // Spaces and tabs are trimmed at both ends. An empty label must leave no trailing space after
    // 2.4.1, and a boolean counts as no label.
    const std::vector<Case> cases{
        {PlistValue(" \tbeta \t"), "beta", "2.4.1 beta"},
        {PlistValue(""), "", "2.4.1"},
        {std::nullopt, "", "2.4.1"},
        {PlistValue(true), "", "2.4.1"},
    };
    for (const auto& c : cases) {
        writeBundle({{"HarbexReleaseStage", c.stage}});
        EXPECT_EQ(AppVersion::label(), c.label);
        EXPECT_EQ(AppVersion::display(), c.display);
    }
}

TEST_F(AppVersionTests, DescribesTheVersionOrSaysItIsUnavailable) {
    writeBundle({{"HarbexReleaseStage", PlistValue("beta")}});
    EXPECT_EQ(AppVersion::described(), "Harbex 2.4.1 beta · Build 312");
    writeBundle({{"CFBundleVersion", PlistValue("0")}});
    EXPECT_EQ(AppVersion::described(), "Version unavailable");
    writeBundle({{"CFBundleShortVersionString", std::nullopt}});
    EXPECT_EQ(AppVersion::number(), "");
    EXPECT_EQ(AppVersion::described(), "Version unavailable");
}

TEST_F(AppVersionTests, TheBundleCheckLogsAFaultWithTheRawBuild) {
    {
        // The untouched fixture bundle must log nothing. The inner scope ends this capture before
        // the loop opens its own.
        auto capture = Log::captureForTesting();
        AppVersion::checkBundle();
        EXPECT_TRUE(capture.entries().empty());
    }
    struct Case {
        std::optional<PlistValue> build;
        std::string message;
    };
    // 312a reads as build 0, yet the message must show the raw text, or nil when the key is
    // absent.
    const std::vector<Case> cases{
        {PlistValue("312a"), "The app bundle has no version: CFBundleShortVersionString=2.4.1 CFBundleVersion=312a"},
        {std::nullopt, "The app bundle has no version: CFBundleShortVersionString=2.4.1 CFBundleVersion=nil"},
    };
    for (const auto& c : cases) {
        writeBundle({{"CFBundleVersion", c.build}});
        auto capture = Log::captureForTesting();
        AppVersion::checkBundle();
        const auto entries = capture.entries();
        // ASSERT rather than EXPECT, because entries[0] below must not be read from an empty list.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].level, LogLevel::fault);
        EXPECT_EQ(entries[0].category, "AppVersion");
        EXPECT_EQ(entries[0].message, c.message);
    }
}

TEST_F(AppVersionTests, AnOddBundleIdentifierFallsBackToOurOwn) {
    // Empty names, dots and slashes would break or redirect a path built from the identifier.
    for (const char* odd : {"", "/", "..", "a/b", "../../Library", "QZ.Harbex/.."}) {
        writeBundle({{"CFBundleIdentifier", PlistValue(odd)}});
        auto capture = Log::captureForTesting();
        EXPECT_EQ(AppIdentity::bundleIdentifier(), "QZ.Harbex") << odd;
        EXPECT_TRUE(capture.contains("can’t name files or settings")) << odd;
    }
    writeBundle({{"CFBundleIdentifier", std::nullopt}});
    EXPECT_EQ(AppIdentity::bundleIdentifier(), "QZ.Harbex");
    writeBundle({{"CFBundleIdentifier", PlistValue("com.example.harbex-beta")}});
    EXPECT_EQ(AppIdentity::bundleIdentifier(), "com.example.harbex-beta");
}

} // namespace
