/*
 * Tests the browser card for a folder on disk: listing, searching, keyboard and pointer selection,
 * previews, menus, stored view settings and the missing-folder state. A view starts reading its
 * folder in locate() and the entries arrive later, so the tests wait for the ready state before
 * they look at shown(), the sorted and filtered list that keys, previews and menus work on. What
 * leaves the view, such as opened, revealed or trashed paths, is recorded by the fixture and
 * compared afterwards. Two further tests cover the texts for file sizes and dates, which need no
 * view.
 */
#include "Dock/Folders/Views/FinderFolderView.h"
#include "Dock/Folders/Views/FolderEntryViews.h"
#include "FolderViewsWorld.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Scene.h"
#include "UI/Services.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace harbex::testing {

class FinderFolderViewTests : public FolderViewsWorld {
protected:
    // Builds the view and starts its listing, which is not finished on return. A folder that is
    // gone is the exception: its missing state is already set by then. Tests that open the card
    // through the controller get their listing without calling locate() themselves.
    std::unique_ptr<FinderFolderView> browse(const std::string& token) {
        auto v = std::make_unique<FinderFolderView>(
            token, *model, [this] { ++closes; }, services(), home);
        v->locate();
        return v;
    }
    // Runs the clock until the listing is ready, for at most 3 seconds, and returns false if it
    // never is. Callers assert the result, since indexing into shown() before that could reach
    // past an empty list.
    bool ready(FinderFolderView& v) {
        return clock.runUntil([&] { return v.listing.state.get().kind == FolderListing::State::Kind::ready; }, 3);
    }
    std::vector<std::string> names(const FinderFolderView& v) {
        std::vector<std::string> list;
        for (const auto& e : v.shown())
            list.push_back(e.name);
        return list;
    }
    // The match is copied into a static, so the reference stays valid after the list from shown()
    // is gone. The next successful call overwrites it: copy what you need before looking up
    // another entry. An unknown name gives an empty entry and no failure.
    const FolderEntry& entry(const FinderFolderView& v, const std::string& name) {
        static FolderEntry none;
        for (const auto& e : v.shown())
            if (e.name == name) {
                static FolderEntry found;
                found = e;
                return found;
            }
        return none;
    }
    // Space is the one key here that carries text, which matters while the search field has the
    // focus.
    static ui::KeyPress key(const std::string& name, ui::KeyModifier modifiers = ui::KeyModifier::none) {
        return {name, modifiers, name == "space" ? " " : ""};
    }
    int closes = 0;
};

TEST_F(FinderFolderViewTests, ListsTheFolderSortedWithFoldersFirstAndSearches) {
    auto v = browse(finderFolder(filledFolder()));
    ASSERT_TRUE(ready(*v));
    // Numbers within names compare by value, so report 2 comes before report 10; comparing
    // character by character would swap them.
    EXPECT_EQ(names(*v), (std::vector<std::string>{"Drafts", "Old", "Archive.zip", "Budget.csv", "Interview.mov",
                                                   "Quarterly report 2.txt", "Quarterly report 10.txt",
                                                   "Team photo.png", "Theme song.mp3"}));
    // The blanks around the query are dropped and case is ignored, so this finds both names
    // containing "report".
    v->query = std::string("  REPORT ");
    EXPECT_EQ(names(*v), (std::vector<std::string>{"Quarterly report 2.txt", "Quarterly report 10.txt"}));
    v->query = std::string("zzz");
    ui::Inspector inspector(v->body(clock.now()), {760, 520});
    EXPECT_TRUE(inspector.find("Nothing here matches \u201Czzz\u201D."));
}

