/*
 * Renders the search tile, popup and options form without a window and checks them through an
 * Inspector, which finds views by text or test id, reads their frames and sends taps, keys and
 * drags. The popup and form tests hand a plain model to a view and record what comes back through
 * its action callbacks. The registration tests go through registerSearchWidget instead, and reach
 * the same views by way of the shared registries, with defaults held in memory. Several tests also
 * write PNG pictures of what they render.
 */
#include "Dock/Launchpad/AppLibrary.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupController.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Search/ItemSizes.h"
#include "Widgets/Search/Views/SearchViews.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// The padding of 16 on each side makes the 520 by 360 content 552 by 392, the size given to the
// inspectors and pictures below.
View popupFrame(View content) {
    return content.frame(Frame{.width = 520, .height = 360, .alignment = Alignment::topLeading})
        .padding(16)
        .background(RoundedRectangle(16, CornerStyle::continuous).fill(Color(0.13, 0.13, 0.15)))
        .colorScheme(ColorScheme::dark);
}

AppEntry app(const std::string& name) {
    AppEntry entry;
    entry.id = entry.url = "/Applications/" + name + ".app";
    entry.name = name;
    return entry;
}

FileIndexHit hit(const std::string& path, bool folder = false) {
    FileIndexHit h;
    h.path = path;
    h.name = std::filesystem::path(path).filename().string();
    h.isFolder = folder;
    return h;
}

const std::string home = "/Users/ana";

// Builds the model through the real matching and grouping code, so the popup tests see rows in
// their true order. Index hits exist just for queries starting with "plan"; no library app
// contains that word, so those rows come from the index alone, plus the web row if it is on.
SearchPopupModel modelFor(const std::string& query, SearchSettings settings) {
    SearchPopupModel model;
    model.query = query;
    model.settings = settings;
    const std::vector<AppEntry> library = {app("Preview"), app("Pages"), app("Photo Booth"), app("Podcasts")};
    std::vector<FileIndexHit> hits;
    if (query.starts_with("plan"))
        hits = {hit(home + "/Documents/Project Plans", true), hit(home + "/Documents/Plans 2027.pdf"),
                hit(home + "/Desktop/plan-sketch.png"), hit(home + "/Downloads/Planner.app")};
    model.results =
        SearchResults::build(SearchResults::matchingApps(library, query, settings.apps), hits, query, settings, home);
    // The highlight is derived from the finished list, because the presence of a web row moves it
    // from 0 to 1.
    model.highlighted = SearchResults::current(-1, model.results);
    model.phase = FileIndex::Phase::ready;
    model.indexedCount = 184'223;
    // Covers the three states of a size: complete for the PDF, partial for the Project Plans
    // folder, and not known yet for the rest.
    model.sizeOf = [](const std::string& path) -> std::optional<ItemSizes::Size> {
        if (path.ends_with(".pdf"))
            return ItemSizes::Size{2'400'000, false};
        if (path.ends_with("Project Plans"))
            return ItemSizes::Size{1'250'000'000, true};
        return std::nullopt;
    };
    model.iconOf = [](const std::string& path) {
        return FileIcon{std::nullopt, path.ends_with(".app") ? "app" : path.ends_with("Plans") ? "folder" : "doc"};
    };
    return model;
}

TEST(SearchWidgetTile, TheUnitComesFromTheWidthOnlyWhenTheTileIsTall) {
    // The unit is a side divided by 52. A 40 by 70 tile uses its width, but 50 by 70 still uses
    // its height, so being narrower than high is not enough: the switch lies somewhere between
    // width-to-height ratios of 0.57 and 0.71.
    EXPECT_DOUBLE_EQ(SearchWidget::unit({60, 60}), 60.0 / 52);
    EXPECT_DOUBLE_EQ(SearchWidget::unit({40, 70}), 40.0 / 52);
    EXPECT_DOUBLE_EQ(SearchWidget::unit({50, 70}), 70.0 / 52);
    View sheet = HStack(Alignment::center, 14,
                        {
                            SearchWidget{{60, 60}}.body(),
                            SearchWidget{{40, 70}}.body(),
                            SearchWidget{{52, 52}}.body(),
                        })
                     .padding(20)
                     .background(Rectangle().fill(Color(0.1, 0.1, 0.12)))
                     .colorScheme(ColorScheme::dark);
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 3, pngPath("SearchTiles")));
    Inspector inspector(SearchWidget{{60, 60}}.body(), {60, 60});
    // Fonts scale with the unit: at 60 points the label is 8.5 * 60 / 52, about 9.8, and the
    // symbol 18 * 60 / 52, about 20.8.
    EXPECT_NEAR(inspector.font(inspector.get("Search")).size, 8.5 * 60 / 52, 0.01);
    EXPECT_NEAR(inspector.font(inspector.get(SymbolName{"magnifyingglass"})).size, 18 * 60 / 52.0, 0.01);
}

