/*
 * Lays out widget cards, their parts, the popup and its settings without a window, writes pictures
 * of many of them, and checks what they contain. Most tests build a view, measure it with an open
 * proposal and hand view and size to an Inspector, which finds elements by text or test id and can
 * tap them or press keys. State lives in the editor and in in-memory defaults, so a test that
 * changes either builds a new view to see the result. Content registered in the shared popup
 * registry has to be taken out again.
 */
#include "Foundation/MainQueue.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Snapshot.h"
#include "Widgets/Framework/AIFittingText.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetParts.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetPopupView.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Framework/WorldClockZones.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;

// Creates the folder on each call, so every test can run alone and in any order.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// A backdrop like a desktop, so the cards' glass and shadows read.
View backdrop(ColorScheme scheme) {
    return Rectangle().fill(
        LinearGradient{{{scheme == ColorScheme::dark ? Color(0.16, 0.2, 0.32) : Color(0.62, 0.74, 0.9), 0},
                        {scheme == ColorScheme::dark ? Color(0.3, 0.16, 0.26) : Color(0.92, 0.8, 0.72), 1}},
                       {0, 0},
                       {1, 1}});
}

// Leaves everything but kind, size and style at its default; without a style, the kind's own
// default applies.
WidgetConfiguration configured(DockWidgetKind kind, WidgetSize size, std::optional<WidgetStyle> style = std::nullopt) {
    WidgetConfiguration c;
    c.kind = kind;
    c.size = size;
    c.style = style;
    return c;
}

// Every kind in every size it allows, as the dock draws them at an icon size of 52.
View cardSheet(ColorScheme scheme, double iconSize) {
    std::vector<View> rows;
    for (auto kind : DockWidgetKinds::allCases) {
        std::vector<View> cards;
        for (auto size : sizes(kind)) {
            // Card size and corner radius come from the settings panel's preview helpers, so the
            // sheet follows the sizes shown there.
            const Size card = WidgetSettingsPanel::previewSize(iconSize, size, false);
            cards.push_back(WidgetRegistry::shared().view(configured(kind, size), card, std::nullopt, 1,
                                                          WidgetSettingsPanel::previewCornerRadius(card),
                                                          {.scheme = scheme}));
        }
        rows.push_back(HStack(Alignment::center, 14, std::move(cards))
                           .frame(Frame{.width = 460, .alignment = Alignment::leading}));
    }
    // The first eleven kinds fill the left column and the rest the right one. With fewer than
    // eleven kinds, begin() + 11 would run past the end.
    std::vector<View> left(rows.begin(), rows.begin() + 11), right(rows.begin() + 11, rows.end());
    return HStack(Alignment::top, 24, {VStack(Alignment::leading, 12, left), VStack(Alignment::leading, 12, right)})
        .padding(24)
        .background(backdrop(scheme));
}