TEST_F(FinderFolderViewTests, KeysMoveTheSelectionByRowsAndColumnsAndReturnOpens) {
    auto v = browse(finderFolder(filledFolder()));
    ASSERT_TRUE(ready(*v));
    v->gridWidth = 420; // four columns
    EXPECT_TRUE(v->keyDown(key("upArrow")));
    EXPECT_EQ(v->selected.get(), v->shown()[0].path) << "any arrow selects the first entry";
    EXPECT_TRUE(v->keyDown(key("downArrow")));
    // One row down in four columns is an index step of 4, from 0 to 4.
    EXPECT_EQ(v->selected.get(), v->shown()[4].path);
    EXPECT_TRUE(v->keyDown(key("rightArrow")));
    EXPECT_TRUE(v->keyDown(key("downArrow")));
    // Right moves from 4 to 5, and down would lead to 9, one past the last of nine entries, so the
    // selection stops at 8.
    EXPECT_EQ(v->selected.get(), v->shown()[8].path) << "clamped to the last entry, no wrap";
    // Counts the four handled arrow keys so far, including the first one, which only selected an
    // entry.
    EXPECT_EQ(v->keyboardMove.get(), 4);
    // Keys with a modifier are passed on unused, so shortcuts can be handled elsewhere.
    EXPECT_FALSE(v->keyDown(key("downArrow", ui::KeyModifier::command)));
    EXPECT_FALSE(v->keyDown(key("leftArrow", ui::KeyModifier::option)));
    EXPECT_FALSE(v->keyDown(key("return", ui::KeyModifier::control)));

    // While the search field edits, Left and Right stay in it and Up leaves it, then moves.
    v->searchFocused = true;
    EXPECT_FALSE(v->keyDown(key("leftArrow")));
    EXPECT_FALSE(v->keyDown(key("space"))) << "space types into the field";
    EXPECT_TRUE(v->keyDown(key("upArrow")));
    EXPECT_FALSE(v->searchFocused.get());
    // The same key press leaves the field and moves one row up, from 8 to 4.
    EXPECT_EQ(v->selected.get(), v->shown()[4].path);

    EXPECT_TRUE(v->keyDown(key("return")));
    EXPECT_EQ(opened, (std::vector<std::string>{v->shown()[4].path}));
    EXPECT_EQ(closes, 1);
}

TEST_F(FinderFolderViewTests, ReturnDescendsIntoAFolderAndBackReturnsCommandRevealsInstead) {
    const std::string folder = filledFolder();
    auto v = browse(finderFolder(folder, FinderFolder::View::list));
    ASSERT_TRUE(ready(*v));
    EXPECT_FALSE(v->keyDown(key("rightArrow"))) << "the list passes Left and Right on";
    v->query = std::string("dra");
    EXPECT_TRUE(v->keyDown(key("return"))) << "nothing selected: the first entry opens";
    EXPECT_EQ(v->current(), folder + "/Drafts");
    // The query is cleared on the way down; "dra" would otherwise filter out Outline.md and leave
    // the subfolder looking empty.
    EXPECT_EQ(v->query.get(), "");
    // Waits for the names themselves and not for the ready state, because the parent's entries can
    // still be showing at this point.
    ASSERT_TRUE(clock.runUntil([&] { return names(*v) == std::vector<std::string>{"Outline.md"}; }, 3));
    ui::Inspector inspector(v->body(clock.now()), {760, 520});
    EXPECT_TRUE(inspector.find("Drafts"));
    EXPECT_EQ(inspector.find(ui::TestId{"folder.location"}) ? std::string("~/Documents/Reports/Drafts") : "",
              "~/Documents/Reports/Drafts");
    EXPECT_TRUE(inspector.find("~/Documents/Reports/Drafts"));
    inspector.tap(inspector.get(ui::TestId{"folder.back"}));
    EXPECT_EQ(v->current(), folder);
    // Going back keeps the subfolder's entries on screen until the new read ends.
    ASSERT_TRUE(clock.runUntil([&] { return names(*v).size() == 9; }, 3));

    commandHeld = true;
    v->open(entry(*v, "Old"));
    // With Command held a folder is revealed and not entered. This also closes the popup, while
    // going down and back before it left the count at 0.
    EXPECT_EQ(revealed, (std::vector<std::string>{folder + "/Old"}));
    EXPECT_EQ(v->current(), folder);
    EXPECT_EQ(closes, 1);
}

TEST_F(FinderFolderViewTests, SpaceShowsThePreviewOfTheShownListAndASecondSpaceClosesIt) {
    auto v = browse(finderFolder(filledFolder()));
    ASSERT_TRUE(ready(*v));
    EXPECT_FALSE(v->keyDown(key("space"))) << "nothing selected";
    v->selected = entry(*v, "Budget.csv").path;
    EXPECT_TRUE(v->keyDown(key("space")));
    ASSERT_TRUE(preview.isVisible());
    // The preview gets the whole shown list, so one can step through all nine entries, and starts
    // at the selected one.
    EXPECT_EQ(preview.shown.size(), 9u);
    EXPECT_EQ(preview.shown[preview.current], entry(*v, "Budget.csv").path);
    EXPECT_TRUE(v->keyDown(key("space")));
    EXPECT_FALSE(preview.isVisible());

    // Filtered out of the list, the selection previews from the first shown entry.
    v->query = std::string("quarterly");
    EXPECT_TRUE(v->keyDown(key("space")));
    // The selection still points at Budget.csv, which is not among the two matches, so there is no
    // index to start from and 0 is used.
    EXPECT_EQ(preview.current, 0u);
    EXPECT_EQ(preview.shown.size(), 2u);
}

