/*
 * Runs the installation and removal of a status line bridge against a temporary home, and compares
 * the settings file as text, since the user's own formatting has to survive. Installing copies the
 * tool, backs up the settings, notes what was there before and then edits two members.
 * Uninstalling uses that note to put the old values back, but only where the current ones are
 * still those that installing wrote. Times are passed in, which makes backup names and snapshot
 * ages predictable.
 */
#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/History/ClaudeIntegration.h"
#include "Usage/History/JSONObjectText.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

using namespace harbex;

namespace {

const Date now(1765800000); // 2025-12-15T12:00:00Z

// A file that can't be read gives a marker text, so a failed comparison shows that the file was
// absent and not merely empty.
std::string contents(const std::string& path) {
    auto text = FileSystem::readFile(path);
    return text ? *text : std::string("<missing>");
}

// Masks off the file type bits, leaving what chmod sets; a failed stat gives 0, which matches none
// of the modes expected here.
mode_t permissions(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

// Googletest builds a new fixture for each test, so no settings, record or backup carries over
// from one to the next.
class ClaudeIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        bundledTool = home.path + "/bundle-harbex-statusline";
        // Written without execute permission, so the 0755 expected of the installed copy has to
        // come from the installation.
        ASSERT_TRUE(FileSystem::writeAtomically(bundledTool, "#!/bin/sh\necho tool\n", 0644));
    }

    void writeSettings(const std::string& text) {
        ASSERT_TRUE(FileSystem::createDirectories(paths.claudeHome()));
        ASSERT_TRUE(FileSystem::writeAtomically(paths.settings(), text));
    }

    std::string settings() const { return contents(paths.settings()); }
    // The command as a shell reads it. Inside the settings it is a JSON string as well, which is
    // why the tests pass it through dump() before comparing.
    std::string quotedTool() const { return ClaudeIntegration::shellQuote(paths.bridgeExecutable()); }

    // The order of these members matters: paths is built from home.path and integration from
    // paths, and members are initialised in the order they are declared.
    harbex::testing::TemporaryHome home;
    ClaudePaths paths{home.path};
    ClaudeIntegration integration{paths};
    std::string bundledTool;
};

} // namespace

TEST_F(ClaudeIntegrationTest, InstallWithoutSettingsCreatesThemAndUninstallEmptiesThem) {
    const auto backup = integration.install(bundledTool, now);
    ASSERT_TRUE(backup) << backup.error().message;
    // Success with no path inside: there was no file to back up.
    EXPECT_EQ(*backup, std::nullopt);
    EXPECT_EQ(settings(), "{\n  \"statusLine\": {\n    \"command\": " + nlohmann::json(quotedTool()).dump() +
                              ",\n    \"type\": \"command\"\n  },\n  \"cleanupPeriodDays\": 3650\n}\n");
    EXPECT_TRUE(integration.isInstalled());
    EXPECT_EQ(contents(paths.bridgeExecutable()), contents(bundledTool));
    EXPECT_EQ(permissions(paths.bridgeExecutable()), 0755u);
    EXPECT_EQ(permissions(paths.bridgeFolder()), 0700u);

    ASSERT_TRUE(integration.uninstall(now + 1));
    // The settings file that installing created stays behind as an empty object; it isn't deleted.
    EXPECT_EQ(settings(), "{\n}\n");
    EXPECT_FALSE(FileSystem::exists(integration.installRecord()));
    EXPECT_FALSE(FileSystem::exists(paths.bridgeExecutable()));
    EXPECT_FALSE(integration.isInstalled());
}