// The layout shows the first candidate that fits the room it really gives, whole and
// at full size, though the caller told no width ("Apps 87%", not "Apps 87% · System 1…").
TEST(AIFittingTextLayout, TheRoomTheLayoutGivesPicksTheCandidate) {
    const Font font = Font::system(11, Weight::medium);
    const std::vector<std::string> candidates{"Apps 87% · System 12%", "Apps 87%", "8 cores"};
    // Measures with the same font and line limit as the text under test; with another font the
    // rooms below would not match the candidates.
    auto natural = [&](const std::string& text) {
        return sizeThatFits(Text(text).font(font).lineLimit(1), Proposal{}).width;
    };
    struct Case {
        double room;
        std::size_t shown;
    };
    // Each room lies between two candidates' widths: too narrow for one, wide enough for the next.
    // If the widths were 120, 50 and 40, the rooms would be 122, 85 and 45. This works only while
    // each candidate is wider than the one after it.
    const std::vector<Case> cases{{natural(candidates[0]) + 2, 0},
                                  {(natural(candidates[0]) + natural(candidates[1])) / 2, 1},
                                  {(natural(candidates[1]) + natural(candidates[2])) / 2, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        Inspector inspector(
            HStack(Alignment::center, 0, {AIFittingText{candidates, font}.body().testId("detail"), Spacer(0)})
                .frame(c.room, 20, Alignment::leading),
            {c.room, 20});
        // A width equal to the candidate's natural one shows that it was neither cut short nor
        // scaled down.
        EXPECT_NEAR(inspector.frame(inspector.get(TestId{"detail"})).width(), natural(candidates[c.shown]), 0.5);
    }
}

TEST(WidgetFrameworkRender, CardsOfEveryKindInEverySizeInOneSheet) {
    for (const auto scheme : {ColorScheme::dark, ColorScheme::light}) {
        const View sheet = cardSheet(scheme, 52);
        const Size size = sizeThatFits(sheet, Proposal{});
        // Two columns of 460, the gap of 24 and the padding of 24 on both sides make 992; a single
        // column would stay well below the bound.
        EXPECT_GT(size.width, 900);
        ASSERT_TRUE(
            writePng(sheet, size, 2, pngPath(scheme == ColorScheme::dark ? "WidgetCardsDark" : "WidgetCardsLight")));
        // Each card's title reaches the sheet.
        Inspector inspector(sheet, size);
        // Searches by title rather than by picture, so a kind whose card lacks its title fails by
        // name.
        for (auto kind : DockWidgetKinds::allCases)
            EXPECT_TRUE(inspector.find(std::string(title(kind)))) << rawValue(kind);
    }
}

TEST(WidgetFrameworkRender, WidgetPartsAtTwoUnits) {
    // Passed to every part below, so they are all drawn at the same scale.
    const double u = 2;
    View parts =
        VStack(
            Alignment::leading, 10,
            {
                WidgetHeader{{"Memory pressure", "Memory"}, {"16 GB"}, u}.body(),
                HStack(Alignment::top, 16,
                       {
                           WidgetStat{{"Used"}, {"42%"}, Color::green, 14, u}.body(),
                           WidgetRingStat{0.72, Color::orange, {"Battery"}, {"72%"}, std::string("72"), 18, u}.body(),
                       }),
                WidgetChart{{{{0.1, 0.4, 0.3, 0.8, 0.6, 0.9, 0.5}, Color::blue, true},
                             {{0.2, 0.1, 0.2, 0.3, 0.2, 0.25, 0.3}, Color::orange, false}},
                            1,
                            u}
                    .body()
                    .frame(200, 60),
                WidgetPartsBar{{{0.003, Color::red}, {0.45, Color::blue}, {0.2, Color::purple}, {0.005, Color::orange}},
                               u}
                    .body(200),
                HStack(Alignment::center, 12,
                       {WidgetKey{Color::blue, {"Apps"}, u}.body(), WidgetKey{Color::purple, {"System"}, u}.body()}),
            })
            .padding(20)
            .frame(260, 300, Alignment::topLeading)
            .background(widgetCardBackground(24, {}, ColorScheme::dark))
            .colorScheme(ColorScheme::dark)
            .padding(20)
            .background(backdrop(ColorScheme::dark));
    // The frame of 260 by 300 plus 20 of padding on each side gives exactly this size.
    ASSERT_TRUE(writePng(parts, {300, 340}, 2, pngPath("WidgetParts")));
    Inspector inspector(parts, {300, 340});
    // The header gets a long and a short title and may show either, depending on the room it has.
    EXPECT_TRUE(inspector.find("Memory pressure") || inspector.find("Memory"));
}

// Shared setup for the popup tests. Editors made here use the same home, so a callback set on it
// sees their saves, and the views read the fixture's own defaults.
struct PopupFixture : ::testing::Test {
    // Members are initialized before the constructor's body runs, so defaults can be used here
    // although it is declared further down. Storing the cities makes the world clock's rows
    // independent of any fallback.
    PopupFixture() { defaults->set(WidgetSettings::worldClockZones.name, std::string(WorldClockZones::defaultValue)); }
    std::shared_ptr<WidgetEditor> editorFor(WidgetConfiguration c) {
        auto editor = std::make_shared<WidgetEditor>(std::move(c), home, 52);
        return editor;
    }
    // Builds a new view on each call; what has to last from one view to the next, such as the
    // settings side being open, is kept in the editor.
    WidgetPopupView popupView(std::shared_ptr<WidgetEditor> editor, bool dark = true) {
        WidgetPopupView view;
        view.editor = editor;
        view.glass.dark = dark;
        view.settings.defaults = defaults;
        view.settings.card.scheme = dark ? ColorScheme::dark : ColorScheme::light;
        return view;
    }
    // Declared first, so it exists before the other members and is destroyed after them.
    ManualClock clock;
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("popup");
    std::shared_ptr<WidgetHome> home = std::make_shared<WidgetHome>();
};

TEST_F(PopupFixture, PopupWithContentAndWithSettings) {
    auto editor = editorFor(configured(DockWidgetKind::system, WidgetSize::medium));
    const View content = popupView(editor).body();
    const Size size = sizeThatFits(content, Proposal{});
    // The card is 548 by 420; the 96 is a margin of 48 on each of two opposite sides.
    EXPECT_DOUBLE_EQ(size.width, 548 + 96);
    EXPECT_DOUBLE_EQ(size.height, 420 + 96);
    ASSERT_TRUE(writePng(content.background(backdrop(ColorScheme::dark)), size, 2, pngPath("WidgetPopupContent")));
    Inspector contentInspector(content, size);
    EXPECT_TRUE(contentInspector.find(TestId{"popup.activityMonitor"}));

    // The same editor is used again, so only this flag separates the two views.
    editor->showingSettings = true;
    const View settings = popupView(editor).body();
    const Size settingsSize = sizeThatFits(settings, Proposal{});
    EXPECT_DOUBLE_EQ(settingsSize.height, 420 + 96) << "settings keep the fixed height";
    ASSERT_TRUE(
        writePng(settings.background(backdrop(ColorScheme::dark)), settingsSize, 2, pngPath("WidgetPopupSettings")));
    Inspector inspector(settings, settingsSize);
    EXPECT_TRUE(inspector.find("Customize " + std::string(title(DockWidgetKind::system))));
    EXPECT_FALSE(inspector.find(TestId{"popup.activityMonitor"})) << "not in settings mode";
    // The system kind has no network section of its own: it shares the choice of the network kind.
    EXPECT_TRUE(inspector.find("Network"));
    EXPECT_TRUE(inspector.find("Remove Widget"));
}

TEST_F(PopupFixture, ClockSettingsInLightWithTheWorldClockAndAShownForNowFooter) {
    auto editor = editorFor(configured(DockWidgetKind::clock, WidgetSize::large, WidgetStyle::analog));
    editor->showingSettings = true;
    auto view = popupView(editor, false);
    // The configured size is large, but the dock is said to show small. That difference brings up
    // the footer checked below.
    view.settings.shownSizes[editor->widget.get().id] = WidgetSize::small;
    const View settings = view.body();
    const Size size = sizeThatFits(settings, Proposal{});
    ASSERT_TRUE(
        writePng(settings.background(backdrop(ColorScheme::light)), size, 2, pngPath("WidgetPopupClockSettings")));
    Inspector inspector(settings, size);
    EXPECT_TRUE(inspector.find("Shown small for now, to make room in the Dock. It grows back once there's space."));
}

TEST_F(PopupFixture, TheStylePickerChangesTheWorkingConfigurationAndSaves) {
    std::vector<WidgetConfiguration> saved;
    // Collects each save, so the test can tell one write from several.
    home->updateWidget = [&](const WidgetConfiguration& c) { saved.push_back(c); };
    auto editor = editorFor(configured(DockWidgetKind::calendar, WidgetSize::medium));
    editor->showingSettings = true;
    const View settings = popupView(editor).body();
    Inspector inspector(settings, sizeThatFits(settings, Proposal{}));
    inspector.tap(inspector.get(std::string(title(WidgetStyle::month))));
    // The choice must reach both the editor's working copy and the home, and the home exactly
    // once.
    EXPECT_EQ(editor->widget.get().style, WidgetStyle::month);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].style, WidgetStyle::month);
}

