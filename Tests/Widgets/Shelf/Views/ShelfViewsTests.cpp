/*
 * Checks the shelf's tile, popup and settings form by building their views, querying them through
 * an Inspector and triggering their handlers. Some views are also written to PNG files, where
 * success of the writing is asserted but the picture is not compared with another. Tests that
 * change the shelf install a ShelfStore as the shared one and pass its items to the views, so that
 * a command can be followed from the view to the store and back into a newly built view. The
 * fixture sets up shared services and thumbnails for a test and resets the thumbnails and the
 * store afterwards. The tests of form selection and of the dashed border need no fixture.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Shelf/ShelfStore.h"
#include "Widgets/Shelf/Views/ShelfViews.h"
#include "Widgets/Thumbnails/FileThumbnails.h"
#include "Widgets/Thumbnails/Views/FileThumbnailMaker.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using Paths = std::vector<std::string>;

std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// The padding is added outside the given size, so a 52 × 52 tile takes up 64 × 64 on the sheet.
View card(View content, Size size) {
    return content.frame(size.width, size.height)
        .padding(6)
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(0.1, 0.1, 0.12)));
}

class ShelfViewsTest : public ::testing::Test {
protected:
    ManualClock clock;
    testing::TemporaryFolder home;
    testing::ScopedEnvironment homeVariable{"HOME", home.path};

    void SetUp() override {
        Services::shared().useTestDoubles();
        FileThumbnails::setShared(std::make_unique<FileThumbnails>(std::make_shared<FileThumbnailMaker>()));
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the shared objects are
    // reset while the clock and the folder still exist.
    void TearDown() override {
        FileThumbnails::setShared(nullptr);
        ShelfStore::resetSharedForTesting();
    }

    // Writes a real image, in the format Qt picks from the file extension. EXPECT is used because
    // a fatal ASSERT cannot appear in a function that returns a value.
    std::string picture(const std::string& name, QColor color) {
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(color);
        const std::string path = home / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path)));
        return path;
    }
    // The content is just the name, whatever the extension says, so a ".pdf" made here is not a
    // readable document. Only files from picture() can give a real thumbnail.
    std::string file(const std::string& name) {
        const std::string path = home / name;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << name;
        return path;
    }
    // Real thumbnails for the pictures, made off the main thread and taken back on it.
    void makeThumbnails(const Paths& paths) {
        // These first calls start the work and their results are ignored. The size must be the
        // same 56 as in the wait below, or the wait would ask for different images.
        for (const auto& path : paths)
            FileThumbnails::shared().image(path, 56);
        // Waits for paths whose type symbol is "photo"; the others are passed over, as no image is
        // expected for them. A failure here is fatal to this helper alone: the calling test
        // carries on and reports its own failures as well.
        ASSERT_TRUE(clock.runUntil([&] {
            for (const auto& path : paths)
                if (FileThumbnails::typeSymbol(path) == "photo" && !FileThumbnails::shared().image(path, 56).image)
                    return false;
            return true;
        }));
    }
    // Tests pick entries by index, so the order matters: 0 and 2 are pictures, 3 is the invoice
    // and 4 is a folder, made by creating a file inside it. There are seven entries, one more than
    // the six places of the 240-wide tile.
    Paths sample() {
        return {picture("Boarding Pass.png", QColor(40, 120, 220)),
                file("Quarterly Report Final v3.pdf"),
                picture("Sunset over the bay.jpg", QColor(230, 120, 40)),
                file("Invoice 2291.pdf"),
                std::filesystem::path(file("Project/readme.md")).parent_path().string(),
                file("notes.txt"),
                file("Budget.numbers")};
    }
};

// Cells are identified by the last part of the path, so a path listed twice counts twice, and two
// files of the same name in different folders cannot be told apart.
int cellsIn(Inspector& inspector, const Paths& paths) {
    int count = 0;
    for (const auto& path : paths)
        if (inspector.find(TestId{"shelf.cell." + std::filesystem::path(path).filename().string()}))
            ++count;
    return count;
}

TEST(ShelfWidgetForm, ProportionsAndContentsPickTheForm) {
    using F = ShelfWidget::Form;
    struct Case {
        Size size;
        std::size_t count;
        F form;
        std::size_t places;
    };
    // The form depends on both size and count, the number of places on the size alone. The 100 ×
    // 160 tile is compact although it is almost as wide as the 116 strip, because 160 is more than
    // 1.5 × 100 = 150. A compact tile stays compact when empty, whereas the wider ones switch from
    // strip to the empty hint.
    const std::vector<Case> cases = {
        {{52, 52}, 0, F::compact, 3},  {{52, 52}, 5, F::compact, 3},   {{116, 52}, 0, F::empty, 3},
        {{116, 52}, 1, F::strip, 3},   {{240, 52}, 2, F::strip, 6},    {{240, 52}, 0, F::empty, 6},
        {{52, 116}, 4, F::compact, 3}, {{100, 160}, 4, F::compact, 3}, // wider than high is not needed: taller than 1.5 × width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        EXPECT_EQ(ShelfWidget::form(c.size, c.count), c.form);
        EXPECT_EQ(ShelfWidget::places(c.size), c.places);
    }
}

TEST_F(ShelfViewsTest, TilesShowTheNewestWithABadgeAStripOrAHint) {
    const Paths all = sample();
    makeThumbnails(all);
    // The lists run from newest to oldest, so a prefix stands for the newest entries.
    const Paths one(all.begin(), all.begin() + 1), two(all.begin(), all.begin() + 2),
        five(all.begin(), all.begin() + 5);
    const Paths none;
    // Gathers the states in one picture to be looked at; the checks below build their own tiles. A
    // third value of true in ShelfWidget gives the highlighted state.
    View sheet = VStack(Alignment::leading, 14,
                        {
                            HStack(Alignment::center, 14,
                                   {card(ShelfWidget{{52, 52}, none}.body(), {52, 52}),
                                    card(ShelfWidget{{52, 52}, one}.body(), {52, 52}),
                                    card(ShelfWidget{{52, 52}, all}.body(), {52, 52}),
                                    card(ShelfWidget{{52, 52}, two, true}.body(), {52, 52})}),
                            HStack(Alignment::center, 14,
                                   {card(ShelfWidget{{116, 52}, none}.body(), {116, 52}),
                                    card(ShelfWidget{{116, 52}, one}.body(), {116, 52}),
                                    card(ShelfWidget{{116, 52}, two}.body(), {116, 52})}),
                            card(ShelfWidget{{116, 52}, five}.body(), {116, 52}),
                            card(ShelfWidget{{240, 52}, none}.body(), {240, 52}),
                            card(ShelfWidget{{240, 52}, two}.body(), {240, 52}),
                            card(ShelfWidget{{240, 52}, five}.body(), {240, 52}),
                            card(ShelfWidget{{240, 52}, all, true}.body(), {240, 52}),
                        })
                     .padding(20)
                     .background(Rectangle().fill(Color(0.16, 0.2, 0.32)))
                     .colorScheme(ColorScheme::dark);
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 3, pngPath("ShelfTiles")));

    Inspector empty(ShelfWidget{{52, 52}, none}.body(), {52, 52});
    EXPECT_TRUE(empty.find(SymbolName{"tray"}));
    EXPECT_TRUE(empty.find("Shelf"));
    EXPECT_FALSE(empty.find(TestId{"shelf.badge"}));
    Inspector single(ShelfWidget{{52, 52}, one}.body(), {52, 52});
    EXPECT_FALSE(single.find(TestId{"shelf.badge"}));
    // The seven sample paths repeat until there are forty, so the badge has to show the length of
    // the list and not the number of different files.
    Paths forty;
    for (int i = 0; i < 40; ++i)
        forty.push_back(all[std::size_t(i) % all.size()]);
    Inspector full(ShelfWidget{{52, 52}, forty}.body(), {52, 52});
    EXPECT_TRUE(full.find("40"));

    Inspector mediumFive(ShelfWidget{{116, 52}, five}.body(), {116, 52});
    // Five entries compete for three places, which leaves no room for the drop hint.
    EXPECT_EQ(cellsIn(mediumFive, five), 3);
    EXPECT_FALSE(mediumFive.find(TestId{"shelf.dropMore"}));
    Inspector mediumOne(ShelfWidget{{116, 52}, one}.body(), {116, 52});
    EXPECT_TRUE(mediumOne.find("Drop more"));
    EXPECT_LE(mediumOne.frame(mediumOne.get(TestId{"shelf.dropMore"})).width(), 80 + 0.01); // 2 free places × 40u
    // With two of three places taken, the one left has room for the plus but not for the words.
    // The wide tile with five of six behaves the same way, so it is the free places that decide,
    // not the width of the tile.
    Inspector mediumTwo(ShelfWidget{{116, 52}, two}.body(), {116, 52});
    EXPECT_TRUE(mediumTwo.find(SymbolName{"plus"}));
    EXPECT_FALSE(mediumTwo.find("Drop more"));
    Inspector largeFive(ShelfWidget{{240, 52}, five}.body(), {240, 52});
    EXPECT_EQ(cellsIn(largeFive, five), 5);
    EXPECT_FALSE(largeFive.find("Drop more"));
    EXPECT_TRUE(largeFive.find(SymbolName{"plus"}));
    Inspector largeAll(ShelfWidget{{240, 52}, all}.body(), {240, 52});
    // The first six of the seven entries fill the tile, and the drop hint disappears.
    EXPECT_EQ(cellsIn(largeAll, Paths(all.begin(), all.begin() + 6)), 6);
    EXPECT_FALSE(largeAll.find(TestId{"shelf.dropMore"}));

    Inspector hint(ShelfWidget{{116, 52}, none}.body(), {116, 52});
    EXPECT_TRUE(hint.find("Drop files here, drag them out later."));
    Inspector largeHint(ShelfWidget{{240, 52}, none}.body(), {240, 52});
    // The wider tile has room for a longer sentence than the medium one.
    EXPECT_TRUE(largeHint.find("Drop files here to keep them at hand, then drag them into any app or folder."));
    Inspector lit(ShelfWidget{{240, 52}, two, true}.body(), {240, 52});
    EXPECT_TRUE(lit.find(TestId{"shelf.highlight"}));
}

// The drag handler of the first node at or under `element` that has one.
std::function<DragPayload()> dragOf(Inspector& inspector, const Element& element) {
    std::function<DragPayload()> found;
    // Visits a node before its children, so the outermost handler wins. It is a std::function
    // captured by reference because a lambda cannot call itself by name. Without a match the
    // result stays empty, so callers must test it before calling it.
    std::function<void(const LayoutNode&)> visit = [&](const LayoutNode& node) {
        if (!found && node.node->handlers->drag)
            found = node.node->handlers->drag;
        for (const auto& child : node.children)
            visit(child);
    };
    visit(inspector.node(element));
    return found;
}

TEST_F(ShelfViewsTest, DraggingAnEntryOutCarriesItsFileAndLeavesItOnTheShelf) {
    const Paths all = sample();
    ShelfStore::resetSharedForTesting(
        std::make_unique<ShelfStore>(UserDefaults::persistent(UserDefaults::applicationDomain), [] { return 0u; }));
    // The report comes first and the boarding pass second. Dragging the second cell therefore
    // shows that a cell carries its own file, while the compact tile further down has to carry the
    // report.
    ShelfStore::shared().add({all[1], all[0]});
    Inspector tile(ShelfWidget{{240, 52}, ShelfStore::shared().items.get()}.body(), {240, 52});
    auto drag = dragOf(tile, tile.get(TestId{"shelf.cell.Boarding Pass.png"}));
    ASSERT_TRUE(drag);
    EXPECT_EQ(drag().type, "public.file-url");
    EXPECT_EQ(drag().items, Paths{all[0]});
    EXPECT_EQ(ShelfStore::shared().items.get(), (Paths{all[1], all[0]}));
    const Paths newest = ShelfStore::shared().items.get();
    Inspector compact(ShelfWidget{{52, 52}, newest}.body(), {52, 52});
    // The compact tile drags its newest entry.
    std::function<DragPayload()> first;
    std::function<void(const LayoutNode&)> visit = [&](const LayoutNode& node) {
        if (!first && node.node->handlers->drag)
            first = node.node->handlers->drag;
        for (const auto& child : node.children)
            visit(child);
    };
    // Starts at the root of the layout, so the handler may sit on whichever node of the tile holds
    // it.
    visit(compact.scene().layout());
    ASSERT_TRUE(first);
    EXPECT_EQ(first().items, Paths{all[1]});
}

TEST_F(ShelfViewsTest, PopupListsEveryEntryWithItsCommandsAndTakesDrops) {
    const Paths all = sample();
    makeThumbnails(all);
    ShelfStore::resetSharedForTesting(
        std::make_unique<ShelfStore>(UserDefaults::persistent(UserDefaults::applicationDomain), [] { return 0u; }));
    ShelfStore& store = ShelfStore::shared();
    store.add(Paths(all.begin(), all.begin() + 5));

    Paths opened, copied;
    bool targeted = false;
    // Open and copy are only recorded, so nothing is launched and no clipboard is touched. Remove,
    // clear and add go to the real store, so their effect can be read back from its items.
    ShelfActions actions;
    actions.open = [&opened](const std::string& path) { opened.push_back(path); };
    actions.copy = [&copied](const std::string& path) { copied.push_back(path); };
    actions.remove = [&store](const std::string& path) { store.remove(path); };
    actions.clear = [&store] { store.clear(); };
    actions.add = [&store](const Paths& paths) { store.add(paths); };
    actions.setTargeted = [&targeted](bool over) { targeted = over; };
    // Reads the store's items on each call and fixes them in the returned view. After a command
    // changes the shelf, a new popup has to be built to show it, as is done before the drop below.
    auto popup = [&](bool lit) {
        return ShelfPopup{store.items.get(), lit, actions}
            .body()
            .frame(Frame{.width = 520})
            .padding(16)
            .background(RoundedRectangle(16, CornerStyle::continuous).fill(Color(0.13, 0.13, 0.15)))
            .colorScheme(ColorScheme::dark);
    };
    // The width is the popup's 520 plus 16 of padding on both sides, which makes 552.
    ASSERT_TRUE(writePng(popup(false), {552, 330}, 2, pngPath("ShelfPopup")));
    ASSERT_TRUE(writePng(popup(true), {552, 330}, 2, pngPath("ShelfPopupTargeted")));

    Inspector inspector(popup(false), {552, 330});
    EXPECT_TRUE(inspector.find("5 files"));
    inspector.doubleTap(inspector.get(TestId{"shelf.item.Boarding Pass.png"}));
    EXPECT_EQ(opened, Paths{all[0]});
    // The handler is a function that builds the menu when called, so it is checked for being set
    // before it is used.
    auto menu = inspector.node(inspector.get(TestId{"shelf.item.Invoice 2291.pdf"})).node->handlers->contextMenu;
    ASSERT_TRUE(menu);
    auto items = menu();
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.isSeparator ? "-" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Open", "Show in Finder", "Copy", "-", "Remove from Shelf"}));
    // Indexes count the separator as an item: Copy is 2, the separator 3 and Remove from Shelf 4.
    // The titles compared above guard these numbers.
    items[2].action();
    EXPECT_EQ(copied, Paths{all[3]});
    items[4].action();
    EXPECT_EQ(store.items.get(), (Paths{all[0], all[1], all[2], all[4]}));
    // Reads the defaults domain and not the store, to show that the removal reached the saved list
    // too.
    EXPECT_EQ(UserDefaults::persistent(UserDefaults::applicationDomain)->stringArray(WidgetSettings::shelfItems.name),
              std::optional<Paths>(Paths{all[0], all[1], all[2], all[4]}));

    // A file already on the shelf dropped on the zone moves to the front.
    Inspector again(popup(false), {552, 330});
    EXPECT_TRUE(again.dropFromOutside(again.get(TestId{"shelf.dropZone"}), DragPayload{"public.file-url", {all[2]}}));
    EXPECT_EQ(store.items.get().front(), all[2]);
    // The dropped path was already among the four left, so it is moved and the count stays at 4.
    EXPECT_EQ(store.items.get().size(), 4u);
    EXPECT_FALSE(targeted);
}

TEST_F(ShelfViewsTest, TheEmptyPopupSaysSoWithClearAllDisabledAndNoGrid) {
    Paths none, one = {file("a.txt")}, two = {file("a.txt"), file("b.txt")};
    const ShelfActions actions;
    EXPECT_EQ(ShelfPopup::title(0), "Nothing on the shelf");
    EXPECT_EQ(ShelfPopup::title(1), "1 file");
    EXPECT_EQ(ShelfPopup::title(2), "2 files");
    View empty = ShelfPopup{none, false, actions}.body().frame(Frame{.width = 520});
    // Sized by what the content asks for, so the heights measured below do not come from a fixed
    // frame.
    const Size size = sizeThatFits(empty, Proposal{});
    Inspector inspector(empty, size);
    EXPECT_TRUE(inspector.find("Nothing on the shelf"));
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"shelf.clearAll"})));
    // The grid can still be looked up when the shelf is empty, but it must take no height.
    EXPECT_EQ(inspector.frame(inspector.get(TestId{"shelf.grid"})).height(), 0);
    View full = ShelfPopup{two, false, actions}.body().frame(Frame{.width = 520});
    Inspector withTwo(full, sizeThatFits(full, Proposal{}));
    EXPECT_GE(withTwo.frame(withTwo.get(TestId{"shelf.grid"})).height(), 110);
    EXPECT_TRUE(withTwo.isEnabled(withTwo.get(TestId{"shelf.clearAll"})));
}

TEST_F(ShelfViewsTest, RegisteredViewsPruneAndTheSettingsClearTheShelf) {
    ShelfStore::resetSharedForTesting(
        std::make_unique<ShelfStore>(UserDefaults::persistent(UserDefaults::applicationDomain), [] { return 0u; }));
    ShelfStore& store = ShelfStore::shared();
    const std::string kept = file("kept.txt"), gone = file("gone.txt");
    store.add({gone, kept});
    // Deleted after the store has taken it in, so pruning at the store's creation cannot explain
    // its absence below. Showing the registered view has to do it.
    std::filesystem::remove(gone);
    registerShelfWidget(store);
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::shelf;
    Inspector tile(WidgetRegistry::shared().view(configuration, {60, 60}, std::nullopt, 1, 12), {60, 60});
    // Gives the tile a moment of simulated time to run what it does once shown; the check on the
    // pruned list must come after this.
    tile.advance(0.1);
    EXPECT_EQ(store.items.get(), Paths{kept});

    auto sections = KindOptions::shared().sections({DockWidgetKind::shelf});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections.front().header, "Shelf");
    View form = groupedForm(sections).frameWidth(400);
    Inspector options(form, sizeThatFits(form, Proposal{}));
    options.tap(options.get(TestId{"options.shelf.clear"}));
    EXPECT_TRUE(store.items.get().empty());
    // The sections are fetched again after the clearing and a second form is built from them,
    // since the check is about how the button looks for an empty shelf.
    sections = KindOptions::shared().sections({DockWidgetKind::shelf});
    View cleared = groupedForm(sections).frameWidth(400);
    Inspector after(cleared, sizeThatFits(cleared, Proposal{}));
    EXPECT_FALSE(after.isEnabled(after.get(TestId{"options.shelf.clear"})));
    // The registry is shared by the whole process and TearDown does not touch it, so the card
    // registered above is replaced here before the store goes away.
    WidgetRegistry::shared().registerCard(DockWidgetKind::shelf, nullptr);
}

TEST(ShelfDashes, TheDashedBorderStaysInsideItsFrame) {
    const auto elements = dashedRoundedRectangle({80, 30}, 6, 3, 2.5);
    // Guards the loop, which would pass without checking anything if no dashes were made.
    ASSERT_FALSE(elements.empty());
    for (const auto& element : elements) {
        // Points are fractions of the frame, so the limits are 0 and 1 and not 80 and 30. The
        // small tolerance allows for rounding.
        EXPECT_GE(element.points[0].x, -1e-9);
        EXPECT_LE(element.points[0].x, 1 + 1e-9);
        EXPECT_GE(element.points[0].y, -1e-9);
        EXPECT_LE(element.points[0].y, 1 + 1e-9);
    }
    // A frame without width gives no dashes at all.
    EXPECT_TRUE(dashedRoundedRectangle({0, 30}, 6, 3, 2.5).empty());
}

} // namespace
} // namespace harbex
