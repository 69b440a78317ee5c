/*
 * Renders the gallery, looks up texts in it and writes PNG files, then drives its window and a
 * live scene. A fixture owns a gallery state on a manual clock and builds view inputs that point
 * at it, so a change to the state shows up in the next view built. The window tests check that
 * closing drops the state and that a key press reaches the close callback. The last test scrolls
 * the detail pane and checks its offset after another kind is chosen.
 */
#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Gallery/GalleryRules.h"
#include "Widgets/Gallery/Views/WidgetGalleryView.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

// The build has to define HARBEX_PNG_DIR as a string. The tests check that the images can be
// written there, not what they look like.
const std::string pngDir = HARBEX_PNG_DIR;

// Stands in for the registry's card until the widget families draw their own.
ui::View demoCard(const WidgetConfiguration& configuration, Size size) {
    using namespace ui;
    // The style's title takes the place of the kind's when a style is set; a small card shows the
    // symbol alone.
    std::string caption(title(configuration.kind));
    if (configuration.style)
        caption = std::string(title(*configuration.style));
    return ZStack(
               {
                   Rectangle().fill(LinearGradient{{{Color(0.20, 0.22, 0.30), 0}, {Color(0.10, 0.11, 0.16), 1}}}),
                   HStack(Alignment::center, 6,
                          {Symbol(std::string(symbol(configuration.kind))).font(Font::system(size.height * 0.3)),
                           when(configuration.size != WidgetSize::small,
                                [&] { return Text(caption).font(Font::system(11, Weight::semibold)).lineLimit(1); })})
                       .foregroundStyle(Color::white),
               })
        .frame(size.width, size.height);
}

struct GalleryFixture : ::testing::Test {
    ManualClock clock;
    std::vector<std::string> added;
    // Captures this, so the state must not outlive the fixture. The list it appends to is declared
    // earlier, and is therefore ready before the state and destroyed after it.
    WidgetGalleryState state{{[this](DockWidgetKind k, WidgetSize s, std::optional<WidgetStyle> style) {
                                  added.push_back(GalleryRules::previewKey(k, style, s));
                              },
                              [] { return false; }, [] {}}};
    WidgetGalleryInputs inputs() {
        WidgetGalleryInputs in;
        // A plain pointer: the fixture keeps ownership, and copies of the inputs share the one
        // state.
        in.state = &state;
        in.widgets = WidgetConfiguration::list(std::nullopt);
        in.card = demoCard;
        return in;
    }
};

} // namespace

TEST_F(GalleryFixture, RendersTheCardAndAddsThePreviewClicked) {
    const Size size{948, 648};
    EXPECT_EQ(state.selected.get(), DockWidgetKind::activity); // the first kind a user may add
    state.selected = DockWidgetKind::clock;
    {
        ui::Inspector inspector(WidgetGalleryView(inputs()), size);
        EXPECT_TRUE(inspector.find("Widgets"));
        EXPECT_TRUE(inspector.find("Click a widget to add it to the Dock."));
        EXPECT_TRUE(inspector.find("Digital"));
        EXPECT_TRUE(inspector.find("Pomodoro"));
    }
    EXPECT_TRUE(FileSystem::createDirectories(pngDir));
    ASSERT_TRUE(ui::writePng(WidgetGalleryView(inputs()), size, 1, pngDir + "/WidgetGallery.png"));

    // The clock isn't advanced after this, so the second image is drawn while the check of the add
    // is still set.
    state.add(DockWidgetKind::clock, WidgetStyle::analog, WidgetSize::medium);
    EXPECT_EQ(added, (std::vector<std::string>{"clock|analog|medium"}));
    ASSERT_TRUE(ui::writePng(WidgetGalleryView(inputs()), size, 1, pngDir + "/WidgetGalleryAdded.png"));
}

TEST_F(GalleryFixture, SearchInTheSidebarAndAPresentKindIsDimmed) {
    const Size size{948, 648};
    state.setQuery("cpu");
    // Activity is selected from the start and matches cpu too, so the search leaves it selected;
    // the cpu kind has to be chosen by hand.
    state.selected = DockWidgetKind::cpu;
    auto in = inputs();
    WidgetConfiguration cpu;
    cpu.kind = DockWidgetKind::cpu;
    // Changes this copy of the inputs alone. The entry is what adds the second sentence to the
    // blurb looked up below.
    in.widgets.push_back(cpu);
    ui::Inspector inspector(WidgetGalleryView(in), size);
    EXPECT_TRUE(inspector.find("Activity"));
    EXPECT_TRUE(inspector.find("CPU Temperature"));
    EXPECT_FALSE(inspector.find("Network"));
    EXPECT_TRUE(inspector.find("How busy the processor is. It's in the Dock already."));
    ASSERT_TRUE(ui::writePng(WidgetGalleryView(in), size, 1, pngDir + "/WidgetGallerySearch.png"));

    // The inputs are reused as they are: their pointer leads to the state, where the new query is
    // read.
    state.setQuery("zzz");
    ui::Inspector none(WidgetGalleryView(in), size);
    EXPECT_TRUE(none.find("No widget matches \u201Czzz\u201D."));
    EXPECT_EQ(state.selected.get(), DockWidgetKind::cpu);

    // The lock notice comes from the inputs; the state's own lock callback goes on answering
    // false.
    in.locked = true;
    state.setQuery("");
    ui::Inspector locked(WidgetGalleryView(in), size);
    EXPECT_TRUE(locked.find("The layout is locked: unlock it to add widgets."));
}

