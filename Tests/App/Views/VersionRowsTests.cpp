/*
 * Checks the version rows of the up-to-date panel without an alert around them. The tests share
 * the two rows from newerThanLatest, one with a hidden version and one with a link, and read
 * opacities, animation state and opened links from a scene or an inspector.
 */
#include "App/Views/VersionRows.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "ViewsFixture.h"

using namespace harbex;
using namespace harbex::testing;
using namespace harbex::ui;

namespace {

using VersionRowsTests = ViewsFixture;

// The flag hides a row's version: 2.4.1 starts at opacity 0 and 2.4.0 at 1. Only the second row
// has a link, so the arrow's test id can match just that row.
std::vector<UpToDatePanel::Row> newerThanLatest() {
    return {
        UpToDatePanel::Row{"Installed", "2.4.1", " beta (Build 312)", true, std::nullopt},
        UpToDatePanel::Row{"Latest Public Release", "2.4.0", " (Build 300)", false,
                           "https://updates.harbex.example/changelog#build-300"},
    };
}

TEST_F(VersionRowsTests, TheHiddenVersionShowsWhileHoveredAndStaysAfterAClick) {
    // Built by a scene, so that the spoiler keeps its state across rebuilds.
    Scene scene([] { return VersionRows(newerThanLatest()); }, {320, 80});
    Inspector inspector(scene);
    const Element version = inspector.get("2.4.1");
    EXPECT_EQ(inspector.opacity(version), 0);
    EXPECT_EQ(inspector.opacity(inspector.get("2.4.0")), 1);
    EXPECT_TRUE(inspector.exists(inspector.get(" beta (Build 312)")));

    inspector.hover(version);
    inspector.settle();
    EXPECT_EQ(inspector.opacity(version), 1);
    inspector.unhover();
    inspector.settle();
    EXPECT_EQ(inspector.opacity(version), 0);

    // A tap toggles the version, so the second one hides it again. The pointer leaves before each
    // reading, since hovering alone would show the text.
    inspector.tap(version);
    inspector.unhover();
    inspector.settle();
    EXPECT_EQ(inspector.opacity(version), 1);
    inspector.tap(version);
    inspector.unhover();
    inspector.settle();
    EXPECT_EQ(inspector.opacity(version), 0);
}

TEST_F(VersionRowsTests, TheInkMovesUnlessMotionIsReduced) {
    Scene moving([] { return VersionRows(newerThanLatest()); }, {320, 80});
    moving.update();
    EXPECT_TRUE(moving.isAnimating());
    Scene still([] { return VersionRows(newerThanLatest()); }, {320, 80});
    // Set before the first update, so that the scene is already still when it first builds the
    // rows.
    still.setReduceMotion(true);
    still.update();
    EXPECT_FALSE(still.isAnimating());
}

TEST_F(VersionRowsTests, TheArrowOpensTheChangelogOfItsBuild) {
    std::vector<std::string> opened;
    Inspector inspector(VersionRows(newerThanLatest(), [&](const std::string& link) { opened.push_back(link); }),
                        {320, 80});
    inspector.tap(inspector.get(TestId{"versionRows.link"}));
    EXPECT_EQ(opened, std::vector<std::string>{"https://updates.harbex.example/changelog#build-300"});
}

TEST_F(VersionRowsTests, APictureOfTheRowsWithTheVersionHidden) {
    ASSERT_TRUE(writePng(VersionRows(newerThanLatest()).padding(12).background(Style::windowBackground), {300, 96}, 2,
                         artefact("VersionRows.png")));
}

} // namespace
