/*
 * Checks the path of the release notes from text to display: parsing the changelog into releases,
 * deriving each release's id, name and summary, and building the address of its web page. The
 * parsing tests work on plain strings. The last two tests use the application fixture, because
 * bundled notes and the feed address are read from a bundle on disk.
 */
#include "App/AppShellFixture.h"
#include "App/Core/ReleaseNotes.h"
#include "Foundation/Calendar.h"

using namespace harbex;
using namespace harbex::testing;

namespace {

using Release = ReleaseNotes::Release;

// Parses a text that should hold one release. A wrong count is reported with the text, and an
// empty release is returned when there is none, so the caller's checks can go on without reading
// past the end.
Release only(const std::string& text) {
    const auto notes = ReleaseNotes::parse(text);
    EXPECT_EQ(notes.releases.size(), 1u) << text;
    return notes.releases.empty() ? Release{} : notes.releases.front();
}

// Dates in the notes have no time zone and are read as days of the current calendar, so the
// expected values are built the same way.
Date localDay(int year, int month, int day) { return *Calendar::current().date({year, month, day}); }

TEST(ReleaseNotesParsing, ReadsTheMetadataLine) {
    // Fields left out of a row take their defaults, so a row names only what its line should set
    // and also checks that the rest stays unset.
    struct Case {
        std::string line;
        std::optional<int> build;
        std::optional<Date> date;
        bool beta = false, internal = false;
        std::optional<int> replacedBy;
        std::optional<std::string> originalVersion;
        std::optional<int> originalBuild;
    };
    // The parts between the dots are read one by one. A part that doesn't parse is skipped without
    // spoiling the others: "replaced by build soon" still leaves build 57. When a line names two
    // builds, the last one counts, so 57 and then 58 gives 58.
    const std::vector<Case> cases{
        {"Build 57 · 2025-06-01 · Beta Channel", 57, localDay(2025, 6, 1), true},
        {"Build 57 · BETA CHANNEL · internal build", 57, std::nullopt, true, true},
        {"Build 57 · Replaced by Build 58", 57, std::nullopt, false, false, 58},
        {"Build 57 · replaced by build soon", 57},
        {"Build 57a", std::nullopt},
        {"Build 60 · Originally Keelvan 1.3 (Build 40)", 60, std::nullopt, false, false, std::nullopt, "Keelvan 1.3",
         40},
        {"Build 60 · Originally Build 45", 60, std::nullopt, false, false, std::nullopt, std::nullopt, 45},
        {"Build 60 · Originally 0.6", 60, std::nullopt, false, false, std::nullopt, "0.6"},
        {"Build 60 · originally 0.6 · build 7", 60}, // the two prefixes are case-sensitive
        {"2025-06-01 · Build 57", std::nullopt},     // not a metadata line at all
        {"Build 57 · Beta Channel · Build 58", 58, std::nullopt, true},
    };
    for (const auto& c : cases) {
        const Release release = only("## 1.4.0\n" + c.line + "\n");
        EXPECT_EQ(release.build, c.build) << c.line;
        EXPECT_EQ(release.date, c.date) << c.line;
        EXPECT_EQ(release.isBeta, c.beta) << c.line;
        EXPECT_EQ(release.isInternal, c.internal) << c.line;
        EXPECT_EQ(release.replacedBy, c.replacedBy) << c.line;
        EXPECT_EQ(release.originalVersion, c.originalVersion) << c.line;
        EXPECT_EQ(release.originalBuild, c.originalBuild) << c.line;
    }
}

TEST(ReleaseNotesParsing, ReadsReleasesGroupsAndItems) {
    const auto notes = ReleaseNotes::parse("# Harbex\n"
                                           "- before any release: ignored\n"
                                           "## 2.0\n"
                                           "Build 200\n"
                                           "- loose item\n"
                                           "### Highlights\n"
                                           "- first highlight\n"
                                           "-no space: not an item\n"
                                           "* asterisk: not an item\n"
                                           "### Fixes\n"
                                           "- a fix with **Markdown**\n"
                                           "### Highlights\n"
                                           "- second group of highlights\n"
                                           "### Empty\n"
                                           "## \t\n"
                                           "##\n"
                                           "### \n"
                                           "- \n"
                                           "  ## 1.9  \n"
                                           "Build 190\n");
    // Asserted, because the lines below index into the list. The blank headings must not have
    // started a release, and the indented "## 1.9" must have.
    ASSERT_EQ(notes.releases.size(), 2u);
    const Release& newer = notes.releases[0];
    EXPECT_EQ(newer.version, "2.0");
    EXPECT_EQ(newer.highlights, std::vector<std::string>{"first highlight"});
    // Both "Highlights" groups stay out of the groups, and a group without items goes;
    // headings and a dash without text are no headings and no item.
    ASSERT_EQ(newer.groups.size(), 2u);
    // Items before the first group heading are collected in a group with an empty title.
    EXPECT_EQ(newer.groups[0], (ReleaseNotes::Group{"", {"loose item"}}));
    EXPECT_EQ(newer.groups[1], (ReleaseNotes::Group{"Fixes", {"a fix with **Markdown**"}}));
    EXPECT_EQ(notes.releases[1].version, "1.9");
    EXPECT_EQ(notes.releases[1].build, 190);
}

TEST(ReleaseNotesParsing, CarriageReturnsReadLikeLineFeeds) {
    const std::string text =
        "## 1.4.0\nBuild 57 · 2025-06-01\n### Highlights\n- one\n- two\n## 1.3.0\nBuild 50\n- three\n";
    std::string crlf;
    // Rewrites each line feed as a carriage return and a line feed, so both texts have the same
    // content and must parse to equal releases.
    for (char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ReleaseNotes::parse(crlf).releases, ReleaseNotes::parse(text).releases);
    EXPECT_EQ(ReleaseNotes::parse(crlf).releases.size(), 2u);
}

TEST(ReleaseNotesParsing, TextsWithoutHeadingsHaveNoReleases) {
    EXPECT_TRUE(ReleaseNotes::parse("").releases.empty());
    EXPECT_TRUE(ReleaseNotes::parse("# Title\n### Group\n- item\n##\n").releases.empty());
}

TEST(ReleaseNotesRelease, DerivesItsIdNameAndSummary) {
    Release release;
    release.version = "1.4.0";
    // Without a build the id uses -1 in its place, giving "-1-" followed by the version.
    EXPECT_EQ(release.id(), "-1-1.4.0");
    release.build = 57;
    EXPECT_EQ(release.id(), "57-1.4.0");
    EXPECT_EQ(release.name(), "1.4.0");
    release.originalVersion = "0.6";
    EXPECT_EQ(release.name(), "1.4.0 (0.6)");
    release.originalVersion = "Keelvan 1.3";
    // The original "0.6" follows on the same line, while "Keelvan 1.3" is put on a second one.
    EXPECT_EQ(release.name(), "1.4.0\n(Keelvan 1.3)");

    release.groups = {{"Fixes", {"a", "b", "c"}}, {"More", {"d", "e", "f"}}};
    // Without highlights the summary takes the first four items across the groups: three from
    // Fixes and one from More. With highlights, as further down, it shows those instead.
    EXPECT_EQ(release.summary(), (std::vector<std::string>{"a", "b", "c", "d"}));
    release.groups = {{"Fixes", {"a", "b", "c"}}};
    EXPECT_EQ(release.summary(), (std::vector<std::string>{"a", "b", "c"}));
    release.highlights = {"h"};
    EXPECT_EQ(release.summary(), std::vector<std::string>{"h"});
}

TEST(ReleaseNotesRelease, AnEmptyHighlightsGroupFallsBackToTheOtherItems) {
    // The Highlights heading has no items here, which must count the same as having no such
    // heading.
    const Release release = only("## 1.0\n### Highlights\n### Fixes\n- a\n- b\n");
    EXPECT_TRUE(release.highlights.empty());
    EXPECT_EQ(release.summary(), (std::vector<std::string>{"a", "b"}));
}

TEST(ReleaseNotesRelease, TheChangelogPageSitsBesideTheFeed) {
    struct Case {
        std::optional<std::string> feed;
        std::optional<int> build;
        std::optional<std::string> page;
    };
    // The last part of the feed's path is replaced by "changelog", and its query and fragment are
    // dropped. A trailing slash does not protect the folder before it: "/updates/" becomes
    // "/changelog". An address that can't be parsed, such as one with a space or a broken percent
    // escape, gives no page.
    const std::vector<Case> cases{
        {"https://updates.harbex.example/feed.json", 57, "https://updates.harbex.example/changelog#build-57"},
        {"https://updates.harbex.example/feed.json", std::nullopt, "https://updates.harbex.example/changelog"},
        {"https://harbex.example/a/b/feed.json?channel=beta#top", 1, "https://harbex.example/a/b/changelog#build-1"},
        {"https://harbex.example/updates/", 2, "https://harbex.example/changelog#build-2"},
        {"https://harbex.example", 3, "https://harbex.example/changelog#build-3"},
        {std::nullopt, 57, std::nullopt},
        {"not an address", 57, std::nullopt},
        {"https://harbex.example/a feed.json", 57, std::nullopt},
        {"https://harbex.example/%zz.json", 57, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Release::changelogURL(c.feed, c.build), c.page) << c.feed.value_or("none");
}

using BundledReleaseNotes = AppShellFixture;

TEST_F(BundledReleaseNotes, AreReadFromTheBundleOnceAndKept) {
    writeBundle({}, "## 2.4.1\nBuild 312\n- fixed\n");
    ASSERT_EQ(ReleaseNotes::bundled().releases.size(), 1u);
    EXPECT_EQ(ReleaseNotes::bundled().releases[0].build, 312);
    // The new file holds two releases, so the count of one below shows that the first reading was
    // kept.
    ASSERT_TRUE(FileSystem::writeAtomically(bundle + "/Contents/Resources/ReleaseNotes.md", "## 9\n## 8\n"));
    EXPECT_EQ(ReleaseNotes::bundled().releases.size(), 1u);
    // This form takes only the build and gets the feed's address from the bundle.
    EXPECT_EQ(Release::changelogURL(312), "https://updates.harbex.example/changelog#build-312");
}

TEST_F(BundledReleaseNotes, AMissingFileGivesNoReleasesAndAMissingFeedNoPages) {
    // The empty value leaves the feed key out of the bundle's information, and no notes are
    // written.
    writeBundle({{"HarbexUpdateFeedURL", std::nullopt}});
    EXPECT_TRUE(ReleaseNotes::bundled().releases.empty());
    EXPECT_EQ(Release::changelogURL(312), std::nullopt);
}

} // namespace