#include "Widgets/Gallery/Views/GalleryPanelWindow.h"

TEST(GalleryPanelWindowTests, EveryOpeningStartsAfresh) {
    ManualClock clock;
    GalleryPanelWindow window(
        {[](DockWidgetKind, WidgetSize, std::optional<WidgetStyle>) {}, [] { return false; }, [] {}},
        [](WidgetGalleryState& state) {
            WidgetGalleryInputs in;
            in.state = &state;
            in.card = demoCard;
            return in;
        });
    WidgetGalleryController controller(window);
    controller.toggle(Rect{{0, 0}, {1000, 700}});
    ASSERT_TRUE(window.state());
    window.state()->setQuery("cpu");
    clock.advance(1);
    controller.toggle(Rect{{0, 0}, {1000, 700}});
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.state(), nullptr);
    // Needed because a toggle shortly after a close is ignored; without the wait the panel would
    // stay shut and state() would be null below.
    clock.advance(1);
    controller.toggle(Rect{{0, 0}, {1000, 700}});
    EXPECT_EQ(window.state()->query.get(), "");
    EXPECT_EQ(window.state()->selected.get(), DockWidgetKind::activity);
}

#include "UI/Qt/Scene.h"
#include "UI/Qt/Windows.h"

#include <QTest>
#include <QWindow>

// Escape pressed in the shown gallery closes it, as Done does.
TEST(GalleryPanelWindowTests, EscapeClosesTheGallery) {
    ManualClock clock;
    int closes = 0;
    GalleryPanelWindow window(
        {[](DockWidgetKind, WidgetSize, std::optional<WidgetStyle>) {}, [] { return false; }, [] {}},
        [&](WidgetGalleryState& state) {
            WidgetGalleryInputs in;
            in.state = &state;
            in.card = demoCard;
            in.close = [&] { ++closes; };
            return in;
        });
    // Presented without a controller: the close callback merely counts, and the test dismisses the
    // window itself at the end.
    window.present(Rect{{0, 0}, {948, 648}}, {});
    ASSERT_NE(window.panel(), nullptr);
    QWindow* native = window.panel()->windowHandle();
    ASSERT_NE(native, nullptr);
    window.panel()->scene().update();
    QTest::keyClick(native, Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(closes, 1);
    window.dismiss();
}

// Every kind chosen in the sidebar shows its detail pane from the top, also one
// scrolled down before.
TEST_F(GalleryFixture, TheDetailPaneStartsAtTheTopForEveryKindChosen) {
    ui::Scene scene([&] { return WidgetGalleryView(inputs()); }, {948, 648});
    scene.update();
    ui::Inspector inspector(scene);
    // The sidebar's row of the title: the leftmost text that reads so.
    const auto choose = [&](const char* title) {
        auto found = inspector.findAll(title);
        // A failed ASSERT leaves this lambda but not the test, which then goes on with the old
        // selection.
        ASSERT_FALSE(found.empty()) << title;
        std::sort(found.begin(), found.end(), [&](const ui::Element& a, const ui::Element& b) {
            return inspector.frame(a).minX() < inspector.frame(b).minX();
        });
        inspector.tap(found.front());
        scene.update();
    };
    // Looked up anew at each use, because choosing a kind may replace the pane's element.
    const auto detail = [&] { return inspector.find(ui::TestId{"gallery.detail"}); };
    choose("Clock");
    ASSERT_TRUE(detail());
    inspector.scroll(*detail(), 0, 400);
    scene.advance(1);
    scene.update();
    // Makes sure there is something to reset; with an offset of 0 here the checks below would
    // prove nothing.
    ASSERT_GT(inspector.scrollOffset(*detail()).y, 0) << "the clock's pane scrolled down";
    choose("Calendar");
    ASSERT_EQ(state.selected.get(), DockWidgetKind::calendar);
    EXPECT_EQ(inspector.scrollOffset(*detail()).y, 0);
    choose("Clock");
    EXPECT_EQ(inspector.scrollOffset(*detail()).y, 0) << "built anew, not where it was left";
}