TEST(SearchPopupSizes, FileStyleByteCountsAndPartialFolders) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units are decimal, with no decimals for KB, one for MB and two for GB, and a trailing zero
    // is dropped. 999,600 bytes would round to 1000 KB, so it moves up to 1 MB.
    const std::vector<Case> cases = {
        {0, "Zero KB"},        {1, "1 byte"},       {532, "532 bytes"},         {12'000, "12 KB"}, {12'499, "12 KB"},
        {1'500'000, "1.5 MB"}, {2'000'000, "2 MB"}, {2'345'678'901, "2.35 GB"}, {999'600, "1 MB"}};
    for (const auto& c : cases)
        EXPECT_EQ(SearchPopup::byteCount(c.bytes), c.text) << c.bytes;
    // An unknown size shows an ellipsis, and a partial one is marked as a lower bound.
    EXPECT_EQ(SearchPopup::sizeText(std::nullopt), "\u2026");
    EXPECT_EQ(SearchPopup::sizeText(ItemSizes::Size{1'200'000, true}), "\u2265 1.2 MB");
    // With default settings files show a size and folders do not; the web row has none to show.
    SearchSettings settings;
    EXPECT_TRUE(SearchPopup::showsSize(SearchResult::Kind::file, settings));
    EXPECT_FALSE(SearchPopup::showsSize(SearchResult::Kind::folder, settings));
    EXPECT_FALSE(SearchPopup::showsSize(SearchResult::Kind::web, settings));
}

TEST(SearchPopupRender, TheHintTheGroupedResultsAndWhyNothingMatches) {
    SearchSettings settings;
    settings.web = true;
    // Folder sizes are off by default, and the partial size of Project Plans expected below would
    // not appear without this.
    settings.folderSizes = true;
    std::vector<std::string> requested;
    int clicked = -1;
    SearchPopupActions actions;
    // The callbacks write to locals by reference, so those locals are declared before the views
    // and inspectors that may call them.
    actions.requestSize = [&requested](const std::string& path, bool) { requested.push_back(path); };
    actions.click = [&clicked](int row) { clicked = row; };

    // Even with the web turned on, an empty query yields no rows, which brings up the hint.
    SearchPopupModel empty = modelFor("", settings);
    ASSERT_TRUE(writePng(popupFrame(SearchPopup{empty, actions}.body()), {552, 392}, 2, pngPath("SearchPopupHint")));
    Inspector hint(popupFrame(SearchPopup{empty, actions}.body()), {552, 392});
    EXPECT_TRUE(hint.find("184,223 items indexed on this computer."));
    EXPECT_FALSE(hint.find(TestId{"search.fullDiskAccess"})) << "nothing here withholds Desktop, Documents, Downloads";

    const SearchPopupModel plans = modelFor("plan", settings);
    View results = popupFrame(SearchPopup{plans, actions}.body());
    ASSERT_TRUE(writePng(results, {552, 392}, 2, pngPath("SearchPopupResults")));
    Inspector inspector(results, {552, 392});
    EXPECT_TRUE(inspector.find("Search the Web for \u201cplan\u201d"));
    EXPECT_TRUE(inspector.find("Planner")); // an app bundle from the index, named without ".app"
    EXPECT_TRUE(inspector.find("~/Documents"));
    EXPECT_TRUE(inspector.find("2.4 MB"));
    EXPECT_TRUE(inspector.find("\u2265 1.25 GB"));
    EXPECT_FALSE(inspector.find(TestId{"search.fullDiskAccess"}));
    // The highlight sits on the first match on this computer, below the web row.
    ASSERT_EQ(plans.results.front().kind, SearchResult::Kind::web);
    EXPECT_EQ(plans.highlighted, 1);
    const Rect selected = inspector.frame(inspector.get(TestId{"search.row.selected"}));
    // Rows are compared by position: the selected one must start below the bottom edge of the web
    // row's text.
    EXPECT_GT(selected.minY(), inspector.frame(inspector.get("Search the Web for \u201cplan\u201d")).maxY());
    // Lets scene time pass before looking for the size requests made by the rows on display.
    inspector.advance(0.1);
    EXPECT_FALSE(requested.empty());
    inspector.tap(inspector.get("Plans 2027.pdf"));
    // The callback receives the row's index. Row 0 is the web row, so a file must report at least
    // 1; the initial -1 also makes a tap that hit nothing fail.
    EXPECT_GE(clicked, 1);

    // With the web on, its row would be a result and the message for an empty list would not show.
    settings.web = false;
    SearchPopupModel nothing = modelFor("zebra  ", settings);
    Inspector none(popupFrame(SearchPopup{nothing, actions}.body()), {552, 392});
    // The query is quoted as typed, trailing blanks included.
    EXPECT_TRUE(none.find("Nothing matches \u201czebra  \u201d."));
    // The rows are still empty, but while the index is being built a missing match proves nothing,
    // so the text changes.
    nothing.phase = FileIndex::Phase::crawling;
    Inspector crawling(popupFrame(SearchPopup{nothing, actions}.body()), {552, 392});
    EXPECT_TRUE(crawling.find("Still indexing this computer\u2026"));
}

