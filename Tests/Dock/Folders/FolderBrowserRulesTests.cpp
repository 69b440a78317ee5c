/*
 * Checks the rules that decide what the folder browser shows: which entries, in which order, and
 * which text or placeholder stands in their place. Small builders make entries and sort settings,
 * shownEntries filters and sorts them, and the results are compared by name. Further tests cover
 * the location line above the entries and the step from a resolved folder to either a path to show
 * or a failure state. That state and the entry count then select the kind of content. No test here
 * touches the disk.
 */
#include "Dock/Folders/FolderBrowserRules.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace harbex;

namespace {

FolderEntry file(std::string name, std::optional<std::int64_t> size = 1) {
    FolderEntry entry;
    // The path must be built before the name is moved from on the next line.
    entry.path = "/f/" + name;
    entry.name = std::move(name);
    entry.size = size;
    entry.kind = "TXT document";
    return entry;
}

FolderEntry folder(std::string name) {
    FolderEntry entry;
    entry.path = "/f/" + name;
    entry.name = std::move(name);
    // The size stays unset for folders, and the size sorting tests rely on that.
    entry.isFolder = true;
    entry.kind = "Folder";
    return entry;
}

std::vector<std::string> names(const std::vector<FolderEntry>& entries) {
    std::vector<std::string> result;
    for (const auto& entry : entries)
        result.push_back(entry.name);
    return result;
}

FinderFolder settings(FinderFolder::Sort sort, bool ascending, bool foldersFirst) {
    FinderFolder record;
    record.path = "/f";
    record.sort = sort;
    record.ascending = ascending;
    record.foldersFirst = foldersFirst;
    return record;
}

} // namespace

TEST(FolderNameOrder, NumbersByValueAndLettersWithoutCase) {
    struct Case {
        std::string a, b;
        int expected;
    };
    // Digit runs compare as numbers, so 2 comes before 10 and "file02" equals "file2". In "x9y"
    // and "x10a" the numbers already decide, and the letters after them aren't reached. A name
    // that is a prefix of the other comes first.
    const std::vector<Case> cases = {
        {"file2", "file10", -1}, {"file10", "file2", 1}, {"File2", "file2", 0}, {"apple", "Banana", -1},
        {"a", "ab", -1},         {"file02", "file2", 0}, {"x9y", "x10a", -1},   {"report", "Report 1", -1},
    };
    for (const auto& c : cases) {
        const int order = compareNamesNaturally(c.a, c.b);
        // The comparison may return any positive or negative number, so it is reduced to -1, 0 or
        // 1 before the check.
        EXPECT_EQ((order > 0) - (order < 0), c.expected) << c.a << " vs " << c.b;
    }
}

TEST(FolderSorting, FoldersFirstDescendingKeepsFoldersFirstAndReversesEachGroup) {
    const std::vector<FolderEntry> listed = {file("b.txt"), folder("Alpha"), file("a.txt"), folder("Beta")};
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::name, true, true))),
              (std::vector<std::string>{"Alpha", "Beta", "a.txt", "b.txt"}));
    // The direction is reversed inside each group, but the folders stay on top.
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::name, false, true))),
              (std::vector<std::string>{"Beta", "Alpha", "b.txt", "a.txt"}));
    // Without the grouping it is one list. "Beta" comes before "b.txt" in descending order because
    // "e" sorts after the dot.
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::name, false, false))),
              (std::vector<std::string>{"Beta", "b.txt", "Alpha", "a.txt"}));
}

TEST(FolderSorting, EntriesWithoutSizeComeFirstAscendingAndLastDescending) {
    const std::vector<FolderEntry> listed = {file("big", 500), folder("Folder"), file("small", 5)};
    // The folder has no size and counts as smaller than any size, so it leads when ascending and
    // ends up last when descending.
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::size, true, false))),
              (std::vector<std::string>{"Folder", "small", "big"}));
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::size, false, false))),
              (std::vector<std::string>{"big", "small", "Folder"}));
}

TEST(FolderSorting, EqualValuesKeepTheListingOrderInBothDirections) {
    const std::vector<FolderEntry> listed = {file("c", 7), file("a", 7), file("b", 7), file("z", 1)};
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::size, true, true))),
              (std::vector<std::string>{"z", "c", "a", "b"}));
    // Descending is not the ascending list turned around, which would give b, a, c, z. The three
    // entries of size 7 stay in listing order c, a, b, so the sort must be stable in both
    // directions.
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::size, false, true))),
              (std::vector<std::string>{"c", "a", "b", "z"}));
}

