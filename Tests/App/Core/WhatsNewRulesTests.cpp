/*
 * Pins down which release notes are shown after an update, how releases are tagged, titled and
 * separated, and how inline Markdown in their items turns into plain text. The tests build Release
 * values by hand, list them newest first and mostly compare the results by build number through
 * builds(). The rules work on the arguments they are given, except takeReleasesToShow(), which
 * reads and rewrites the last run build in the defaults passed to it, so the order of calls in its
 * test matters.
 */
#include "App/Core/InlineMarkdown.h"
#include "App/Core/WhatsNewRules.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

using Release = ReleaseNotes::Release;

// Sets the version and build and leaves every other field at its default. A test that needs a
// date, a beta or internal mark, an original number or a replacement has to set it afterwards.
Release release(const std::string& version, std::optional<int> build) {
    Release made;
    made.version = version;
    made.build = build;
    return made;
}

// Keeps the order and any missing build, so comparing the result checks both which releases were
// chosen and how they are sorted.
std::vector<std::optional<int>> builds(const std::vector<Release>& releases) {
    std::vector<std::optional<int>> result;
    for (const auto& each : releases)
        result.push_back(each.build);
    return result;
}

// Newest first, as the file lists them: 63, 62, 61, 60.
std::vector<Release> fourReleases() {
    return {release("0.63.0", 63), release("0.62.0", 62), release("0.61.0", 61), release("0.60.0", 60)};
}

