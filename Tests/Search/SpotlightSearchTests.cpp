/*
 * Checks SpotlightSearch, which merges two sources into groups of hits: a file index and a
 * metadata query over a SpotlightIndex. A call to search() asks the file index at once and starts
 * the metadata query after queryDelay. The tests therefore hand over index answers themselves, in
 * whatever order they need, then advance the clock and wait until isSearching is false before they
 * read the groups. SearchWorld holds both sources and has to outlive the search built on its
 * services. Other tests call the static helpers directly, or follow a home with the SpotlightIndex
 * alone.
 */
#include "Foundation/FileSystem.h"
#include "Platform/SpotlightIndex.h"
#include "Search/SpotlightSearch.h"
#include "Support/TemporaryFolder.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::testing;

namespace {

// A search over a real Spotlight stand-in in a temporary home, with an index
// whose answers the test gives by hand.
struct SearchWorld {
    // Both arguments come from "home", so that member has to stay declared before "spotlight":
    // members are initialised in the order of their declaration.
    SearchWorld() : spotlight(home / "Spotlight.sqlite", home.path) {}

    // The callbacks capture this world and "spotlight" is passed by address. Each test declares
    // the world before the search, so the search is destroyed first.
    SpotlightSearch::Services services() {
        SpotlightSearch::Services s;
        s.searchIndex = [this](std::string_view text, std::size_t limit,
                               std::function<void(std::vector<FileIndexHit>)> done) {
            // The text is copied because the view need not outlive the call, while a test may
            // answer much later. Requests are kept in the order they were asked, so asked[0] is
            // the oldest, and one left unanswered is an index that has not replied yet.
            asked.push_back({std::string(text), limit, std::move(done)});
        };
        s.spotlight = &spotlight;
        // Reads the member at the time of the call, so a test can turn the setting off between two
        // searches.
        s.isEnabled = [this] { return enabled; };
        s.home = home.path;
        s.volumes = [] { return std::vector<std::string>{}; };
        return s;
    }

    // The file does not have to exist. The name is given apart from the path, so a test can choose
    // one that differs from the file's own and see from the result which source it came from.
    FileIndexHit indexHit(const std::string& relative, const std::string& name, bool folder = false) const {
        return {home / relative, name, folder, false, Date(1000)};
    }

    // Callers advance the clock by queryDelay first, so that the query they wait for has been
    // started.
    bool waitForGathering(SpotlightSearch& search) {
        return clock.runUntil([&] { return !search.isSearching.get(); });
    }

    struct Ask {
        std::string text;
        std::size_t limit;
        std::function<void(std::vector<FileIndexHit>)> answer;
    };
    TemporaryHome home;
    ManualClock clock;
    SpotlightIndex spotlight;
    std::vector<Ask> asked;
    bool enabled = true;
};

// Keeps the order in which the search lists its hits. The result is empty when there is no group
// of that kind.
std::vector<std::string> namesIn(const SpotlightSearch& search, SpotlightSearch::Kind kind) {
    std::vector<std::string> names;
    for (const auto& group : search.groups.get())
        if (group.kind == kind)
            for (const auto& hit : group.hits)
                names.push_back(hit.name);
    return names;
}

} // namespace

TEST(SpotlightSearch, ThreeQuickPrefixesStartOneQueryForTheLastAndOnlyItsIndexAnswerCounts) {
    SearchWorld world;
    SpotlightSearch search(world.services());
    search.search("r");
    world.clock.advance(0.1);
    search.search("re");
    world.clock.advance(0.1);
    search.search("rep");
    world.clock.advance(0.14);
    // 0.34 has passed since "r" but 0.14 since "rep". No query yet means that each new text starts
    // the delay again; the next step, to 0.16, goes past it.
    EXPECT_EQ(search.queriesStarted(), 0u);
    world.clock.advance(0.02);
    EXPECT_EQ(search.queriesStarted(), 1u);
    ASSERT_TRUE(search.runningQuery());
    EXPECT_EQ(search.runningQuery()->request().text, "rep");

    // The file index has no such delay: it was asked once for each of the three texts.
    ASSERT_EQ(world.asked.size(), 3u);
    EXPECT_EQ(world.asked[0].limit, 80u);
    // The newest request is answered first and the oldest last, so an answer that was accepted
    // merely because it came last would replace report.txt with r.txt.
    world.asked[2].answer({world.indexHit("report.txt", "report.txt")});
    world.asked[0].answer({world.indexHit("r.txt", "r.txt")}); // late, for an older text
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"report.txt"});
}

