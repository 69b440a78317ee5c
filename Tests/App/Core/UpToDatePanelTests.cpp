/*
 * Checks what UpToDatePanel builds for an update check that found nothing to install: its texts,
 * buttons and version rows, or no panel at all. noUpdate() makes the error that goes in, and
 * content() combines it with the installed display version and build. The fixture supplies the
 * bundle whose feed URL the changelog link depends on, while the last test calls versionRow()
 * directly.
 */
#include "App/AppShellFixture.h"
#include "App/Core/UpToDatePanel.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

using UpToDatePanelTests = AppShellFixture;

// Either field may stay empty, which the tests use on purpose: without a reason there is no panel,
// and without a latest item there is no second row.
UpdateError noUpdate(std::optional<std::int64_t> reason, std::optional<UpdateItem> latest = std::nullopt) {
    UpdateError error;
    error.noUpdateReason = reason;
    error.latestItem = std::move(latest);
    return error;
}

TEST_F(UpToDatePanelTests, ANewerBuildHidesItsVersionAndNamesTheLatestRelease) {
    const UpdateItem latest{"300", "2.4.0"};
    // Reason 2 with installed build 312 above the latest build 300 gives two rows. "2.4.1 beta" is
    // split at its space, and only the installed row carries the true flag that hides the version.
    const auto panel = UpToDatePanel::content(noUpdate(2, latest), "2.4.1 beta", 312);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->messageText, "You’re up to date");
    EXPECT_EQ(panel->informativeText, "This computer has a build newer than the latest public release.");
    EXPECT_EQ(panel->buttons, (std::vector<std::string>{"OK", "Changelog"}));
    ASSERT_EQ(panel->rows.size(), 2u);
    EXPECT_EQ(panel->rows[0], (UpToDatePanel::Row{"Installed", "2.4.1", " beta (Build 312)", true, std::nullopt}));
    EXPECT_EQ(panel->rows[1], (UpToDatePanel::Row{"Latest Public Release", "2.4.0", " (Build 300)", false,
                                                  "https://updates.harbex.example/changelog#build-300"}));
}

TEST_F(UpToDatePanelTests, OnTheLatestVersionOneRowWithoutSpoiler) {
    for (std::int64_t reason : {0, 1}) {
        const auto panel = UpToDatePanel::content(noUpdate(reason, UpdateItem{"312", "2.4.1"}), "2.4.1", 312);
        ASSERT_TRUE(panel);
        EXPECT_EQ(panel->informativeText, "Harbex is the newest version available.");
        EXPECT_EQ(panel->rows,
                  (std::vector<UpToDatePanel::Row>{UpToDatePanel::Row{"Installed", "2.4.1", " (Build 312)", false}}));
    }
    // Newer, but without a latest build to name: the same single row.
    EXPECT_EQ(UpToDatePanel::content(noUpdate(2), "2.4.1", 312)->rows.size(), 1u);
}

TEST_F(UpToDatePanelTests, OtherOutcomesKeepTheFrameworksMessage) {
    // An empty optional comes back for a missing reason and for the codes 3 and 4, even when the
    // error names a latest item.
    EXPECT_FALSE(UpToDatePanel::content(noUpdate(std::nullopt), "2.4.1", 312));
    EXPECT_FALSE(UpToDatePanel::content(noUpdate(3, UpdateItem{"320", "2.5"}), "2.4.1", 312));
    EXPECT_FALSE(UpToDatePanel::content(noUpdate(4, UpdateItem{"320", "2.5"}), "2.4.1", 312));
}

TEST_F(UpToDatePanelTests, ABuildThatIsNoNumberGetsNoLink) {
    // "300b" is not a whole number, so the row is still built but its link stays empty.
    const auto panel = UpToDatePanel::content(noUpdate(2, UpdateItem{"300b", "2.4.0"}), "2.4.1", 312);
    EXPECT_EQ(panel->rows[1].link, std::nullopt);
    // Without a feed URL in the bundle even the numeric build 300 gets no link, so a link needs
    // both.
    writeBundle({{"HarbexUpdateFeedURL", std::nullopt}});
    EXPECT_EQ(UpToDatePanel::content(noUpdate(2, UpdateItem{"300", "2.4.0"}), "2.4.1", 312)->rows[1].link,
              std::nullopt);
}

TEST(UpToDatePanelRows, SplitTheDisplayVersionAtTheFirstSpace) {
    struct Case {
        std::string display, version, rest;
    };
    // A leading space does not count as the split: " beta" gives the version "beta", and rest then
    // holds only the build.
    const std::vector<Case> cases{
        {"2.4.1", "2.4.1", " (Build 7)"},
        {"2.4.1 beta", "2.4.1", " beta (Build 7)"},
        {"2.4.1 beta 2", "2.4.1", " beta 2 (Build 7)"},
        {"", "", " (Build 7)"},
        {" beta", "beta", " (Build 7)"},
    };
    for (const auto& c : cases) {
        const auto row = UpToDatePanel::versionRow("Installed", c.display, "7", false);
        EXPECT_EQ(row.version, c.version) << c.display;
        EXPECT_EQ(row.rest, c.rest) << c.display;
    }
}

} // namespace
