/*
 * Checks the list of Spotlight hits by building the view from a search object filled by hand, so
 * no real search runs. ResultsWorld holds that search and a set of actions that record each call.
 * The tests find texts and ids through an Inspector, tap or right-click them, and then compare
 * what was recorded. The last test checks the wording of relative dates without a view.
 */
#include "Search/Views/SpotlightResultsView.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Render.h"
#include "UI/Services.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace harbex;
using namespace harbex::ui;

namespace {

// A fixed moment, also handed to the view as its current time, so texts such as "3 hours ago" do
// not depend on when the tests run.
const Date now(1'797'811'200);
using Kind = SpotlightSearch::Kind;

// The path fills the first two fields, so it is copied, while name and place are used once and can
// be moved. A missing date is allowed.
SpotlightSearch::Hit hit(std::string path, std::string name, std::string place, Kind kind, std::optional<Date> date) {
    return {path, path, std::move(name), std::move(place), kind, date};
}

// The recording actions capture this, so a world must stay where it was built and outlive the
// views that use its actions. Copying it would leave the callbacks writing to the old object.
struct ResultsWorld {
    ResultsWorld() {
        // Runs before the pasteboard's address is taken below, so the view writes to the same
        // pasteboard that the tests read back.
        Services::shared().useTestDoubles();
        actions.onOpen = [this] { ++opened; };
        actions.open = [this](const std::string& path) { openedPaths.push_back(path); };
        actions.reveal = [this](const std::string& path) { revealed.push_back(path); };
        actions.showAll = [this](const std::string& text) { finderSearches.push_back(text); };
        // Disabled from the start, so the click test can show that an unavailable item is listed
        // but cannot be chosen.
        actions.keepInDockItem = [](const std::string&) { return MenuItem{"Keep in Dock", [] {}}.disabled(true); };
        actions.pasteboard = &Services::shared().pasteboard();
        actions.now = now;
    }

    // Four hits in three groups cover the cases the view must handle: three ages that read
    // differently, one hit without a date, and one place too long for its column.
    void fill() {
        search.groups = std::vector<SpotlightSearch::Group>{
            {Kind::folder, {hit("/home/u/Projects", "Projects", "~", Kind::folder, now - 3 * 3600)}},
            {Kind::document,
             {hit("/home/u/Documents/minutes.txt", "minutes.txt", "~/Documents", Kind::document, now - 86'400 - 60),
              hit("/home/u/a/very/long/folder/path/that/goes/on/and/on/and/on/until/it/must/be/cut/notes.md",
                  "notes.md", "~/a/very/long/folder/path/that/goes/on/and/on/and/on/until/it/must/be/cut",
                  Kind::document, std::nullopt)}},
            {Kind::pdf, {hit("/Volumes/Disk/Plan.pdf", "Plan.pdf", "/Volumes/Disk", Kind::pdf, now - 5 * 86'400)}},
        };
    }

    SpotlightSearch search{SpotlightSearch::Services{}};
    SpotlightResultsActions actions;
    int opened = 0;
    std::vector<std::string> openedPaths, revealed, finderSearches;
};

} // namespace

TEST(SpotlightResultsView, DrawsGroupsUnderTheirTitlesWithPlaceAndRelativeDate) {
    ResultsWorld world;
    world.fill();
    const View view = SpotlightResultsView(world.search, "plan", world.actions);
    Inspector inspector(view, {640, 320});
    EXPECT_TRUE(inspector.find("On This Computer"));
    EXPECT_TRUE(inspector.find("Folders"));
    EXPECT_TRUE(inspector.find("Documents"));
    EXPECT_TRUE(inspector.find("PDF Documents"));
    EXPECT_TRUE(inspector.find("3 hours ago"));
    EXPECT_TRUE(inspector.find("yesterday"));
    EXPECT_TRUE(inspector.find("5 days ago"));
    EXPECT_FALSE(inspector.find("Nothing else on this computer matches."));

    // The date column is 96 pt wide in every row, empty text included, so columns line up.
    std::vector<Rect> dates;
    // Looks up a date cell for every hit, including notes.md, which has no date. Its cell must
    // still exist or the columns would shift.
    for (const auto& group : world.search.groups.get())
        for (const auto& h : group.hits)
            dates.push_back(inspector.frame(inspector.get(TestId{"spotlight.date." + h.id})));
    // Stops the test here on a wrong count, because the loop below reads dates[0].
    ASSERT_EQ(dates.size(), 4u);
    for (const auto& date : dates) {
        EXPECT_DOUBLE_EQ(date.size.width, 96);
        // Equal widths alone would not prove alignment, so the right edges are compared with the
        // first row's too.
        EXPECT_DOUBLE_EQ(date.maxX(), dates[0].maxX());
    }
    // The full text is still found even though its frame may be at most 260 wide, so the cut
    // affects drawing and not the text the Inspector sees.
    const auto long_ = inspector.get("~/a/very/long/folder/path/that/goes/on/and/on/and/on/until/it/must/be/cut");
    EXPECT_LE(inspector.frame(long_).size.width, 260.0);

    const QImage image = renderToImage(view, {640, 320}, 2);
    ASSERT_FALSE(image.isNull());
    // The picture stays in /tmp after the run. Its pixels are not compared with anything; only
    // rendering and saving must succeed.
    EXPECT_TRUE(image.save("/tmp/harbex-spotlight-results.png"));
}

TEST(SpotlightResultsView, ShowsProgressWhileGatheringAndTheEmptyLineOnlyAfter) {
    ResultsWorld world;
    world.search.isSearching = true;
    {
        // This inspector lives in its own block, so it is gone before the flag changes and the
        // second view is built afresh from the new state.
        Inspector inspector(SpotlightResultsView(world.search, "x", world.actions), {640, 200});
        EXPECT_TRUE(inspector.find(TestId{"spotlight.progress"}));
        EXPECT_FALSE(inspector.find("Nothing else on this computer matches."));
    }
    world.search.isSearching = false;
    Inspector inspector(SpotlightResultsView(world.search, "x", world.actions), {640, 200});
    EXPECT_FALSE(inspector.find(TestId{"spotlight.progress"}));
    EXPECT_TRUE(inspector.find("Nothing else on this computer matches."));
}

// The counter opened follows onOpen, which closes the launcher. It goes to 1 with Show All, stays
// at 1 for Copy Path, and reaches 2 with Show in Finder and 3 with a click on a row.
TEST(SpotlightResultsView, ClicksOpenAndCloseButCopyPathKeepsTheLauncherOpen) {
    ResultsWorld world;
    world.fill();
    Inspector inspector(SpotlightResultsView(world.search, "  plan ", world.actions), {640, 320});

    inspector.tap(inspector.get(TestId{"spotlight.showAll"}));
    EXPECT_EQ(world.finderSearches, std::vector<std::string>{"  plan "}) << "the text as typed";
    EXPECT_EQ(world.opened, 1);

    inspector.rightClick(inspector.get("Plan.pdf"));
    EXPECT_TRUE(world.openedPaths.empty()) << "a right click does not open";
    // The recorded menu stays available after a choice, so several items of the same right click
    // can be tried in turn. All of them act on Plan.pdf.
    auto& menus = recordedMenus();
    EXPECT_EQ(menus.titles(), (std::vector<std::string>{"Open", "Show in Finder", "-", "Keep in Dock", "Copy Path"}));
    EXPECT_FALSE(menus.choose("Keep in Dock")) << "unavailable while the layout is locked";
    EXPECT_TRUE(menus.choose("Copy Path"));
    EXPECT_EQ(Services::shared().pasteboard().text(), std::optional<std::string>("/Volumes/Disk/Plan.pdf"));
    EXPECT_EQ(world.opened, 1);
    EXPECT_TRUE(menus.choose("Show in Finder"));
    EXPECT_EQ(world.revealed, std::vector<std::string>{"/Volumes/Disk/Plan.pdf"});
    EXPECT_EQ(world.opened, 2);

    inspector.tap(inspector.get("minutes.txt"));
    EXPECT_EQ(world.openedPaths, std::vector<std::string>{"/home/u/Documents/minutes.txt"});
    EXPECT_EQ(world.opened, 3);
}

TEST(RelativeDateText, NamesDaysAndCountsWideUnits) {
    EXPECT_EQ(relativeDateText(now - 10, now), "now");
    EXPECT_EQ(relativeDateText(now - 120, now), "2 minutes ago");
    EXPECT_EQ(relativeDateText(now - 3600, now), "1 hour ago");
    // 30 hours is 1.25 days, and it reads as a named day instead of a count of hours.
    EXPECT_EQ(relativeDateText(now - 30 * 3600, now), "yesterday");
    EXPECT_EQ(relativeDateText(now + 3 * 86'400, now), "in 3 days");
}