TEST(SpotlightSearch, SameTextWithSpacesDoesNothingAndBlankOrDisabledStops) {
    SearchWorld world;
    SpotlightSearch search(world.services());
    search.search("notes");
    // Without the spaces and the line break this is the text already being searched, so the index
    // is not asked again.
    search.search("  notes \n");
    EXPECT_EQ(world.asked.size(), 1u);
    world.asked[0].answer({world.indexHit("notes.txt", "notes.txt")});
    EXPECT_FALSE(search.groups->empty());
    // A text of nothing but spaces clears the hits. It also drops the query still waiting for
    // "notes": the clock has not moved since that search, and no query has started by the end of
    // the test.
    search.search("   ");
    EXPECT_TRUE(search.groups->empty());
    EXPECT_FALSE(search.isSearching.get());
    EXPECT_FALSE(search.first());

    world.enabled = false;
    search.search("notes");
    // Well past the delay, so a query that was only waiting would have started by now.
    world.clock.advance(1);
    EXPECT_EQ(world.asked.size(), 1u) << "with the setting off nothing is asked";
    EXPECT_EQ(search.queriesStarted(), 0u);
}

TEST(SpotlightSearch, TheIndexEntryWinsDuplicatesAndASixthPDFIsNeverShown) {
    SearchWorld world;
    world.home.file("Docs/plan6.pdf", "plan for the quarter");
    // The file is called plan1.pdf on disk while the index names it "Plan 1", so the name in the
    // result tells which source's entry was kept.
    world.home.file("Docs/plan1.pdf", "plan one"); // both sources find it
    ASSERT_TRUE(world.spotlight.indexHome());
    SpotlightSearch search(world.services());
    search.search("plan");
    std::vector<FileIndexHit> hits;
    // Six PDF hits, one more than the group shows. The sixth is also a real file that the metadata
    // query can find, so it gets a second chance to appear.
    for (int i = 1; i <= 6; ++i)
        hits.push_back(world.indexHit("Docs/plan" + std::to_string(i) + ".pdf", "Plan " + std::to_string(i)));
    hits.push_back(world.indexHit("Docs", "Docs", true));
    hits.push_back(world.indexHit("Mail.app", "Mail"));
    hits.push_back(world.indexHit("Library/Caches/plan.txt", "cached plan"));
    world.asked[0].answer(hits);
    world.clock.advance(SpotlightSearch::queryDelay);
    ASSERT_TRUE(world.waitForGathering(search));

    // Read after gathering has ended, when both sources have reported. The five kept are the first
    // five in the order the index gave them.
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::pdf),
              (std::vector<std::string>{"Plan 1", "Plan 2", "Plan 3", "Plan 4", "Plan 5"}))
        << "Spotlight's report of plan6.pdf does not bring the sixth back";
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::folder), std::vector<std::string>{"Docs"});
    for (const auto& group : search.groups.get())
        for (const auto& hit : group.hits)
            EXPECT_NE(hit.name, "cached plan") << "nothing inside a Library folder";
    EXPECT_EQ(search.first()->name, "Docs") << "folders come before PDF documents";
}

TEST(SpotlightSearch, FindsContentInTheTextFilesOfTheHome) {
    SearchWorld world;
    world.home.file("Documents/minutes.txt", "We reviewed the Quarterly numbers and the Café menu.");
    world.home.file("Documents/other.txt", "Nothing to see here.");
    // This file and the next hold the searched word too, but lie in Library and in a hidden
    // folder, so neither may appear.
    world.home.file("Library/Preferences/secret.txt", "quarterly secrets");
    world.home.file(".hidden/quarterly.txt", "quarterly");
    // The length is passed because the bytes include zeros, at which a conversion from a plain
    // character pointer would stop.
    world.home.file("photo.png", std::string("\x89PNG\r\n\x1a\n\0\0\0", 12));
    ASSERT_TRUE(world.spotlight.indexHome());

    SpotlightSearch search(world.services());
    // The index request is left unanswered in this test, so the hits come from the search's other
    // sources. "quart" matches the beginning of "Quarterly", whatever the case.
    search.search("quart");
    world.clock.advance(SpotlightSearch::queryDelay);
    EXPECT_TRUE(search.isSearching.get());
    ASSERT_TRUE(world.waitForGathering(search));
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"minutes.txt"});
    EXPECT_EQ(search.first()->place, "~/Documents");

    search.search("cafe"); // diacritics and case do not matter
    world.clock.advance(SpotlightSearch::queryDelay);
    ASSERT_TRUE(world.clock.runUntil(
        [&] { return !namesIn(search, SpotlightSearch::Kind::document).empty() && !search.isSearching.get(); }));
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"minutes.txt"});

    search.search("display"); // settings panes are found by name
    world.clock.advance(SpotlightSearch::queryDelay);
    ASSERT_TRUE(world.clock.runUntil([&] { return !search.isSearching.get() && !search.groups->empty(); }));
    // No file in this home has the word in its name or text, so no other group stands before the
    // settings.
    EXPECT_EQ(search.groups->front().kind, SpotlightSearch::Kind::settings);
    EXPECT_EQ(search.first()->name, "Displays");
}