TEST(SearchPopupKeys, ArrowsMoveTheHighlightAndReturnSubmits) {
    SearchSettings settings;
    SearchPopupModel model = modelFor("plan", settings);
    std::vector<int> moves;
    int submits = 0;
    std::string typed;
    SearchPopupActions actions;
    // Returns true as the answer to a key press the popup has acted on. The step is relative, 1
    // for down and -1 for up; the view does not change the model itself.
    actions.move = [&moves](int step) {
        moves.push_back(step);
        return true;
    };
    actions.submit = [&submits] { ++submits; };
    actions.setQuery = [&typed](const std::string& text) { typed = text; };
    Inspector inspector(popupFrame(SearchPopup{model, actions}.body()), {552, 392});
    // Text fields are found by the prefix "field:" followed by their placeholder, so a change of
    // that wording breaks this lookup.
    auto field = inspector.get(TestId{"field:Search apps, files and folders"});
    inspector.focus(field);
    inspector.pressKey(KeyPress{"downArrow"});
    inspector.pressKey(KeyPress{"upArrow"});
    EXPECT_EQ(moves, (std::vector<int>{1, -1}));
    inspector.submit(field);
    EXPECT_EQ(submits, 1);
    inspector.tap(inspector.get(TestId{"search.clear"}));
    EXPECT_EQ(typed, "");
}

TEST(SearchOptionRulesTest, MovingRowsStoresTheWholeOrder) {
    // The target is a gap between rows, counted before the moved rows are taken out, so 4 means
    // after the last of four. Moving rows 0 and 1 to gap 3 takes out web and apps, leaves folders
    // and files, and puts the pair between them.
    EXPECT_EQ(SearchOptionRules::moved("web,apps,folders,files", {3}, 0), "files,web,apps,folders");
    EXPECT_EQ(SearchOptionRules::moved("web,apps,folders,files", {0}, 4), "apps,folders,files,web");
    EXPECT_EQ(SearchOptionRules::moved("web,apps,folders,files", {0, 1}, 3), "folders,web,apps,files");
    // The stored "files" is first completed to files, web, apps, folders, so row 1 is the web
    // although the text does not name it.
    EXPECT_EQ(SearchOptionRules::moved("files", {1}, 0), "web,files,apps,folders"); // missing kinds are stored too
}