TEST_F(FinderFolderViewTests, TheEntryMenuOffersWhatTheEntryAllows) {
    auto v = browse(finderFolder(filledFolder()));
    ASSERT_TRUE(ready(*v));
    auto titles = [](const std::vector<ui::MenuItem>& items) {
        std::vector<std::string> list;
        for (const auto& item : items)
            list.push_back(item.isSeparator ? "-" : item.title);
        return list;
    };
    for (int i = 0; i < 20; ++i)
        openers.push_back(root + "/Applications/Editor " + std::to_string(i) + ".app");
    // A folder gets no Open With, even though the fixture now offers twenty applications.
    EXPECT_EQ(titles(v->menu(entry(*v, "Old"))),
              (std::vector<std::string>{"Open", "Quick Look", "Show in Finder", "-", "Keep in Dock", "-", "Copy", "-",
                                        "Move to Trash"}));
    const auto fileMenu = v->menu(entry(*v, "Budget.csv"));
    ASSERT_EQ(fileMenu[1].title, "Open With");
    // The submenu is cut at 12 of the 20 applications, keeping their order.
    EXPECT_EQ(fileMenu[1].submenu.size(), 12u);
    EXPECT_EQ(fileMenu[1].submenu[3].title, "Editor 3");
    openers.resize(1);
    EXPECT_EQ(v->menu(entry(*v, "Budget.csv"))[1].title, "Quick Look") << "one app: no Open With";

    // Copy and Move to Trash keep the popup open; Quick Look selects the entry too.
    const std::string budget = entry(*v, "Budget.csv").path;
    auto menu = v->menu(entry(*v, "Budget.csv"));
    // Runs the action of the item with this title. A title that is not in the menu does nothing
    // here, so the expectation after each call is what notices it.
    auto choose = [&](const std::string& title) {
        for (const auto& item : menu)
            if (item.title == title)
                item.action();
    };
    choose("Copy");
    EXPECT_EQ(ui::Services::shared().pasteboard().fileUrls(), (std::vector<std::string>{budget}));
    choose("Move to Trash");
    EXPECT_EQ(trashed, (std::vector<std::string>{budget}));
    choose("Quick Look");
    EXPECT_EQ(v->selected.get(), budget);
    // Quick Look from the menu previews this one file, unlike the space key, which hands over the
    // whole list.
    EXPECT_EQ(preview.shown, (std::vector<std::string>{budget}));
    EXPECT_EQ(closes, 0);
    choose("Show in Finder");
    EXPECT_EQ(closes, 1);

    lock(true);
    const auto locked = v->menu(entry(*v, "Old"));
    // Index 4 is "Keep in Dock", as the full list of titles above shows.
    EXPECT_FALSE(locked[4].enabled) << "the dock-membership item";
}

TEST_F(FinderFolderViewTests, SortAndViewChangesAreStoredInTheFolderRecord) {
    const std::string token = finderFolder(filledFolder());
    auto v = browse(token);
    ASSERT_TRUE(ready(*v));
    auto menu = v->sortMenu();
    ASSERT_EQ(menu[0].title, "Sort By");
    ASSERT_EQ(menu[0].submenu.size(), 6u);
    EXPECT_EQ(menu[0].submenu[5].title, "Size");
    menu[0].submenu[5].action();
    // sortMenu() is called again for each choice, so every action comes from a menu built after
    // the previous change.
    v->sortMenu()[3].action(); // Folders First off
    v->sortMenu()[2].action(); // Ascending off
    const FinderFolder stored = *model->folders.folder(token)->finder();
    EXPECT_EQ(stored.sort, FinderFolder::Sort::size);
    EXPECT_FALSE(stored.foldersFirst);
    EXPECT_FALSE(stored.ascending);
    const auto list = v->shown();
    // With folders first switched off the folders are sorted among the files. They have no size,
    // so in descending order they end up last, behind the smallest file.
    EXPECT_EQ(list.front().name, "Interview.mov");
    EXPECT_TRUE(list.back().isFolder) << "entries without a size come last when descending";

    ui::Inspector inspector(v->body(clock.now()), {760, 520});
    inspector.tap(inspector.get(ui::TestId{"folder.view.list"}));
    EXPECT_EQ(model->folders.folder(token)->finder()->view, FinderFolder::View::list);
}