// Spotlight keeps up with the disk: once the home is followed, a file made in a
// folder that did not exist at start is found, a changed file by its new words,
// and a removed one no more. What lies in "Library" or a hidden folder stays out.
TEST(SpotlightSearch, FollowingTheHomeFindsWhatChangesAfterStart) {
    SearchWorld world;
    world.home.file("notes.txt", "first draft");
    // indexHome() is not called in this test: following has to index what is already there as
    // well.
    world.spotlight.followHome(0);
    auto paths = [&](const std::string& text) {
        std::vector<std::string> found;
        // Asks the SpotlightIndex directly, so neither the query delay nor the file index plays a
        // part.
        for (const auto& item : world.spotlight.search(text, {world.home.path}, 20))
            found.push_back(item.path);
        return found;
    };
    ASSERT_TRUE(world.clock.runUntil([&] {
        return paths("draft") == std::vector<std::string>{world.home / "notes.txt"};
    })) << "the home is indexed when following starts";

    // One step of the test: "make" changes the disk, then a search for "text" must give exactly
    // "expected".
    struct Change {
        const char* name;
        std::function<void()> make;
        std::string text;
        std::vector<std::string> expected;
    };
    // The steps run in this order on one home and build on each other. The search for "budget"
    // needs the file made in the step before it, and the removals need the files made earlier. A
    // step with an empty "make" looks at the same state through another word.
    const std::vector<Change> changes = {
        {"a file in a folder made later",
         [&] { world.home.file("Documents/Zephyr Plan.txt", "launch budget"); },
         "zephyr",
         {world.home / "Documents/Zephyr Plan.txt"}},
        {"found by its words too", [] {}, "budget", {world.home / "Documents/Zephyr Plan.txt"}},
        {"deeper, in a folder made later inside it",
         [&] { world.home.file("Documents/2027/Q1/agenda.txt", "quarterly review"); },
         "quarterly",
         {world.home / "Documents/2027/Q1/agenda.txt"}},
        {"a changed file by its new words",
         [&] { world.home.file("notes.txt", "second version"); },
         "second",
         {world.home / "notes.txt"}},
        {"and no more by its old ones", [] {}, "draft", {}},
        {"a removed file", [&] { std::filesystem::remove(world.home / "Documents/Zephyr Plan.txt"); }, "zephyr", {}},
        {"a removed folder", [&] { std::filesystem::remove_all(world.home / "Documents/2027"); }, "quarterly", {}},
        {"nothing from Library", [&] { world.home.file("Library/Caches/zephyr cache.txt", "cached"); }, "cached", {}},
        {"nor from a hidden folder", [&] { world.home.file(".config/zephyr.txt", "hidden words"); }, "hidden", {}},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        change.make();
        EXPECT_TRUE(world.clock.runUntil([&] { return paths(change.text) == change.expected; }, 5));
        // What should stay out has had its chance to come in.
        if (change.expected.empty())
            world.clock.runUntil([] { return false; }, 0.3);
        EXPECT_EQ(paths(change.text), change.expected);
    }
    world.spotlight.stopFollowingHome();
}

TEST(SpotlightSearch, QuotesAndBackslashesAreEscapedInTheQueryString) {
    const std::string text = R"(say "hi" \ bye)";
    const std::string query = SpotlightSearch::queryString(text);
    // The text goes in twice, with each quote and backslash preceded by a backslash. In the name
    // it may stand anywhere, as there is a star on both sides; in the content the star only
    // follows it. The last condition leaves out application bundles.
    EXPECT_EQ(query,
              R"((kMDItemDisplayName == "*say \"hi\" \\ bye*"cd || kMDItemTextContent == "say \"hi\" \\ bye*"cdw))"
              R"( && kMDItemContentType != "com.apple.application-bundle")");
    EXPECT_TRUE(MetadataQuery::isWellFormed(query));
    // Here the quote before "hi" is not escaped, so it ends the string early and the rest cannot
    // be parsed.
    EXPECT_FALSE(MetadataQuery::isWellFormed(R"((kMDItemDisplayName == "*say "hi*"cd))")) << "what escaping prevents";

    SearchWorld world;
    world.home.file("quote.txt", R"(she said "hi" and left)");
    ASSERT_TRUE(world.spotlight.indexHome());
    SpotlightSearch search(world.services());
    // The same escaping seen from outside: the index is left unanswered, so quote.txt can be found
    // only if the quotes reach the query as part of the text.
    search.search(R"("hi" and)");
    world.clock.advance(SpotlightSearch::queryDelay);
    ASSERT_EQ(search.queriesStarted(), 1u) << "the query string was accepted";
    ASSERT_TRUE(world.waitForGathering(search));
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"quote.txt"});
}