TEST(SearchOptionsRender, SectionsTheWebConfirmationAndTheEngine) {
    std::map<std::string, bool> bools;
    std::optional<SearchEngine> engine;
    std::optional<int> limit;
    SearchOptionsActions actions;
    actions.setBool = [&bools](const char* key, bool on) { bools[key] = on; };
    actions.setEngine = [&engine](SearchEngine e) { engine = e; };
    actions.setLimit = [&limit](int value) { limit = value; };
    SearchOptionsModel model;
    model.phase = FileIndex::Phase::ready;
    model.indexedCount = 5120;
    // Takes the model as an argument so that the sections below can render changed copies of the
    // same form, with one set of callbacks.
    auto form = [&](const SearchOptionsModel& m) {
        return groupedForm(SearchWidgetOptions{m, actions}.body())
            .frameWidth(460)
            .padding(16)
            .background(Rectangle().fill(Color(0.13, 0.13, 0.15)))
            .colorScheme(ColorScheme::dark);
    };
    {
        View view = form(model);
        const Size size = sizeThatFits(view, Proposal{});
        ASSERT_TRUE(writePng(view, size, 2, pngPath("SearchOptions")));
        // Built afresh on each change, as the settings panel is: the confirmation is the view's own state.
        Scene scene([&] { return form(model); }, {size.width, size.height + 200});
        Inspector inspector(scene);
        EXPECT_TRUE(inspector.find("Search For"));
        EXPECT_TRUE(inspector.find("Show Sizes"));
        EXPECT_TRUE(inspector.find("Results & Index"));
        EXPECT_FALSE(inspector.find("Search Engine"));
        // Turning the web on first asks; "Not Now" leaves it off.
        inspector.tap(inspector.get(TestId{"options.search.web"}));
        // The tap alone stores nothing; the setting is written by the confirmation's own button.
        EXPECT_TRUE(bools.empty());
        ASSERT_TRUE(inspector.find(TestId{"search.webNote"}));
        inspector.tap(inspector.get(TestId{"search.webNote.notNow"}));
        EXPECT_TRUE(bools.empty());
        EXPECT_FALSE(inspector.find(TestId{"search.webNote"}));
        inspector.tap(inspector.get(TestId{"options.search.web"}));
        inspector.tap(inspector.get(TestId{"search.webNote.turnOn"}));
        // Comparing the whole map also shows that no other key was written on the way.
        EXPECT_EQ(bools, (std::map<std::string, bool>{{"searchWeb", true}}));
        inspector.tap(inspector.get(TestId{"options.search.files"}));
        EXPECT_EQ(bools["searchFiles"], false);
    }
    {
        // Opens the confirmation from the model instead of by a tap, so that the picture can show
        // it.
        model.askingWeb = true;
        View view = form(model);
        const Size size = sizeThatFits(view, Proposal{});
        ASSERT_TRUE(writePng(view, size, 2, pngPath("SearchOptionsAskingWeb")));
    }
    {
        model.askingWeb = false;
        model.settings.web = true;
        model.settings.orderText = "files,web";
        View view = form(model);
        const Size size = sizeThatFits(view, Proposal{});
        ASSERT_TRUE(writePng(view, size, 2, pngPath("SearchOptionsWebOn")));
        Inspector inspector(view, size);
        EXPECT_TRUE(inspector.find("Search Engine"));
        // Turning it off takes effect at once.
        bools.clear();
        // Asking is needed in one direction only: a single tap writes false, with no confirmation
        // between.
        inspector.tap(inspector.get(TestId{"options.search.web"}));
        EXPECT_EQ(bools, (std::map<std::string, bool>{{"searchWeb", false}}));
        // All four rows, the stored ones first.
        EXPECT_LT(inspector.frame(inspector.get("Files")).minY(), inspector.frame(inspector.get("The Web")).minY());
        // "files,web" is completed with the kinds it lacks, in default order, so Applications
        // comes after The Web.
        EXPECT_LT(inspector.frame(inspector.get("The Web")).minY(),
                  inspector.frame(inspector.get("Applications")).minY());
        EXPECT_TRUE(inspector.find("Folders"));
    }
}

TEST(SearchRegistration, DraggingFilesAboveTheWebStoresTheWholeOrder) {
    testing::TemporaryFolder folder;
    // HOME is redirected before the shared index, library and sizes are first asked for in this
    // test, so a path they derive from it lies in the temporary folder.
    testing::ScopedEnvironment homeVariable{"HOME", folder.path};
    ManualClock clock;
    registerSearchWidget({FileIndex::shared(), AppLibrary::shared(), ItemSizes::shared()});
    auto defaults = UserDefaults::inMemory("search");
    KindOptions::Context context{DockWidgetKind::search};
    context.defaults = defaults;
    // The form comes from the registered sections and reads the in-memory defaults, so the drag is
    // tested through to the stored value and not just to a callback.
    Scene scene([&] { return groupedForm(KindOptions::shared().sections(context)).frameWidth(460); }, {460, 900});
    Inspector inspector(scene);
    // The drag measures rows by this pitch, so it must be the form's own.
    const double pitch =
        inspector.frame(inspector.get("Applications")).minY() - inspector.frame(inspector.get("The Web")).minY();
    // A drag turns distance into rows using rowHeight + rowSpacing. If the form laid its rows out
    // at another pitch, the dropped row would land in the wrong place.
    EXPECT_NEAR(pitch, SearchWidgetOptions::rowHeight + SearchWidgetOptions::rowSpacing, 0.5);
    const auto handle = inspector.get(TestId{"options.search.handle.files"});
    const Rect from = inspector.frame(handle);
    const Point start{from.midX(), from.midY()};
    // Files is the fourth row and has to rise three. The path goes 3.2 pitches up, slightly past
    // the target, in ten moves of 0.32 pitch each, so the drag passes over the rows between
    // instead of jumping.
    std::vector<Point> path;
    for (int step = 1; step <= 10; ++step)
        path.push_back({start.x, start.y - 3.2 * pitch * step / 10});
    inspector.dragAlong(handle, path);
    // Nothing was stored before, so the default order is the starting point, and the full list is
    // written rather than just the moved kind.
    EXPECT_EQ(defaults->string(WidgetSettings::searchOrder.name), std::optional<std::string>("files,web,apps,folders"));
}