TEST_F(PopupFixture, TheSettingsButtonSwitchesToSettingsAndBack) {
    auto editor = editorFor(configured(DockWidgetKind::notes, WidgetSize::medium));
    for (const bool expected : {true, false}) {
        // Built anew in each pass, so the second tap falls on the button as the settings side
        // draws it.
        const View view = popupView(editor).body();
        Inspector inspector(view, sizeThatFits(view, Proposal{}));
        inspector.tap(inspector.get(TestId{"popup.settingsButton"}));
        EXPECT_EQ(editor->showingSettings.get(), expected);
    }
}

} // namespace
} // namespace harbex

namespace harbex {
namespace {

using namespace ui;

// Builds the sections of one kind as a form, outside any popup. All views of a test read the same
// defaults, so what a tap stores shows up in the next view built.
struct KindOptionsViews : ::testing::Test {
    std::shared_ptr<UserDefaults> defaults = UserDefaults::inMemory("options");
    View sectionsOf(DockWidgetKind kind, std::optional<WidgetStyle> style = std::nullopt) {
        return groupedForm(KindOptions::shared().sections({kind, true, style, KindOptions::Part::specific, defaults}))
            .frameWidth(520);
    }
};

TEST_F(KindOptionsViews, ClearNoteIsDisabledOnlyForAnEmptyNoteAndKeepsTheEditTime) {
    const View empty = sectionsOf(DockWidgetKind::notes);
    Inspector emptyInspector(empty, {520, 200});
    EXPECT_FALSE(emptyInspector.isEnabled(emptyInspector.get(TestId{"options.notes.clear"})));

    // A single space counts as a note: the button looks at the text as it is, without trimming.
    defaults->set("quickNote", std::string(" "));
    // A recognizable time, so that any rewrite of it during clearing would show.
    defaults->set("quickNoteEdited", 42.0);
    const View spaces = sectionsOf(DockWidgetKind::notes);
    Inspector inspector(spaces, {520, 200});
    const auto clear = inspector.get(TestId{"options.notes.clear"});
    EXPECT_TRUE(inspector.isEnabled(clear));
    inspector.tap(clear);
    EXPECT_EQ(defaults->string("quickNote"), "");
    EXPECT_EQ(defaults->doubleValue("quickNoteEdited"), 42.0);
}

TEST_F(KindOptionsViews, WeatherRowsBindTheirSettings) {
    const View view = sectionsOf(DockWidgetKind::weather);
    Inspector inspector(view, {520, 200});
    EXPECT_TRUE(inspector.find("City"));
    inspector.tap(inspector.get("Fahrenheit"));
    // The key has to exist first; otherwise the false below could come from a missing setting
    // rather than from the tap.
    ASSERT_TRUE(defaults->object("useMetricUnits"));
    EXPECT_FALSE(defaults->boolValue("useMetricUnits"));
}

TEST_F(KindOptionsViews, RemovingTheLastCityHidesTheWorldClock) {
    defaults->set(WidgetSettings::worldClockZones.name, std::string("Asia/Tokyo"));
    const View view = sectionsOf(DockWidgetKind::clock, WidgetStyle::digital);
    Inspector inspector(view, {520, 200});
    inspector.tap(inspector.get(TestId{"options.worldClock.remove.Asia/Tokyo"}));
    EXPECT_EQ(defaults->string(WidgetSettings::worldClockZones.name), "");
    // The first view was built from the old list, so the sections are asked for again after the
    // removal.
    const View after = sectionsOf(DockWidgetKind::clock, WidgetStyle::digital);
    Inspector afterInspector(after, {520, 200});
    EXPECT_FALSE(afterInspector.find("World Clock"));
}

TEST_F(PopupFixture, CommandCommaSwitchesToSettingsAndBack) {
    auto editor = editorFor(configured(DockWidgetKind::weather, WidgetSize::medium));
    for (const bool expected : {true, false}) {
        const View view = popupView(editor).body();
        Inspector inspector(view, sizeThatFits(view, Proposal{}));
        // press() must report the key as handled, on the content side in the first pass and on the
        // settings side in the second.
        EXPECT_TRUE(inspector.press({",", KeyModifier::command}));
        EXPECT_EQ(editor->showingSettings.get(), expected);
    }
}

} // namespace
} // namespace harbex