// Covers the full cycle over a file with four-space indents, a member without a space after its
// colon, and both members that installing changes already present.
TEST_F(ClaudeIntegrationTest, RoundTripRestoresAFormattedFileByteForByte) {
    const std::string original = "{\n"
                                 "    \"model\": \"opus\",\n"
                                 "    \"statusLine\": {\n"
                                 "        \"type\": \"command\",\n"
                                 "        \"command\": \"~/bin/line.sh --short\",\n"
                                 "        \"padding\": 0\n"
                                 "    },\n"
                                 "    \"cleanupPeriodDays\": 30,\n"
                                 "    \"theme\":\"dark\"\n"
                                 "}\n";
    writeSettings(original);

    const auto backup = integration.install(bundledTool, now);
    ASSERT_TRUE(backup) << backup.error().message;
    // The result holds an optional path: the first check covers the installation, this one that a
    // backup was made, and the double dereference below reaches the path itself.
    ASSERT_TRUE(*backup);
    EXPECT_EQ(**backup, integration.backupsFolder() + "/settings 2025-12-15T12-00-00Z.json");
    EXPECT_EQ(contents(**backup), original);
    EXPECT_EQ(permissions(**backup), 0600u);
    EXPECT_EQ(permissions(integration.backupsFolder()), 0700u);

    // Only the two changed values differ. The status line object is written out anew with its keys
    // sorted and the user's padding kept, while the members around it keep their spacing, as
    // "theme" shows.
    EXPECT_EQ(settings(), "{\n"
                          "    \"model\": \"opus\",\n"
                          "    \"statusLine\": {\n"
                          "      \"command\": " +
                              nlohmann::json(quotedTool()).dump() +
                              ",\n"
                              "      \"padding\": 0,\n"
                              "      \"type\": \"command\"\n"
                              "    },\n"
                              "    \"cleanupPeriodDays\": 3650,\n"
                              "    \"theme\":\"dark\"\n"
                              "}\n");
    // The user's former command is put aside in a file of its own, so it isn't lost while ours
    // holds its place.
    EXPECT_EQ(nlohmann::json::parse(contents(paths.chainedStatusLine()))["command"], "~/bin/line.sh --short");
    EXPECT_EQ(permissions(paths.chainedStatusLine()), 0600u);

    ASSERT_TRUE(integration.uninstall(now + 60));
    EXPECT_EQ(settings(), original);
    EXPECT_FALSE(FileSystem::exists(paths.chainedStatusLine()));
    // Uninstalling makes a backup too, named after its own time, one minute later.
    EXPECT_TRUE(FileSystem::exists(integration.backupsFolder() + "/settings 2025-12-15T12-01-00Z.json"));
}

TEST_F(ClaudeIntegrationTest, AddedMembersGoAfterTheLastAndARoundTripRemovesThem) {
    // The closing brace inside the string must not be taken for the end of an object when the
    // place for new members is looked for.
    const std::string original = "{\n  \"a\": [1, 2],\n  \"b\": {\"c\": \"}\"}\n}\n";
    writeSettings(original);
    ASSERT_TRUE(integration.install(bundledTool, now));
    const auto installed = settings();
    // rfind with position 0 matches only at the very start, so this is a prefix test: the old
    // members are untouched and the last has gained a comma.
    EXPECT_EQ(installed.rfind("{\n  \"a\": [1, 2],\n  \"b\": {\"c\": \"}\"},\n  \"statusLine\": {\n", 0), 0u);
    EXPECT_FALSE(FileSystem::exists(paths.chainedStatusLine()));
    ASSERT_TRUE(integration.uninstall(now));
    EXPECT_EQ(settings(), original);
}

TEST_F(ClaudeIntegrationTest, AnotherKindOfStatusLineIsKeptRawAndNotChained) {
    const std::string original = "{\"statusLine\": {\"type\": \"static\", \"text\": \"hi\"}}";
    writeSettings(original);
    ASSERT_TRUE(FileSystem::createDirectories(paths.bridgeFolder()));
    // A leftover from before. The status line being replaced has no command to chain, so
    // installing has to remove this file, or the old command would seem to be the user's.
    ASSERT_TRUE(FileSystem::writeAtomically(paths.chainedStatusLine(), "{\"command\": \"stale\"}"));
    ASSERT_TRUE(integration.install(bundledTool, now));
    EXPECT_FALSE(FileSystem::exists(paths.chainedStatusLine()));
    ASSERT_TRUE(integration.uninstall(now));
    EXPECT_EQ(settings(), original);
}

// By the second run the status line in the settings is already ours. Recording that one as the
// previous would make uninstalling restore our own command in place of "mine".
TEST_F(ClaudeIntegrationTest, InstallingTwiceKeepsTheFirstPreviousStatusLine) {
    writeSettings("{\n  \"statusLine\": {\"type\": \"command\", \"command\": \"mine\"}\n}\n");
    ASSERT_TRUE(integration.install(bundledTool, now));
    ASSERT_TRUE(integration.install(bundledTool, now + 5));
    const auto record =
        ClaudeIntegration::InstallRecord::decode(nlohmann::json::parse(contents(integration.installRecord())));
    ASSERT_TRUE(record);
    // The record keeps the value as raw text, spacing included, which is what lets uninstalling
    // write it back exactly.
    EXPECT_EQ(record->previousStatusLine, "{\"type\": \"command\", \"command\": \"mine\"}");
    EXPECT_EQ(nlohmann::json::parse(contents(paths.chainedStatusLine()))["command"], "mine");
    ASSERT_TRUE(integration.uninstall(now + 10));
    EXPECT_EQ(settings(), "{\n  \"statusLine\": {\"type\": \"command\", \"command\": \"mine\"}\n}\n");
}