TEST(SearchRegistration, EachShowingOfAPopupHandsTheFieldTheKeyboardAgain) {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment homeVariable{"HOME", folder.path};
    ManualClock clock;
    registerSearchWidget({FileIndex::shared(), AppLibrary::shared(), ItemSizes::shared()});
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::search;
    Scene scene(
        [&] {
            // The content is fetched again by this closure whenever the scene rebuilds, under the
            // same configuration and thus the same id, which the notification below has to carry.
            return WidgetPopupContent::shared().content({configuration, nullptr, std::nullopt});
        },
        {520, 360});
    Inspector inspector(scene);
    // Looks the field up anew for each reading, so the answer belongs to the node now in the
    // scene.
    auto focusOf = [&] {
        return inspector.node(inspector.get(TestId{"field:Search apps, files and folders"})).node->focus->isFocused;
    };
    // The first showing focuses the field without a notification. It is then unfocused by hand, so
    // that a later true can come only from the popup being shown again.
    EXPECT_EQ(focusOf(), std::optional<bool>(true));
    inspector.unfocus(inspector.get(TestId{"field:Search apps, files and folders"}));
    EXPECT_EQ(focusOf(), std::optional<bool>(false));
    NotificationCenter::shared().post(WidgetPopupController::widgetPopupShown); // a closing: nothing
    clock.advance(0.1);
    EXPECT_EQ(focusOf(), std::optional<bool>(false));
    NotificationCenter::shared().post(WidgetPopupController::widgetPopupShown, {{"id", configuration.id}});
    // Focus does not return while the notification is being posted, but once the clock has moved
    // on. A test that checked right after posting would see the old state.
    EXPECT_EQ(focusOf(), std::optional<bool>(false));
    clock.advance(0.1);
    EXPECT_EQ(focusOf(), std::optional<bool>(true));
}

TEST(SearchRegistration, TheTileAndOptionsAreRegistered) {
    testing::TemporaryFolder folder;
    testing::ScopedEnvironment homeVariable{"HOME", folder.path};
    ManualClock clock;
    registerSearchWidget({FileIndex::shared(), AppLibrary::shared(), ItemSizes::shared()});
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::search;
    // Asks the registry for the tile, which shows that registration supplied the view and not just
    // that the view can be built.
    Inspector tile(WidgetRegistry::shared().view(configuration, {60, 60}, std::nullopt, 1, 12), {60, 60});
    EXPECT_TRUE(tile.find("Search"));
    auto defaults = UserDefaults::inMemory("search");
    defaults->set(WidgetSettings::searchOrder.name, std::string("files"));
    KindOptions::Context context{DockWidgetKind::search};
    context.defaults = defaults;
    const auto sections = KindOptions::shared().sections(context);
    // The three sections are those for what to search, sizes, and results with the index.
    ASSERT_EQ(sections.size(), 3u);
    View form = groupedForm(sections).frameWidth(460);
    Inspector options(form, sizeThatFits(form, Proposal{}));
    options.tap(options.get(TestId{"options.search.apps"}));
    // An absent key reads as false through boolValue, so the first check shows that a value was
    // really written. Apps are on by default, hence one tap stores false.
    EXPECT_TRUE(defaults->object(WidgetSettings::searchApps.name));
    EXPECT_FALSE(defaults->boolValue(WidgetSettings::searchApps.name));
    // The registry is shared beyond this test, so the search card is set back to null at the end.
    WidgetRegistry::shared().registerCard(DockWidgetKind::search, nullptr);
}

} // namespace
} // namespace harbex