namespace harbex {
namespace {

TEST_F(PopupFixture, TheWholeSettingsFormOfAWeatherWidget) {
    auto editor = editorFor(configured(DockWidgetKind::weather, WidgetSize::medium));
    auto view = popupView(editor);
    // The other tests go through the popup's body(); here the panel's sections are asked for
    // directly, so the panel needs its editor set by hand.
    view.settings.editor = editor;
    const View form = groupedForm(view.settings.formSections())
                          .padding(16)
                          .frameWidth(552)
                          .background(RoundedRectangle(22, CornerStyle::continuous).fill(Color(0.17, 0.17, 0.19)))
                          .colorScheme(ColorScheme::dark);
    // The form is measured outside the popup's fixed height, so the picture holds all of it at
    // once.
    const Size size = sizeThatFits(form, Proposal{});
    ASSERT_TRUE(writePng(form, size, 2, pngPath("WidgetSettingsFormWeather")));
    Inspector inspector(form, size);
    EXPECT_TRUE(inspector.find("Remove Widget"));
    EXPECT_TRUE(inspector.find("Empty uses your current location"));
}

} // namespace
} // namespace harbex

namespace harbex {
namespace {

TEST_F(PopupFixture, AGrowingKindSizesToItsContentButItsSettingsKeepTheFixedHeight) {
    // Optional, so that a builder that never ran differs from one that was offered a height.
    std::optional<double> offered;
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::battery, [&](const WidgetPopupContext& c) {
        offered = c.maxContentHeight;
        return Rectangle().fill(Color::green).frameHeight(200);
    });
    auto editor = editorFor(configured(DockWidgetKind::battery, WidgetSize::medium));
    // The limit is above the test content's 200, so the popup takes the content's height and is
    // not capped.
    editor->maxContentHeight = 480;
    ASSERT_TRUE(popupGrowsToFit(DockWidgetKind::battery));
    const Size grown = sizeThatFits(popupView(editor).body(), Proposal{});
    // Comes to 356, of which 200 is the registered content and 96 the outer margins. It is less
    // than the fixed 516, so the popup can also be smaller than the usual one.
    EXPECT_DOUBLE_EQ(grown.height, 24 + 8 + 200 + 28 + 96);
    EXPECT_EQ(offered, 480);
    editor->showingSettings = true;
    EXPECT_DOUBLE_EQ(sizeThatFits(popupView(editor).body(), Proposal{}).height, 420 + 96);
    // The registry is shared and the builder refers to a local variable, so it must not stay
    // behind for later tests.
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::battery, nullptr);
}

} // namespace
} // namespace harbex
