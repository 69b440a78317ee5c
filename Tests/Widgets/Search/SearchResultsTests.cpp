/*
 * Checks how a query becomes the list of rows in the search popup. matchingApps picks applications
 * from the library, and build joins them with the file index's hits, applies the limit, groups the
 * rows by the configured order and adds the web row. The highlight tests take such a list and work
 * out which row is current, and the SearchQueryState test covers the answers that arrive after the
 * text has changed. Apart from that state object, everything is a static function fed with values
 * made here, so no real index or library is involved.
 */
#include "Widgets/Search/SearchResults.h"

#include <gtest/gtest.h>

namespace harbex {
namespace {

using Kind = SearchResult::Kind;

AppEntry app(const std::string& name, const std::string& folder = "/Applications") {
    AppEntry entry;
    entry.id = folder + "/" + name + ".app";
    entry.url = entry.id;
    entry.name = name;
    return entry;
}

FileIndexHit hit(const std::string& path, bool folder = false, bool package = false) {
    // The name is what follows the last slash: "/Users/me/Mag" gives "Mag". Without a slash
    // find_last_of returns npos, and npos + 1 wraps to 0, so the whole path becomes the name.
    return FileIndexHit{path, path.substr(path.find_last_of('/') + 1), folder, package, Date(0)};
}

std::vector<std::string> names(const std::vector<SearchResult>& results) {
    std::vector<std::string> found;
    for (const auto& r : results)
        found.push_back(r.name);
    return found;
}

TEST(SearchApps, AtMostFourMatchesThoseBeginningWithTheFirstWordFirst) {
    std::vector<AppEntry> library = {app("Calendar"), app("iCal Helper"), app("Calculator"), app("Calibre"),
                                     app("Câline"),   app("Cal Notes"),   app("Notes")};
    // Five names begin with "cal" once case and accents are folded, and they keep their library
    // order. The cap of four drops "Cal Notes", and "iCal Helper", though second in the library,
    // ranks behind them because it merely contains the word.
    auto found = SearchResults::matchingApps(library, "cal", true);
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0].name, "Calendar");
    EXPECT_EQ(found[1].name, "Calculator");
    EXPECT_EQ(found[2].name, "Calibre");
    EXPECT_EQ(found[3].name, "Câline"); // diacritics folded
    // Words match in any order and case, and each must be found, so plain "Notes" is left out.
    EXPECT_EQ(SearchResults::matchingApps(library, "NOTES cal", true).at(0).name, "Cal Notes");
    // A filter for a file extension rules out applications, while kind:app keeps them and leaves
    // "notes" to match both "Cal Notes" and "Notes".
    EXPECT_TRUE(SearchResults::matchingApps(library, "ext:pdf", true).empty());
    EXPECT_EQ(SearchResults::matchingApps(library, "notes kind:app", true).size(), 2u);
    EXPECT_TRUE(SearchResults::matchingApps(library, "cal", false).empty());
    EXPECT_TRUE(SearchResults::matchingApps(library, "   ", true).empty());
}

TEST(SearchBuild, TheLimitAppliesBeforeGroupingAndTheWebRowComesOnTop) {
    SearchSettings settings;
    settings.web = true;
    settings.resultLimit = 10;
    std::vector<AppEntry> apps = {app("Mail"), app("Maps"), app("Mariner"), app("Marker")};
    std::vector<FileIndexHit> hits;
    for (int i = 0; i < 9; ++i)
        hits.push_back(hit("/Users/me/Docs/ma" + std::to_string(i) + ".txt"));
    // Placed second, the folder falls within the limit: four apps leave six places, taken by ma0,
    // Mag and ma1 to ma4.
    hits.insert(hits.begin() + 1, hit("/Users/me/Mag", true));
    auto results = SearchResults::build(apps, hits, "ma  ", settings, "/Users/me");
    ASSERT_EQ(results.size(), 11u);
    EXPECT_EQ(results[0].kind, Kind::web);
    EXPECT_EQ(results[0].name, "Search the Web for \u201cma\u201d");
    EXPECT_EQ(results[0].detail, "Google");
    EXPECT_EQ(results[1].name, "Mail");
    EXPECT_EQ(results[5].kind, Kind::folder);
    EXPECT_EQ(results[5].detail, "~");
    EXPECT_EQ(results[6].name, "ma0.txt");
    EXPECT_EQ(results[6].detail, "~/Docs");
    EXPECT_EQ(results.back().name, "ma4.txt"); // 4 apps + 6 index results, the web row on top of those 10

    settings.orderText = "files,web";
    results = SearchResults::build(apps, hits, "ma", settings, "/Users/me");
    EXPECT_EQ(results[0].kind, Kind::file);
    // The order now reads files, web, apps, folders: five files fill rows 0 to 4, the web row is
    // 5, the apps are 6 to 9 and the folder is 10.
    EXPECT_EQ(results[5].kind, Kind::web);
    EXPECT_EQ(results[6].kind, Kind::app);
    EXPECT_EQ(results.back().kind, Kind::folder);
}