TEST(WhatsNewAfterUpdate, ListsTheReleasesAboveThePreviousBuildUpToThisOne) {
    struct Case {
        std::string name;
        std::optional<int> previous;
        int current;
        std::vector<std::optional<int>> shown;
    };
    // The range leaves out the previous build and includes the current one: from 60 to 63 gives
    // 63, 62 and 61. A downgrade or an unchanged build leaves it empty.
    const std::vector<Case> cases{
        {"60 to 63", 60, 63, {63, 62, 61}}, {"60 to 61", 60, 61, {61}}, {"61 to 62.5", 61, 62, {62}},
        {"downgrade", 63, 60, {}},          {"same build", 63, 63, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(builds(WhatsNewRules::releasesAfterUpdate(fourReleases(), c.previous, std::nullopt, c.current, "x")),
                  c.shown)
            << c.name;
}

TEST(WhatsNewAfterUpdate, ARenumberedReleaseCountsByItsOriginalBuild) {
    Release renumbered = release("0.60.0", 60);
    renumbered.originalVersion = "0.6";
    renumbered.originalBuild = 45;
    const std::vector<Release> releases{renumbered};
    // The original build 45 lies above 44 and not above 46, so the release is listed, still under
    // its new build 60.
    EXPECT_EQ(builds(WhatsNewRules::releasesAfterUpdate(releases, 44, std::nullopt, 46, "x")),
              std::vector<std::optional<int>>{60});
    // Build 60 would fall between 50 and 60, but the original build 45 does not, so nothing is
    // listed.
    EXPECT_TRUE(WhatsNewRules::releasesAfterUpdate(releases, 50, std::nullopt, 60, "x").empty());
    EXPECT_EQ(WhatsNewRules::effectiveBuild(renumbered), 45);
}

TEST(WhatsNewAfterUpdate, NeverShowsInternalReplacedOrFormerProductReleases) {
    Release internal = release("0.62.0", 62);
    internal.isInternal = true;
    Release replaced = release("0.61.0", 61);
    replaced.replacedBy = 62;
    Release former = release("0.60.0", 60);
    // An original version that names the former product shuts a release out. "Version 0" below
    // also begins with a word and is still shown, so a word in front is not enough by itself.
    former.originalVersion = "Keelvan 1.3";
    Release versionZero = release("0.59.0", 59);
    versionZero.originalVersion = "Version 0";
    const std::vector<Release> releases{internal, replaced, former, versionZero};
    // The range from 1 to 70 covers all four builds, so the three missing ones are dropped for
    // their marks and not for their numbers.
    EXPECT_EQ(builds(WhatsNewRules::releasesAfterUpdate(releases, 1, std::nullopt, 70, "x")),
              std::vector<std::optional<int>>{59});
    EXPECT_EQ(WhatsNewRules::latest(releases, false), std::nullopt); // none of them is dated
}

TEST(WhatsNewAfterUpdate, AnOlderBuildThatStoredOnlyItsVersionSeesThisBuildsReleases) {
    Release sameBuildTwice = release("0.63.1", 63);
    std::vector<Release> releases = fourReleases();
    releases.insert(releases.begin(), sameBuildTwice);
    releases.push_back(release("no build", std::nullopt));
    // With only an old version stored there is no lower build to count from. The result is then
    // limited to releases whose build equals the current 63, here two of them; 62 and 61 are left
    // out, and so is the release without a build.
    EXPECT_EQ(builds(WhatsNewRules::releasesAfterUpdate(releases, std::nullopt, "0.60.0", 63, "0.63.0")),
              (std::vector<std::optional<int>>{63, 63}));
    // A stored version equal to the running one means no update took place. With neither a build
    // nor a version stored it counts as a first run; both cases show nothing.
    EXPECT_TRUE(WhatsNewRules::releasesAfterUpdate(releases, std::nullopt, "0.63.0", 63, "0.63.0").empty());
    EXPECT_TRUE(WhatsNewRules::releasesAfterUpdate(releases, std::nullopt, std::nullopt, 63, "0.63.0").empty());
}

TEST(WhatsNewAtLaunch, StoresThisBuildBeforeDecidingSoItShowsOnce) {
    auto defaults = UserDefaults::inMemory("QZ.Harbex");
    // A first run: nothing stored, nothing shown, the build kept.
    EXPECT_TRUE(WhatsNewRules::takeReleasesToShow(*defaults, fourReleases(), 60, "0.60.0").empty());
    EXPECT_EQ(defaults->integer("lastRunBuild"), 60);
    // The call before this one stored 60, so this one lists what lies above 60 up to 63. It stores
    // 63 in turn, which is why the same call repeated comes back empty.
    EXPECT_EQ(builds(WhatsNewRules::takeReleasesToShow(*defaults, fourReleases(), 63, "0.63.0")),
              (std::vector<std::optional<int>>{63, 62, 61}));
    EXPECT_TRUE(WhatsNewRules::takeReleasesToShow(*defaults, fourReleases(), 63, "0.63.0").empty());

    // Recreates the state in which only a version was stored. The call below must show this
    // build's release, remove the old key and leave the build in its place, so that this path is
    // taken only once.
    defaults->remove("lastRunBuild");
    defaults->set("lastRunVersion", "0.62.0");
    EXPECT_EQ(builds(WhatsNewRules::takeReleasesToShow(*defaults, fourReleases(), 63, "0.63.0")),
              std::vector<std::optional<int>>{63});
    EXPECT_FALSE(defaults->contains("lastRunVersion"));
    EXPECT_EQ(defaults->integer("lastRunBuild"), 63);
}

TEST(WhatsNewMarks, FindsNiceNumbers) {
    struct Case {
        std::string text;
        bool nice;
    };
    const std::vector<Case> cases{
        {"2.69.0", true},    {"0.4.169", true},       {"1.0.0\n(Keelvan 1.69.0)", true},
        {"1.69", false},     {"69", false},           {"1.2.3", false},
        {"1.69.0.1", false}, {"1..69.0", true},       {"1.-69.0", false},
        {"v1.69.0,", true},  {"1.2.3, 4.69.1", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WhatsNewRules::hasNiceNumber(c.text), c.nice) << c.text;
    // Either the build or the version is enough: 169 carries the first release, and 2.69.0 carries
    // the last one although its build is 170.
    EXPECT_TRUE(WhatsNewRules::isNice(release("2.0", 169)));
    EXPECT_FALSE(WhatsNewRules::isNice(release("2.0", 170)));
    EXPECT_TRUE(WhatsNewRules::isNice(release("2.69.0", 170)));
}

TEST(WhatsNewMarks, NotesWhereTheNamesAndNumbersChange) {
    Release current = release("1.0.0", 100);
    Release renumbered = release("0.60.0", 60);
    renumbered.originalVersion = "0.6";
    Release former = release("0.40.0", 40);
    former.originalVersion = "Keelvan 1.3";
    Release older = release("0.30.0", 30);
    older.originalVersion = "Keelvan 1.2";

    // The second argument is the next newer release in the list, and a note appears only where the
    // naming changes between the two. Two releases from the same period give none, nor does the
    // newest release, which has a null pointer for its neighbour.
    EXPECT_EQ(WhatsNewRules::boundary(renumbered, &current),
              "From 1.0.0 (Build 100) the version follows the build number: 0.60.x for Builds 60–64, 0.65.x for 65–69, "
              "and so "
              "on to 1.0.0 at Build 100. Earlier builds are renumbered to match; what each one was called at the time "
              "is in brackets.");
    EXPECT_EQ(WhatsNewRules::boundary(former, &renumbered), "Before it was called Harbex, the app was Keelvan.");
    EXPECT_EQ(WhatsNewRules::boundary(older, &former), std::nullopt);
    EXPECT_EQ(WhatsNewRules::boundary(current, nullptr), std::nullopt);
    EXPECT_EQ(WhatsNewRules::boundary(renumbered, &renumbered), std::nullopt);
}

TEST(WhatsNewMarks, TagsAReleaseByMode) {
    Release first = release("0.1.0", 1);
    first.isBeta = true;
    first.replacedBy = 2;
    Release latest = release("1.0.0", 100);
    latest.date = Date(1.75e9);
    // The order of the tags is part of the result: public or internal first, then the replacement,
    // the beginning and beta.
    EXPECT_EQ(WhatsNewRules::tags(first, false, latest),
              (std::vector<std::string>{"Public Release", "Replaced by Build 2", "The beginning", "Beta"}));
    EXPECT_EQ(WhatsNewRules::tags(latest, false, latest), (std::vector<std::string>{"Latest", "Public Release"}));
    first.isInternal = true;
    // The latest release may be missing altogether. An internal build carries its own tag in the
    // place of "Public Release".
    EXPECT_EQ(WhatsNewRules::tags(first, false, std::nullopt)[0], "Internal Build");
    // With the mode flag true only the beta tag is left, so even the latest release ends up with
    // no tags.
    EXPECT_EQ(WhatsNewRules::tags(first, true, latest), std::vector<std::string>{"Beta"});
    EXPECT_TRUE(WhatsNewRules::tags(latest, true, latest).empty());
}

TEST(WhatsNewMarks, LatestIsTheNewestDatedPublicNonBetaRelease) {
    Release beta = release("1.1.0", 110);
    beta.isBeta = true;
    beta.date = Date(1.76e9);
    Release undated = release("1.0.1", 101);
    Release dated = release("1.0.0", 100);
    dated.date = Date(1.75e9);
    const std::vector<Release> releases{beta, undated, dated};
    // Build 110 is newer but a beta and 101 has no date, so both are passed over and 100 is the
    // latest. With the flag true there is no latest at all.
    EXPECT_EQ(WhatsNewRules::latest(releases, false)->build, 100);
    EXPECT_EQ(WhatsNewRules::latest(releases, true), std::nullopt);
}

TEST(WhatsNewMarks, TitlesAndHeadersByMode) {
    const std::vector<Release> one{release("0.61.0", 61)};
    EXPECT_EQ(WhatsNewRules::windowTitle(true), "What's New in Harbex");
    EXPECT_EQ(WhatsNewRules::windowTitle(false), "Harbex Changelog");
    EXPECT_EQ(WhatsNewRules::heading(one, true), "What's New in Harbex 0.61.0");
    EXPECT_EQ(WhatsNewRules::heading(one, false), "Changelog");
    // A single release shown after an update already has its version in the heading, so it needs
    // no header of its own. Two releases need headers to tell them apart, and the changelog shows
    // one even for a single release.
    EXPECT_FALSE(WhatsNewRules::showsReleaseHeader(true, 1));
    EXPECT_TRUE(WhatsNewRules::showsReleaseHeader(true, 2));
    EXPECT_TRUE(WhatsNewRules::showsReleaseHeader(false, 1));
}

TEST(InlineMarkdown, ShowsTheWordsAnItemReadsAs) {
    struct Case {
        std::string markdown, plain;
    };
    // Markers go only where they act as markup. Underscores inside a word and an asterisk between
    // spaces stay, an escaped asterisk loses its backslash, and a link keeps its text while its
    // address disappears.
    const std::vector<Case> cases{
        {"Profiles switch **by themselves**", "Profiles switch by themselves"},
        {"*Faster* start and _smoother_ glass", "Faster start and smoother glass"},
        {"See [the changelog](https://example.com/a_b) now", "See the changelog now"},
        {"Run `harbex ai helper` once", "Run harbex ai helper once"},
        {"~~Old~~ new", "Old new"},
        {"snake_case_name and 2 * 3", "snake_case_name and 2 * 3"},
        {"An escaped \\*star\\*", "An escaped *star*"},
        {"(*in brackets*)", "(in brackets)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(inlineMarkdownAsPlainText(c.markdown), c.plain) << c.markdown;
}

} // namespace