TEST_F(ClaudeIntegrationTest, CleanupPeriodIsRaisedAndRestoredOnlyWhenStillOurs) {
    struct Case {
        const char* before;
        const char* userChangesTo; // after install, or null
        const char* afterInstall;
        const char* afterUninstall;
    };
    // 5000 is already above 3650 and is left alone. 30 is raised and later restored, unless the
    // user has set 90 meanwhile, which then stays. The string "7" is not a number, so it is
    // replaced, yet it comes back with its quotes.
    const Case cases[] = {
        {"5000", nullptr, "5000", "5000"},
        {"30", nullptr, "3650", "30"},
        {"30", "90", "3650", "90"},
        {"\"7\"", nullptr, "3650", "\"7\""},
    };
    for (const auto& c : cases) {
        writeSettings(std::string("{\n  \"cleanupPeriodDays\": ") + c.before + "\n}\n");
        (void)::unlink(integration.installRecord().c_str());
        ASSERT_TRUE(integration.install(bundledTool, now));
        // rawValue gives the member's text as it stands in the file, so the string "7" and the
        // number 7 remain distinct.
        EXPECT_EQ(JSONObjectText::make(settings())->rawValue("cleanupPeriodDays"), c.afterInstall) << c.before;
        if (c.userChangesTo) {
            auto doc = *JSONObjectText::make(settings());
            doc.set("cleanupPeriodDays", c.userChangesTo, true);
            writeSettings(doc.text());
        }
        ASSERT_TRUE(integration.uninstall(now));
        EXPECT_EQ(JSONObjectText::make(settings())->rawValue("cleanupPeriodDays"), c.afterUninstall) << c.before;
    }
}

// The two members are judged separately: the status line is no longer ours and stays, while the
// cleanup period still holds 3650 and goes back to 30. The record and the tool are removed either
// way.
TEST_F(ClaudeIntegrationTest, UninstallLeavesAStatusLineTheUserReplaced) {
    writeSettings("{\n  \"cleanupPeriodDays\": 30\n}\n");
    ASSERT_TRUE(integration.install(bundledTool, now));
    auto doc = *JSONObjectText::make(settings());
    doc.set("statusLine", "{\"type\": \"command\", \"command\": \"other\"}", true);
    writeSettings(doc.text());

    ASSERT_TRUE(integration.uninstall(now));
    EXPECT_EQ(JSONObjectText::make(settings())->rawValue("statusLine"),
              "{\"type\": \"command\", \"command\": \"other\"}");
    EXPECT_EQ(JSONObjectText::make(settings())->rawValue("cleanupPeriodDays"), "30");
    EXPECT_FALSE(FileSystem::exists(integration.installRecord()));
    EXPECT_FALSE(FileSystem::exists(paths.bridgeExecutable()));
}

// With no record, the status line is known as ours by its command, even at a path that isn't this
// home's. Nothing tells what the cleanup period was before, so 3650 stays.
TEST_F(ClaudeIntegrationTest, UninstallWithoutRecordRemovesOurStatusLineAndLeavesCleanup) {
    writeSettings("{\n  \"statusLine\": {\"type\": \"command\", \"command\": \"/x/harbex-statusline\"},\n"
                  "  \"cleanupPeriodDays\": 3650\n}\n");
    ASSERT_TRUE(integration.uninstall(now));
    EXPECT_EQ(settings(), "{\n  \"cleanupPeriodDays\": 3650\n}\n");
}

TEST_F(ClaudeIntegrationTest, SettingsThatAreNotAnObjectAreNeverWritten) {
    // A list, a trailing comma and a comment: the first is valid JSON but no object, the other two
    // are not strict JSON. Both operations must fail and leave the text as it was, since editing
    // it could damage what the user wrote.
    for (const char* bad : {"[1]", "{\"a\": 1,}", "{\"a\": 1 /* c */}"}) {
        writeSettings(bad);
        const auto installed = integration.install(bundledTool, now);
        ASSERT_FALSE(installed);
        EXPECT_EQ(installed.error().message, ClaudeIntegration::notAnObjectMessage);
        EXPECT_FALSE(integration.uninstall(now));
        EXPECT_EQ(settings(), bad);
        EXPECT_FALSE(integration.isInstalled());
    }
}