TEST(SearchBuild, AppsTheLibraryListsAreNotListedAgainFromTheIndex) {
    SearchSettings settings;
    auto results =
        SearchResults::build({app("Mail")},
                             {hit("/System/Applications/Mail.app", false, true),
                              hit("/Users/me/Apps/Tool.app", false, true), hit("/Users/me/Thing.bundle", true, true)},
                             "ma", settings, "/Users/me");
    // The index's Mail is dropped although its path differs from the library's, so the two are not
    // compared by path. Tool is unknown to the library and stays, without its ".app".
    EXPECT_EQ(names(results), (std::vector<std::string>{"Mail", "Tool", "Thing.bundle"}));
    EXPECT_EQ(results[1].kind, Kind::app);
    EXPECT_EQ(results[1].detail, "~/Apps");
    EXPECT_TRUE(results[1].isDirectory);
    EXPECT_EQ(results[2].kind, Kind::file); // a package counts as a file
    EXPECT_EQ(results[2].url, "file:///Users/me/Thing.bundle/");

    // Without the library's Mail among the matches, the index's Mail is listed as an app.
    results =
        SearchResults::build({}, {hit("/System/Applications/Mail.app", false, true)}, "ma", settings, "/Users/me");
    EXPECT_EQ(names(results), (std::vector<std::string>{"Mail"}));
    settings.apps = false;
    EXPECT_TRUE(
        SearchResults::build({}, {hit("/System/Applications/Mail.app", false, true)}, "ma", settings, "/").empty());
}

TEST(SearchBuild, BlankTextOrTheWebOffGivesNoWebRow) {
    SearchSettings settings;
    EXPECT_TRUE(SearchResults::build({}, {}, "cats", settings, "/").empty());
    settings.web = true;
    EXPECT_TRUE(SearchResults::build({}, {}, " \t ", settings, "/").empty());
    EXPECT_EQ(SearchResults::build({}, {}, "cats", settings, "/").size(), 1u);
}

TEST(SearchWebRow, ReservedQueryCharactersAreEncoded) {
    auto row = SearchResults::webRow("a&b+c=d?e#f g/h", SearchEngine::google);
    ASSERT_TRUE(row);
    // The characters that would end or split the query value are escaped, and a space becomes %20
    // rather than a plus. The slash stays as it is. The id keeps the raw text.
    EXPECT_EQ(row->url, "https://www.google.com/search?q=a%26b%2Bc%3Dd%3Fe%23f%20g/h");
    EXPECT_EQ(row->id, "web:a&b+c=d?e#f g/h");
    EXPECT_FALSE(row->isDirectory);
    EXPECT_EQ(SearchResults::webRow("café", SearchEngine::kagi)->url, "https://kagi.com/search?q=caf%C3%A9");
    EXPECT_FALSE(SearchResults::webRow("", SearchEngine::google));
}

TEST(SearchHighlight, GoesToTheFirstRowOnThisMachineAndUpReachesTheWebRow) {
    SearchSettings settings;
    settings.web = true;
    auto results = SearchResults::build({app("Notes")}, {hit("/n.txt")}, "no", settings, "/Users/me");
    ASSERT_EQ(results.front().kind, Kind::web);
    // A selection of -1 means that nothing was chosen yet. The rows are web 0, Notes 1 and n.txt
    // 2, so the highlight starts at 1.
    EXPECT_EQ(SearchResults::current(-1, results), 1);
    // A step counts from the highlighted row, not from the raw -1: 1 - 1 = 0. Steps past either
    // end stay on the last row reached.
    EXPECT_EQ(SearchResults::step(-1, -1, results), 0);
    EXPECT_EQ(SearchResults::step(0, -1, results), 0);
    EXPECT_EQ(SearchResults::step(2, +1, results), 2);
    EXPECT_EQ(SearchResults::current(7, results), 2);
    std::vector<SearchResult> onlyWeb = {results.front()};
    EXPECT_EQ(SearchResults::current(-1, onlyWeb), 0);
    // An empty list also gives 0, so callers must check that there is a row before using the
    // result as an index.
    EXPECT_EQ(SearchResults::current(-1, {}), 0);
}

TEST(SearchQueryState, AnswersForAnOlderTextAreDropped) {
    SearchQueryState state;
    state.selection = 3;
    auto first = state.change("rep");
    // A new text discards the old selection, which pointed into the previous results.
    EXPECT_EQ(state.selection, -1);
    auto second = state.change("repo ");
    EXPECT_EQ(second, "repo "); // searched exactly as typed
    // The value returned by change identifies the search. "rep" is no longer the current text, so
    // its late answer is refused and leaves the files untouched.
    EXPECT_FALSE(state.answer(first, {hit("/old")}));
    EXPECT_TRUE(state.files().empty());
    EXPECT_TRUE(state.answer(second, {hit("/new")}));
    ASSERT_EQ(state.files().size(), 1u);
    state.change("repor");
    EXPECT_EQ(state.files().front().path, "/new"); // kept until the new answer comes
}

} // namespace
} // namespace harbex
