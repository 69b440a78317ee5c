/*
 * Renders the quick note's tiles and popup, and checks which texts each layout shows and how the
 * registered card and popup use the settings. The first tests build the widget directly from a
 * size, a note and two times, since its proportions choose the layout. The fixture instead goes
 * through the shared registries, with an in-memory UserDefaults installed as the standard one and
 * everything undone afterwards. Views are built from the settings as they are at that moment, so
 * after a change a test asks for a new view. The PNGs are there to be looked at; the assertions
 * use the inspector.
 */
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Notes/QuickNote.h"
#include "Widgets/Notes/Views/NotesViews.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

// Creates the folder on each call, so any test can run alone or first.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

View backdrop() { return Rectangle().fill(Color(0.16, 0.2, 0.32)); }

// Frames the body at the very size the widget was given, so the layout is drawn in the space it
// was chosen for. The padding and the rounded background stand in for the dock's tile.
View tile(Size size, const std::string& note, double edited, Date now) {
    return NotesWidget{size, note, edited, now}
        .body()
        .frame(size.width, size.height)
        .padding(6)
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(0.1, 0.1, 0.12)));
}

// Six lines, one more than the large layout lists, so that the cut can be tested.
const std::string groceries = "Groceries for Saturday\nOat milk\nSourdough loaf\nTwo lemons\nBasil\nCoffee beans";

TEST(NotesWidgetRender, EveryLayoutEmptyAndFull) {
    ManualClock clock;
    Date now = clock.now();
    // 300 seconds back gives "Edited 5 minutes ago" in the checks below.
    double edited = (now - 300).secondsSince1970;
    const std::string one = "Call the plumber before Friday";
    // Rows by layout: the square and the tall tiles, then the medium ones, then three large ones.
    // Each layout appears with an empty and a filled note, and one tall tile has only blanks.
    View sheet = VStack(Alignment::leading, 14,
                        {
                            HStack(Alignment::top, 14,
                                   {tile({52, 52}, groceries, edited, now), tile({52, 110}, "", 0, now),
                                    tile({52, 110}, groceries, edited, now), tile({52, 170}, groceries, edited, now),
                                    tile({52, 110}, "  \n   ", 0, now)}),
                            HStack(Alignment::center, 14,
                                   {tile({116, 52}, "", 0, now), tile({116, 52}, one, edited, now),
                                    tile({116, 52}, groceries, edited, now)}),
                            tile({240, 52}, "", edited, now),
                            tile({240, 52}, one, 0, now),
                            tile({240, 52}, groceries, edited, now),
                        })
                     .padding(20)
                     .background(backdrop())
                     .colorScheme(ColorScheme::dark);
    const Size size = sizeThatFits(sheet, Proposal{});
    ASSERT_TRUE(writePng(sheet, size, 3, pngPath("QuickNoteTiles")));

    // All the tiles share one inspector, so a text is found if any tile shows it.
    Inspector inspector(sheet, size);
    EXPECT_TRUE(inspector.find("Click to write. It's saved as you type."));
    EXPECT_TRUE(inspector.find("Click to write. It's saved as you type, and its first lines show here."));
    EXPECT_TRUE(inspector.find("Edited 5 minutes ago \u00b7 6 lines"));
    EXPECT_TRUE(inspector.find("Edited 5 minutes ago"));
    EXPECT_TRUE(
        inspector.find("Oat milk\nSourdough loaf\nTwo lemons\nBasil\nCoffee beans")); // medium body, cut at 2 lines
    EXPECT_TRUE(inspector.find("Groceries for Saturday\nOat milk\nSourdough loaf"));  // tall, 3 lines
    EXPECT_TRUE(inspector.find("Two lemons"));
    EXPECT_TRUE(inspector.find("Basil"));
    // find() compares whole texts: the medium body contains these words as its last line and still
    // doesn't match.
    EXPECT_FALSE(inspector.find("Coffee beans")); // the sixth line has no bullet
    EXPECT_TRUE(inspector.find("  \n   "));       // blank lines still show in the tall layout
}

TEST(NotesWidgetLayout, TallAndWideByProportions) {
    struct Case {
        Size size;
        const char* expected; // a text only that layout shows for the one-line note "Hello"
    };
    const std::vector<Case> cases = {
        {{52, 104}, "Hello"}, // tall
        {{116, 52}, "Hello"}, // medium title
        {{240, 52}, "Hello"}, // large title
    };
    for (const auto& c : cases) {
        Inspector inspector(NotesWidget{c.size, "Hello", 0, Date(0)}.body(), c.size);
        EXPECT_TRUE(inspector.find(c.expected));
    }
    // A square shows only the symbol.
    Inspector square(NotesWidget{{52, 52}, "Hello", 0, Date(0)}.body(), {52, 52});
    // With equal sides there is no room for text, so the note must not appear at all.
    EXPECT_FALSE(square.find("Hello"));
    EXPECT_TRUE(square.find(SymbolName{"note.text"}));
    // The longer side over the shorter, where the shorter counts as at least 1: 40 over 0.5 gives
    // 40, not 80. Sizes near zero therefore can't blow up the ratio.
    EXPECT_DOUBLE_EQ(NotesWidget::ratio({60, 1}), 60);
    EXPECT_DOUBLE_EQ(NotesWidget::ratio({0.5, 40}), 40);
    EXPECT_DOUBLE_EQ(NotesWidget::ratio({156, 52}), 3);
}