TEST(FolderSorting, NamesInFinderOrderAndKindsThenNames) {
    std::vector<FolderEntry> listed = {file("file10"), file("File2"), file("file1")};
    // "File2" lands between the other two: case is ignored and 2 is less than 10.
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::name, true, true))),
              (std::vector<std::string>{"file1", "File2", "file10"}));
    listed = {file("b"), folder("a"), file("a")};
    // The kinds are now "PNG document", "Folder" and "TXT document", so sorting by kind gives the
    // folder, then b, then the file a.
    listed[0].kind = "PNG document";
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::kind, true, false))),
              (std::vector<std::string>{"a", "b", "a"}));
    // Two entries are called "a", so the names alone can't show that the folder is the first one.
    EXPECT_TRUE(shownEntries(listed, "", settings(FinderFolder::Sort::kind, true, false))[0].isFolder);
}

TEST(FolderSorting, MissingDatesCountAsTheDistantPast) {
    std::vector<FolderEntry> listed = {file("new"), file("none"), file("old")};
    // The entry "none" gets no date and must still sort, before the oldest real one.
    listed[0].added = Date(2000);
    listed[2].added = Date(1000);
    EXPECT_EQ(names(shownEntries(listed, "", settings(FinderFolder::Sort::dateAdded, true, true))),
              (std::vector<std::string>{"none", "old", "new"}));
}

TEST(FolderSearch, TrimmedCaseInsensitiveContainment) {
    const std::vector<FolderEntry> listed = {file("Report.pdf"), file("notes.txt"), file("old report")};
    const auto sorting = settings(FinderFolder::Sort::name, true, true);
    // Spaces and tabs around the search are cut off and case is ignored. The matches are still
    // sorted by name, so "old report" comes before "Report.pdf".
    EXPECT_EQ(names(shownEntries(listed, " \tREPORT ", sorting)),
              (std::vector<std::string>{"old report", "Report.pdf"}));
    // A search of nothing but spaces is empty after trimming and filters nothing out.
    EXPECT_EQ(shownEntries(listed, "   ", sorting).size(), 3u);
    // The sentence quotes the search exactly as typed, spaces included. Just the empty string
    // gives the other text.
    EXPECT_EQ(emptyContentText("   "), "Nothing here matches \u201c   \u201d.");
    EXPECT_EQ(emptyContentText(""), "This folder is empty.");
}

TEST(FolderLocationLine, VolumesHomeAndOtherPaths) {
    const std::string home = "/home/ann";
    // The "/Volumes" part is dropped, so the line starts with the name of the disk.
    EXPECT_EQ(locationLine("/Volumes/Backup/Photos/2024", home), "Backup \u25B8 Photos \u25B8 2024");
    EXPECT_EQ(locationLine("/home/ann/Documents/Reports", home), "~/Documents/Reports");
    EXPECT_EQ(locationLine("/home/ann", home), "~");
    // "/home/anna" begins with the same characters as "/home/ann" but is a different folder, so
    // the home prefix must match whole path parts.
    EXPECT_EQ(locationLine("/home/anna/Documents", home), "/home/anna/Documents");
    EXPECT_EQ(locationLine("/srv/data", home), "/srv/data");
}

TEST(FolderBrowserContent, AGoneRecordShowsMissingInsteadOfProgress) {
    const auto gone = locateAction({BrowserFolderResolution::Kind::recordGone, {}});
    // An action holds either a failure or a path to show. The assert comes first because the next
    // lines dereference the failure.
    ASSERT_TRUE(gone.failure);
    EXPECT_EQ(*gone.failure, FolderListing::State::missing());
    EXPECT_EQ(browserContent(*gone.failure, 0), BrowserContent::unavailable);

    FinderFolder::Location offline{FinderFolder::Location::Kind::diskMissing, "", "Backup"};
    // The disk name from the location is carried into the state, so the message can name the disk.
    EXPECT_EQ(*locateAction({BrowserFolderResolution::Kind::located, offline}).failure,
              FolderListing::State::diskMissing("Backup"));
    FinderFolder::Location found{FinderFolder::Location::Kind::found, "/srv/x", std::nullopt};
    EXPECT_EQ(locateAction({BrowserFolderResolution::Kind::located, found}).show, "/srv/x");

    EXPECT_EQ(browserContent(FolderListing::State::loading(), 0), BrowserContent::progress);
    // Zero entries mean different things: progress while loading, but the empty text once the
    // folder has been read.
    EXPECT_EQ(browserContent(FolderListing::State::ready(), 0), BrowserContent::emptyText);
    EXPECT_EQ(browserContent(FolderListing::State::ready(), 3), BrowserContent::entries);
}