TEST(SpotlightSearch, PlaceUsesTildeOnlyForTheHomeAndWhatIsInIt) {
    // The third row is the one a plain prefix test would get wrong: "/home/bobby" begins with
    // "/home/bob" but is another folder. In the first row the file lies directly in the home,
    // which gives "~" with no slash after it.
    struct Case {
        const char *path, *place;
    } cases[] = {
        {"/home/bob/notes.txt", "~"},
        {"/home/bob/Documents/notes.txt", "~/Documents"},
        {"/home/bobby/x/notes.txt", "/home/bobby/x"},
        {"/Volumes/Disk/a.txt", "/Volumes/Disk"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpotlightSearch::place(c.path, "/home/bob"), c.place) << c.path;
}

TEST(SpotlightSearch, KindsFollowTheRulesInOrder) {
    using K = SpotlightSearch::Kind;
    // Order matters where more than one rule could apply: ".ts" is also an extension for video,
    // yet counts as developer. "a.PNG" shows that case is ignored, and an unknown extension falls
    // to "other". An empty kind means that no hit is made at all, as for an application or
    // anything inside a hidden folder or node_modules.
    struct Case {
        const char* path;
        bool folder;
        std::optional<K> kind;
    } cases[] = {
        {"/h/a.ts", false, K::developer},
        {"/h/a.py", false, K::developer},
        {"/h/Stuff", true, K::folder},
        {"/h/a.pdf", false, K::pdf},
        {"/h/a.key", false, K::presentation},
        {"/h/a.xlsx", false, K::spreadsheet},
        {"/h/a.PNG", false, K::image},
        {"/h/a.mov", false, K::movie},
        {"/h/a.mp3", false, K::music},
        {"/h/a.md", false, K::document},
        {"/h/a.zip", false, K::other},
        {"/h/a.unknown", false, K::other},
        {"/h/Mail.app", true, std::nullopt},
        {"/h/.git/x.txt", false, std::nullopt},
        {"/h/node_modules/x/a.js", false, std::nullopt},
    };
    for (const auto& c : cases) {
        // The kind is worked out from the path and the folder flag given here, with "/h" as the
        // home.
        auto hit =
            SpotlightSearch::hit({c.path, FileSystem::lastPathComponent(c.path), c.folder, false, Date(0)}, "/h");
        EXPECT_EQ(hit ? std::optional<K>(hit->kind) : std::nullopt, c.kind) << c.path;
    }
}

// The metadata query's hits answer the text it was started for: once the
// index has answered a newer text they are gone, and the query for that text
// brings its own after its delay. Until the index answers, all stays.
TEST(SpotlightSearch, TheIndexAnswerForANewTextDropsTheOldQuerysHits) {
    SearchWorld world;
    world.home.file("Docs/tax return.txt", "tax figures");
    world.home.file("Docs/boarding pass.txt", "gate 12");
    ASSERT_TRUE(world.spotlight.indexHome());
    SpotlightSearch search(world.services());
    search.search("tax");
    // The index answers with nothing, so "tax return.txt" below can come only from the metadata
    // query.
    world.asked[0].answer({});
    world.clock.advance(SpotlightSearch::queryDelay);
    ASSERT_TRUE(world.waitForGathering(search));
    ASSERT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"tax return.txt"});

    search.search("boarding");
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"tax return.txt"})
        << "nothing is cleared before an answer";
    // The clock has not moved since the new text, so its query has not started and this hit is the
    // index's own.
    world.asked[1].answer({world.indexHit("Docs/boarding pass.txt", "boarding pass.txt")});
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"boarding pass.txt"})
        << "the index's hit at once, alone";
    world.clock.advance(SpotlightSearch::queryDelay);
    ASSERT_TRUE(world.waitForGathering(search));
    // By now the query has found the same file by its name. It is still listed once, since both
    // sources report the same path.
    EXPECT_EQ(namesIn(search, SpotlightSearch::Kind::document), std::vector<std::string>{"boarding pass.txt"});
}