TEST(NotesWidgetLayout, WideLayoutsTreatBlankLinesAsEmpty) {
    // Blanks alone count as no note here, so the title and the hint appear, unlike in the tall
    // layout, which shows the blank lines as they are.
    Inspector medium(NotesWidget{{116, 52}, " \n\t\n", 0, Date(0)}.body(), {116, 52});
    EXPECT_TRUE(medium.find("Quick Note"));
    EXPECT_TRUE(medium.find("Click to write. It's saved as you type."));
    Inspector tall(NotesWidget{{52, 104}, "", 0, Date(0)}.body(), {52, 104});
    auto placeholder = tall.get("Quick Note");
    EXPECT_EQ(tall.font(placeholder).weight, Weight::semibold);
}

// Registers the widget the way the app looks it up, by its kind, so these tests cover the
// registration as well as the views.
class QuickNoteRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        // Installed before registering, so the card and the popup find the in-memory settings and
        // not the user's.
        UserDefaults::setStandard(UserDefaults::inMemory("notes-views-tests"));
        registerQuickNoteWidget();
    }
    void TearDown() override {
        // The registries are shared by the whole process, so a registration left behind would
        // reach into other tests. The standard settings are put back last.
        WidgetRegistry::shared().registerCard(DockWidgetKind::notes, nullptr);
        WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::notes, nullptr);
        UserDefaults::resetStandard();
    }
    // Builds new content on each call, reflecting the settings at that moment.
    View popup() {
        WidgetConfiguration configuration;
        configuration.kind = DockWidgetKind::notes;
        return WidgetPopupContent::shared().content(WidgetPopupContext{configuration, nullptr, std::nullopt});
    }
    ManualClock clock;
};

TEST_F(QuickNoteRegistration, ThePopupSavesEveryChangeAndCopiesTheNote) {
    Inspector empty(popup(), {520, 360});
    EXPECT_TRUE(empty.find("0 characters"));
    EXPECT_FALSE(empty.isEnabled(empty.get(TestId{"notes.copy"})));
    // Opening the popup must not count as an edit, or merely looking at the note would change its
    // "Edited" text.
    EXPECT_EQ(QuickNote::edited(*UserDefaults::standard()), 0); // showing writes nothing

    // No save step follows the typing: the note and its time have to be in the settings as soon as
    // the text changes.
    empty.type(empty.get(TestId{"notes.editor"}), groceries);
    EXPECT_EQ(QuickNote::note(*UserDefaults::standard()), groceries);
    EXPECT_DOUBLE_EQ(QuickNote::edited(*UserDefaults::standard()), clock.now().secondsSince1970);

    // Adds an emoji with a variation selector and an accented letter, to test the count and the
    // copy beyond plain ASCII.
    QuickNote::edit(*UserDefaults::standard(), groceries + " \u2615\ufe0f caf\u00e9", clock.now());
    View written = popup();
    // The popup's 520 by 360 plus 16 points of padding on each side gives 552 by 392.
    ASSERT_TRUE(writePng(written.padding(16).background(backdrop()).colorScheme(ColorScheme::dark), {552, 392}, 2,
                         pngPath("QuickNotePopup")));
    Inspector inspector(written, {520, 360});
    // The list has 76 characters, its five line breaks included, and the addition has 7: two
    // spaces, the cup as one and the four letters of the word.
    EXPECT_TRUE(inspector.find("83 characters"));
    auto copy = inspector.get(TestId{"notes.copy"});
    EXPECT_TRUE(inspector.isEnabled(copy));
    inspector.tap(copy);
    EXPECT_EQ(Services::shared().pasteboard().text(),
              std::optional<std::string>(groceries + " \u2615\ufe0f caf\u00e9"));
}

TEST_F(QuickNoteRegistration, TheCardReadsTheSettings) {
    // 59 seconds is the last age that still reads as "now"; at 60 the text would be "Edited 1
    // minute ago".
    QuickNote::edit(*UserDefaults::standard(), groceries, clock.now() - 59);
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::notes;
    View card = WidgetRegistry::shared().view(configuration, {240, 60}, std::nullopt, 1, 12);
    ASSERT_TRUE(writePng(card.padding(10).background(backdrop()), {260, 80}, 3, pngPath("QuickNoteRegisteredCard")));
    Inspector inspector(card, {240, 60});
    EXPECT_TRUE(inspector.find("Edited now \u00b7 6 lines"));
    QuickNote::clear(*UserDefaults::standard());
    // The edit time survives clear(), yet the card shows the hint and no age, since an empty note
    // decides the layout's content. A new view is needed to read the cleared settings.
    Inspector cleared(WidgetRegistry::shared().view(configuration, {240, 60}, std::nullopt, 1, 12), {240, 60});
    EXPECT_TRUE(cleared.find("Click to write. It's saved as you type, and its first lines show here."));
}

} // namespace
} // namespace harbex