// Were the record written after the settings, a failure in between would lose
// the user's previous status line for good.
TEST_F(ClaudeIntegrationTest, WhatRemovalNeedsIsWrittenBeforeTheSettings) {
    ASSERT_TRUE(FileSystem::createDirectories(paths.settings())); // a folder: the settings write must fail
    // The failure comes at the settings, and the record is already there by then.
    ASSERT_FALSE(integration.install(bundledTool, now));
    EXPECT_TRUE(FileSystem::exists(integration.installRecord()));
}

// Blank text is not valid JSON, but it holds nothing to lose, so it is accepted where other
// unparsable text is refused. The file does exist, so it still gets a backup, blanks and all.
TEST_F(ClaudeIntegrationTest, BlankSettingsAreBackedUpAndTreatedAsEmpty) {
    writeSettings("  \n");
    const auto backup = integration.install(bundledTool, now);
    ASSERT_TRUE(backup);
    ASSERT_TRUE(*backup);
    EXPECT_EQ(contents(**backup), "  \n");
    EXPECT_TRUE(integration.isInstalled());
}

// Two changes within one second must not turn the backup of the user's own
// settings into a copy of what we had already changed.
TEST_F(ClaudeIntegrationTest, BackupsWithinOneSecondNeverReplaceEachOther) {
    const std::string original = "{\n  \"theme\": \"dark\"\n}\n";
    writeSettings(original);
    const auto first = integration.install(bundledTool, now);
    ASSERT_TRUE(first && *first);
    const std::string installed = settings();
    // Half a second and 0.9 seconds later still give the same name to the second, so the later
    // backups take the suffixes 2 and 3.
    const auto second = integration.uninstall(now + 0.5);
    ASSERT_TRUE(second && *second);
    const auto third = integration.install(bundledTool, now + 0.9);
    ASSERT_TRUE(third && *third);

    EXPECT_EQ(**first, integration.backupsFolder() + "/settings 2025-12-15T12-00-00Z.json");
    EXPECT_EQ(**second, integration.backupsFolder() + "/settings 2025-12-15T12-00-00Z 2.json");
    EXPECT_EQ(**third, integration.backupsFolder() + "/settings 2025-12-15T12-00-00Z 3.json");
    // Each backup holds the settings as they were just before its own change: the user's, then the
    // installed ones, then the user's again, which uninstalling had restored.
    EXPECT_EQ(contents(**first), original);
    EXPECT_EQ(contents(**second), installed);
    EXPECT_EQ(contents(**third), original);
    EXPECT_EQ(permissions(**second), 0600u);
    EXPECT_EQ(FileSystem::contentsOfDirectory(integration.backupsFolder()).size(), 3u);
}

TEST_F(ClaudeIntegrationTest, StatusFollowsTheSnapshotAge) {
    EXPECT_EQ(integration.status(std::nullopt, now), ClaudeIntegration::Status::notInstalled);
    ASSERT_TRUE(integration.install(bundledTool, now));
    // A snapshot without an update time counts as no data yet.
    ClaudeLimitSnapshot snapshot;
    EXPECT_EQ(integration.status(snapshot, now), ClaudeIntegration::Status::waitingForData);
    // The limit is 1800 seconds and is exclusive: at 1799 the data is still current, at 1800 it no
    // longer is. A time ahead of now, as after a clock change, counts as current.
    snapshot.updatedAt = now - 1799;
    EXPECT_EQ(integration.status(snapshot, now), ClaudeIntegration::Status::active);
    snapshot.updatedAt = now - 1800;
    EXPECT_EQ(integration.status(snapshot, now), ClaudeIntegration::Status::installed);
    snapshot.updatedAt = now + 100;
    EXPECT_EQ(integration.status(snapshot, now), ClaudeIntegration::Status::active);
}

TEST(ClaudeIntegrationQuoting, SingleQuotesForAPosixShell) {
    EXPECT_EQ(ClaudeIntegration::shellQuote("/Users/me/bin/tool"), "'/Users/me/bin/tool'");
    // Nothing can be escaped within single quotes, so the quoting ends before the apostrophe, adds
    // it with a backslash and starts again; the shell joins the pieces into one word.
    EXPECT_EQ(ClaudeIntegration::shellQuote("/Users/o'neil/tool"), "'/Users/o'\\''neil/tool'");
}