TEST_F(FinderFolderViewTests, AGoneRecordShowsMissingAndAMissingFolderOffersLocateAndRemove) {
    // The token is well formed but has no record behind it, so there is no folder to read. The
    // state must still become missing, or the card would wait for a listing that never comes.
    auto gone = browse("folder:6F1E8F1C-0A8B-4B7E-9E6A-2D2B7F0C9A11");
    EXPECT_EQ(gone->listing.state.get().kind, FolderListing::State::Kind::missing) << "no spinner left turning";

    const std::string folder = home + "/Vanishing";
    EXPECT_TRUE(FileSystem::createDirectories(folder));
    const std::string token = finderFolder(folder);
    std::filesystem::remove_all(folder);
    auto v = browse(token);
    // No waiting is needed: locate() has already found the folder gone when browse() returns.
    ASSERT_EQ(v->listing.state.get().kind, FolderListing::State::Kind::missing);
    ui::Inspector inspector(v->body(clock.now()), {760, 520});
    EXPECT_TRUE(inspector.find("This folder is no longer there"));
    EXPECT_TRUE(inspector.find(ui::TestId{"unavailable.Locate\u2026"}));
    inspector.tap(inspector.get(ui::TestId{"unavailable.Remove from Dock"}));
    // The button removes the record from the model, not just the card, and then asks for the popup
    // to close.
    EXPECT_FALSE(model->folders.folder(token));
    EXPECT_EQ(closes, 1);
}

TEST_F(FinderFolderViewTests, PointingSelectsAndAPressThatMovesMoreThanFourPointsDragsTheFileOut) {
    const std::string folder = filledFolder();
    auto v = browse(finderFolder(folder));
    ASSERT_TRUE(ready(*v));
    ui::Scene scene([&] { return v->body(clock.now()); }, {760, 520});
    ui::Inspector inspector(scene);
    inspector.hover(inspector.get(ui::TestId{"entry:Archive.zip"}));
    EXPECT_EQ(v->selected.get(), folder + "/Archive.zip");
    inspector.hover(inspector.get(ui::TestId{"entry:Budget.csv"}));
    inspector.unhover();
    EXPECT_EQ(v->selected.get(), folder + "/Budget.csv") << "leaving the grid keeps the last one";

    const Rect frame = inspector.frame(inspector.get(ui::TestId{"entry:Budget.csv"}));
    const Point at{frame.midX(), frame.midY()};
    scene.pointerMoved(at);
    scene.pointerDown(at);
    // 3 points is within the 4 that a click may wander. The next move is about 12.6 points from
    // the press (12 across, 4 down) and starts the drag.
    scene.pointerMoved({at.x + 3, at.y});
    EXPECT_FALSE(scene.activeDrag()) << "a press that hardly moves is a click";
    scene.pointerMoved({at.x + 12, at.y + 4});
    ASSERT_TRUE(scene.activeDrag());
    EXPECT_EQ(scene.activeDrag()->payload.type, "public.file-url");
    // The payload carries the plain path, although its type names a file URL.
    EXPECT_EQ(scene.activeDrag()->payload.items, (std::vector<std::string>{folder + "/Budget.csv"}));
    scene.pointerUp({at.x + 12, at.y + 4});
    EXPECT_TRUE(opened.empty()) << "a drag does not open the file";
}

TEST_F(FinderFolderViewTests, RendersTheBrowserAsGridAndAsListToPng) {
    makeController();
    const std::string folder = filledFolder();
    const std::string token = finderFolder(folder);
    ASSERT_TRUE(controller->toggle(token, bottomTile(), DockPlacement::bottom, visible));
    ASSERT_TRUE(ready(*controller->finderView()));
    controller->finderView()->selected = folder + "/Budget.csv";
    EXPECT_GT(colours(renderCard("folder-browser-grid.png")), 20);
    ui::Inspector grid(host->body(), host->fittingSize());
    EXPECT_TRUE(grid.find(ui::TestId{"entry:Interview.mov"}));

    // Switches the open card to the list through the folder's record, without building a new view.
    controller->finderView()->change([](FinderFolder& r) { r.view = FinderFolder::View::list; });
    EXPECT_GT(colours(renderCard("folder-browser-list.png")), 20);
    ui::Inspector list(host->body(), host->fittingSize());
    EXPECT_TRUE(list.find("2.4 MB"));
    EXPECT_TRUE(list.find("12 KB"));

    std::filesystem::remove_all(folder);
    // The folder was deleted behind the view's back; locate() looks again and moves the card to
    // its missing state before it is drawn.
    controller->finderView()->locate();
    EXPECT_GT(colours(renderCard("folder-browser-missing.png")), 10);
}

TEST(FolderEntryText, SizesAsAFileViewerWritesThem) {
    struct Case {
        std::optional<std::int64_t> size;
        bool folder;
        const char* text;
    };
    // Units step by 1000, not 1024: 1'234'567 bytes are 1.2 MB. KB are written without decimals,
    // and a zero decimal is dropped, so 2'000'000 gives "2 MB". A folder shows a dash even when a
    // size is known, and an empty file is told apart from an unknown size.
    for (const Case c : {Case{std::nullopt, false, "\u2014"},
                         {4096, true, "\u2014"},
                         {0, false, "Zero bytes"},
                         {1, false, "1 byte"},
                         {940, false, "940 bytes"},
                         {12'345, false, "12 KB"},
                         {1'234'567, false, "1.2 MB"},
                         {2'000'000, false, "2 MB"},
                         {5'300'000'000, false, "5.3 GB"}}) {
        FolderEntry e;
        e.size = c.size;
        e.isFolder = c.folder;
        EXPECT_EQ(fileSizeText(e), c.text) << (c.size ? *c.size : -1);
    }
}

TEST(FolderEntryText, TheListsDateFollowsTheSortKey) {
    const Date now(1'800'000'000);
    FolderEntry e;
    e.added = now - 3 * 3600;
    e.created = now - 30 * 3600;
    e.modified = now - 120;
    EXPECT_EQ(entryDateText(e, FinderFolder::Sort::dateAdded, now), "3 hours ago");
    EXPECT_EQ(entryDateText(e, FinderFolder::Sort::dateCreated, now), "yesterday");
    // Only the two other date keys change the column; each remaining key, even one that is no
    // date, shows the modification date.
    for (auto sort : {FinderFolder::Sort::name, FinderFolder::Sort::kind, FinderFolder::Sort::size,
                      FinderFolder::Sort::dateModified})
        EXPECT_EQ(entryDateText(e, sort, now), "2 minutes ago");
    e.added.reset();
    // A missing date gives an empty text and does not fall back to the modification date, which is
    // still set here.
    EXPECT_EQ(entryDateText(e, FinderFolder::Sort::dateAdded, now), "");
}

} // namespace harbex::testing

namespace harbex::testing {

TEST_F(FinderFolderViewTests, KeyboardMovesScrollTheSelectionIntoViewButPointingDoesNot) {
    const std::string folder = home + "/Many";
    for (int i = 0; i < 80; ++i)
        write(folder + "/file " + std::to_string(100 + i) + ".txt", "x");
    auto v = browse(finderFolder(folder, FinderFolder::View::list));
    ASSERT_TRUE(ready(*v));
    ui::Scene scene([&] { return v->body(clock.now()); }, {760, 520});
    ui::Inspector inspector(scene);
    const auto list = inspector.get(ui::TestId{"folder.list"});
    EXPECT_DOUBLE_EQ(inspector.scrollOffset(list).y, 0);
    v->selected = v->shown()[70].path; // the pointer passed over it
    inspector.settle();
    // A changed selection alone must not scroll, or the list would move away under the pointer
    // that is passing over it.
    EXPECT_DOUBLE_EQ(inspector.scrollOffset(list).y, 0);
    v->keyDown(key("downArrow"));
    inspector.settle();
    // The key moves from index 70 to 71, and only this kind of move scrolls.
    EXPECT_GT(inspector.scrollOffset(list).y, 500) << "the 72nd row is brought into view";
}

} // namespace harbex::testing
