/*
 * Checks the quick toggles' tile, popup, options form and registration by building each view from
 * a plain state value and callbacks that record what they are given. An Inspector finds elements
 * by test id or text and taps them, while a Scene takes pointer events at exact points. Most tests
 * touch no store: a press is judged by the callback it makes, not by a change of state. The last
 * test joins the parts, going from the widget registry through the shared store to the simulated
 * system. Some tests also write pictures of the views and require only that writing succeeds.
 */
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PreferencesDomains.h"
#include "Support/TemporaryFolder.h"
#include "UI/Qt/Inspector.h"
#include "UI/Qt/Layout.h"
#include "UI/Qt/Scene.h"
#include "UI/Qt/Snapshot.h"
#include "UI/Services.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Toggles/QuickToggleStore.h"
#include "Widgets/Toggles/Views/QuickTogglesViews.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace harbex {
namespace {

using namespace ui;
using Q = QuickToggle;

// The folder is made on demand, and one that already exists is no error, so tests can run in any
// order. A later run with the same name uses the same path.
std::string pngPath(const std::string& name) {
    std::filesystem::create_directories(HARBEX_PNG_DIR);
    return std::string(HARBEX_PNG_DIR) + "/" + name + ".png";
}

// All switches in case order, used both as a tile's shown list and to go through the possible
// button ids.
const std::vector<Q> all(std::begin(QuickToggles::allCases), std::end(QuickToggles::allCases));

// The padding goes around the fixed frame, so the content is laid out at exactly the given size
// and the card grows by 12 each way: 52x52 becomes 64x64.
View card(View content, Size size) {
    return content.frame(size.width, size.height)
        .padding(6)
        .background(RoundedRectangle(14, CornerStyle::continuous).fill(Color(0.1, 0.1, 0.12)));
}

// Looks up one id per switch, so it counts different switches with a button: a switch shown twice
// would still count once.
int buttonsIn(Inspector& inspector) {
    int count = 0;
    for (Q toggle : all)
        if (inspector.find(TestId{"quickToggles.button." + QuickToggles::rawValue(toggle)}))
            ++count;
    return count;
}

TEST(QuickTogglesWidgetLayout, ProportionsPickTheGridOrARowOfFourOrSix) {
    struct Case {
        Size size;
        QuickTogglesWidget::Layout layout;
        std::size_t capacity;
    };
    using L = QuickTogglesWidget::Layout;
    // The sizes sit close to where the result changes. At height 52, width 155 is a ratio of 2.98
    // and holds four, while 156 is exactly 3 and holds six. Width 77 (1.48) is still a grid and
    // 104 (2) is a row. Tall tiles stay a grid of four however tall they are.
    const std::vector<Case> cases = {
        {{52, 52}, L::grid, 4}, {{77, 52}, L::grid, 4}, {{104, 52}, L::row, 4},  {{155, 52}, L::row, 4},
        {{156, 52}, L::row, 6}, {{300, 52}, L::row, 6}, {{52, 156}, L::grid, 4}, {{52, 79}, L::grid, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.width) + "x" + std::to_string(c.size.height));
        EXPECT_EQ(QuickTogglesWidget::layout(c.size), c.layout);
        EXPECT_EQ(QuickTogglesWidget::capacity(c.size), c.capacity);
    }
}

TEST(QuickTogglesWidgetRender, EachLayoutShowsItsShareOfTheShownSwitches) {
    QuickTogglesState state;
    state.states = {{Q::keepAwake, true}, {Q::wifi, true}, {Q::bluetooth, true}, {Q::darkMode, false}};
    state.unavailable = {Q::mute};
    // Has no callbacks, which is enough as long as nothing is pressed.
    const QuickToggleActions actions;
    // Fewer switches than the grid's four places, and not in case order.
    const std::vector<Q> two = {Q::wifi, Q::keepAwake};
    View sheet = VStack(Alignment::leading, 14,
                        {
                            HStack(Alignment::center, 14,
                                   {
                                       card(QuickTogglesWidget{{52, 52}, all, state, actions}.body(), {52, 52}),
                                       card(QuickTogglesWidget{{52, 52}, two, state, actions}.body(), {52, 52}),
                                       card(QuickTogglesWidget{{52, 110}, all, state, actions}.body(), {52, 110}),
                                   }),
                            card(QuickTogglesWidget{{116, 52}, all, state, actions}.body(), {116, 52}),
                            card(QuickTogglesWidget{{240, 52}, all, state, actions}.body(), {240, 52}),
                        })
                     .padding(20)
                     .background(Rectangle().fill(Color(0.16, 0.2, 0.32)))
                     .colorScheme(ColorScheme::dark);
    // The sheet holds the same button ids several times over, so the checks below inspect one tile
    // each instead of this view.
    ASSERT_TRUE(writePng(sheet, sizeThatFits(sheet, Proposal{}), 3, pngPath("QuickTogglesTiles")));

    Inspector square(QuickTogglesWidget{{52, 52}, all, state, actions}.body(), {52, 52});
    EXPECT_EQ(buttonsIn(square), 4);
    EXPECT_FALSE(square.find("Awake")); // the grid has no labels
    Inspector fewer(QuickTogglesWidget{{52, 52}, two, state, actions}.body(), {52, 52});
    EXPECT_EQ(buttonsIn(fewer), 2);
    // 116 by 52 is a ratio of 2.23, so a row of four: keepAwake, darkMode, mute and wifi.
    // Bluetooth is fifth in the list and is left out.
    Inspector medium(QuickTogglesWidget{{116, 52}, all, state, actions}.body(), {116, 52});
    EXPECT_EQ(buttonsIn(medium), 4);
    EXPECT_TRUE(medium.find("Awake"));
    EXPECT_TRUE(medium.find("Wi-Fi"));
    EXPECT_FALSE(medium.find("Bluetooth"));
    Inspector large(QuickTogglesWidget{{240, 52}, all, state, actions}.body(), {240, 52});
    EXPECT_EQ(buttonsIn(large), 6);
    // The tile uses a short label, "Icons", where the full title is "Hide Desktop Icons".
    EXPECT_TRUE(large.find("Icons"));
    // A stored order other than case order is kept by the tile.
    Inspector ordered(QuickTogglesWidget{{116, 52}, {Q::wifi, Q::mute}, state, actions}.body(), {116, 52});
    // Mute precedes Wi-Fi in case order, so a tile that sorted its switches would put it on the
    // left and fail here.
    EXPECT_LT(ordered.frame(ordered.get("Wi-Fi")).minX(), ordered.frame(ordered.get("Mute")).minX());
}

TEST(QuickToggleButtonTest, APressFlipsTheSwitchAndAnUnavailableOneIsDisabledAndDimmed) {
    QuickTogglesState state;
    state.states = {{Q::wifi, true}};
    state.unavailable = {Q::bluetooth};
    state.bluetoothAllowed = false;
    std::vector<std::pair<Q, bool>> calls;
    QuickToggleActions actions;
    // Only records the request. The state stays as it was, so each press below is judged against
    // the same state.
    actions.set = [&calls](Q toggle, bool on) { calls.emplace_back(toggle, on); };
    Inspector inspector(QuickTogglesWidget{{240, 52}, all, state, actions}.body(), {240, 52});
    inspector.tap(inspector.get(TestId{"quickToggles.button.wifi"}));
    inspector.tap(inspector.get(TestId{"quickToggles.button.darkMode"}));
    inspector.tap(inspector.get(TestId{"quickToggles.button.bluetooth"}));
    // A press asks for the opposite of the state shown: Wi-Fi is on, so false. Dark Mode has no
    // entry in states, which counts as off, so true. The tap on Bluetooth makes no call at all.
    EXPECT_EQ(calls, (std::vector<std::pair<Q, bool>>{{Q::wifi, false}, {Q::darkMode, true}}));
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"quickToggles.button.bluetooth"})));

    EXPECT_EQ(QuickToggleLooks::tooltip(Q::wifi, state), "Wi-Fi: on");
    EXPECT_EQ(QuickToggleLooks::tooltip(Q::mute, state), "Mute: off");
    EXPECT_EQ(QuickToggleLooks::tooltip(Q::bluetooth, state),
              "Bluetooth: allow Bluetooth in Settings \u203a Permissions");
    // Unavailability wins over the stored state: Wi-Fi is still marked as on, but the tooltip
    // gives the reason. Only Bluetooth with its permission missing names the setting to change.
    state.unavailable.insert(Q::wifi);
    EXPECT_EQ(QuickToggleLooks::tooltip(Q::wifi, state), "Wi-Fi: not available on this computer");
}

// Only the circles are switches: a click anywhere else on the tile (between the
// circles, at a circle's corners, on the labels, the margins) is the tile's own and
// opens its popup.
TEST(QuickToggleButtonTest, OnlyTheCirclesAreSwitches) {
    QuickTogglesState state;
    struct Case {
        Size size;
        Point at; // from the first circle's centre, in units of its diameter
        bool switches;
    };
    // A circle reaches 0.5 diameters from its centre. The point (0.42, 0.42) lies inside the
    // square around it but 0.59 from the centre, so it belongs to the tile, while (0.45, 0) is a
    // hit. In the wide tile (0.8, 0) falls between two circles, (0, -0.65) above them and (0, 0.8)
    // below them.
    const std::vector<Case> cases{
        {{60, 60}, {0, 0}, true},       {{60, 60}, {0.45, 0}, true},       {{60, 60}, {0.42, 0.42}, false},
        {{60, 60}, {0.58, 0}, false},   {{60, 60}, {-0.78, -0.78}, false}, {{240, 52}, {0, 0}, true},
        {{240, 52}, {0, 0.45}, true},   {{240, 52}, {0.42, 0.42}, false},  {{240, 52}, {0.8, 0}, false},
        {{240, 52}, {0, -0.65}, false}, {{240, 52}, {0, 0.8}, false},
    };
    // Wi-Fi comes first so that its button is the first circle, which the offsets are measured
    // from.
    const std::vector<Q> shown{Q::wifi, Q::bluetooth, Q::darkMode, Q::mute, Q::keepAwake, Q::hideDesktopIcons};
    for (const Case& c : cases) {
        int flips = 0, taps = 0;
        QuickToggleActions actions;
        actions.set = [&flips](Q, bool) { ++flips; };
        // The outer tap handler stands for the tile's own click, so each press must reach exactly
        // one of the two counters.
        Scene scene(
            [&] {
                return QuickTogglesWidget{c.size, shown, state, actions}
                    .body()
                    .background(Rectangle().fill(Color(0.1, 0.1, 0.12)))
                    .onTap([&taps] { ++taps; });
            },
            c.size);
        Inspector inspector(scene);
        const auto first = inspector.get(TestId{"quickToggles.button.wifi"});
        const Rect circle = inspector.frame(first);
        // Turns the offset into scene coordinates: with a circle 20 wide centred at x = 16, an
        // offset of 0.45 gives x = 25.
        const Point at{circle.midX() + c.at.x * circle.width(), circle.midY() + c.at.y * circle.height()};
        // Pressed by coordinates and not by element, so that the shape of the button decides who
        // gets the click.
        scene.pointerDown(at);
        scene.pointerUp(at);
        EXPECT_EQ(flips, c.switches ? 1 : 0)
            << c.size.width << "x" << c.size.height << " at " << c.at.x << ", " << c.at.y;
        EXPECT_EQ(taps, c.switches ? 0 : 1)
            << c.size.width << "x" << c.size.height << " at " << c.at.x << ", " << c.at.y;
    }
}

TEST(QuickTogglesPopupTest, ListsAllSixWithSubtitlesOrWhyTheyCannotBeUsed) {
    ManualClock clock;
    QuickTogglesState state;
    state.states = {{Q::keepAwake, true}, {Q::darkMode, true}, {Q::wifi, true}};
    // Built from calendar fields because the popup shows a time of day, which must come out as
    // 17:45.
    state.awakeUntil =
        Calendar::current().date(DateComponents{.year = 2026, .month = 12, .day = 17, .hour = 17, .minute = 45});
    // Two switches that can't be used for different reasons: mute gets its own explanation, and
    // Bluetooth points to the permission because bluetoothAllowed is false.
    state.unavailable = {Q::mute, Q::bluetooth};
    state.bluetoothAllowed = false;
    state.problem =
        "Allow Harbex to control System Events in System Settings \u203a Privacy & Security \u203a Automation to "
        "switch Dark Mode.";
    std::vector<std::pair<Q, bool>> calls;
    std::vector<std::optional<double>> durations;
    QuickToggleActions actions;
    actions.set = [&calls](Q toggle, bool on) { calls.emplace_back(toggle, on); };
    actions.keepAwake = [&durations](std::optional<double> seconds) { durations.push_back(seconds); };
    View popup = QuickTogglesPopup{state, actions}
                     .body()
                     .frame(Frame{.width = 520})
                     .padding(16)
                     .background(RoundedRectangle(16, CornerStyle::continuous).fill(Color(0.13, 0.13, 0.15)))
                     .colorScheme(ColorScheme::dark);
    const Size size = sizeThatFits(popup, Proposal{});
    ASSERT_TRUE(writePng(popup, size, 2, pngPath("QuickTogglesPopup")));

    Inspector inspector(popup, size);
    // The popup is given no shown list, so every switch has a row whatever the tile is set to
    // show.
    for (Q toggle : all)
        EXPECT_TRUE(inspector.find(QuickToggles::title(toggle))) << QuickToggles::rawValue(toggle);
    EXPECT_TRUE(inspector.find("Awake until 17:45"));
    EXPECT_TRUE(inspector.find("The sound output in use has no mute."));
    EXPECT_TRUE(inspector.find("Needs Bluetooth, in Harbex's Settings \u203a Permissions."));
    // The reason takes the place of the usual subtitle instead of being added to it.
    EXPECT_FALSE(inspector.find("Mutes the computer's sound output."));
    EXPECT_TRUE(inspector.find(TestId{"quickToggles.problem"}));
    // A row has both a switch and a round button. They are separate controls, so each has to be
    // disabled.
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"quickToggles.switch.mute"})));
    EXPECT_FALSE(inspector.isEnabled(inspector.get(TestId{"quickToggles.button.mute"})));
    inspector.tap(inspector.get(TestId{"quickToggles.switch.wifi"}));
    EXPECT_EQ(calls, (std::vector<std::pair<Q, bool>>{{Q::wifi, false}}));

    // The keep-awake menu: until turned off, then five durations.
    auto menu = inspector.node(inspector.get(TestId{"quickToggles.keepAwakeMenu"})).node->handlers->contextMenu;
    ASSERT_TRUE(menu);
    const auto items = menu();
    std::vector<std::string> titles;
    for (const auto& item : items)
        titles.push_back(item.isSeparator ? "-" : item.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Until Turned Off", "-", "For 15 Minutes", "For 30 Minutes",
                                                "For 1 Hour", "For 2 Hours", "For 4 Hours"}));
    // The separator counts as an item, so index 4 is "For 1 Hour": 0 is "Until Turned Off", 1 the
    // separator, 2 and 3 the quarter and half hour.
    items[0].action();
    items[4].action();
    ASSERT_EQ(durations.size(), 2u);
    // "Until Turned Off" is passed as an infinite duration, not as an empty one. The dereference
    // relies on a value being there.
    EXPECT_TRUE(std::isinf(*durations[0]));
    EXPECT_EQ(durations[1], 3600.0);

    // A plain click on the symbol opens that menu, as a menu button does.
    ui::Services::shared().setMenus(std::make_unique<ui::RecordingMenuPresenter>());
    inspector.tap(inspector.get(TestId{"quickToggles.keepAwakeMenu"}));
    EXPECT_EQ(ui::recordedMenus().presentationCount(), 1);
    EXPECT_EQ(ui::recordedMenus().lastMenu().size(), items.size());

    // Without keep awake on this computer, its menu is as unavailable as its switch.
    state.unavailable.insert(Q::keepAwake);
    Inspector without(QuickTogglesPopup{state, actions}.body(), size);
    EXPECT_FALSE(without.isEnabled(without.get(TestId{"quickToggles.keepAwakeMenu"})));
}

TEST(QuickTogglesPopupTest, KeepAwakeSubtitleFollowsItsState) {
    QuickTogglesState state;
    EXPECT_EQ(QuickToggleLooks::subtitle(Q::keepAwake, state),
              "Keeps the computer and its display from sleeping while it's on.");
    // On without an end time in awakeUntil, which reads as staying on until it is turned off.
    state.states[Q::keepAwake] = true;
    EXPECT_EQ(QuickToggleLooks::subtitle(Q::keepAwake, state), "Awake until you turn it off");
    state.unavailable = {Q::wifi};
    EXPECT_EQ(QuickToggleLooks::unavailableText(Q::wifi, state), "Not available on this computer.");
    // Bluetooth isn't in unavailable here, so the text doesn't depend on that set. With
    // bluetoothAllowed left at its default, Bluetooth gets the general wording.
    EXPECT_EQ(QuickToggleLooks::unavailableText(Q::bluetooth, state), "Not available on this computer.");
}

TEST(QuickTogglesOptionsTest, EditsWriteCaseOrderWithoutRepeatsAndKeepTheLastSwitch) {
    struct Case {
        std::string stored;
        Q toggle;
        bool on;
        // Empty means that the edit is refused and nothing is to be written.
        std::optional<std::string> written;
    };
    // The stored text is read as the tile reads it, changed, then written in case order. Adding
    // darkMode to "wifi,mute,wifi" gives three names with the repeat gone. Both "" and "nothing"
    // stand for all six, so turning keepAwake off leaves five, and turning wifi on writes out the
    // full list.
    const std::vector<Case> cases = {
        {"wifi,mute,wifi", Q::darkMode, true, "darkMode,mute,wifi"},
        {"wifi,mute", Q::wifi, false, "mute"},
        {"mute", Q::mute, false, std::nullopt},      // the last one stays on
        {"mute,mute", Q::mute, false, std::nullopt}, // every occurrence goes, which would leave nothing
        {"", Q::keepAwake, false, "darkMode,mute,wifi,bluetooth,hideDesktopIcons"},
        {"nothing", Q::wifi, true, "keepAwake,darkMode,mute,wifi,bluetooth,hideDesktopIcons"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored + " " + QuickToggles::rawValue(c.toggle));
        EXPECT_EQ(QuickTogglesOptions::edited(c.stored, c.toggle, c.on), c.written);
    }

    std::vector<std::string> writes;
    FormSection section =
        QuickTogglesOptions{"mute", [&writes](const std::string& text) { writes.push_back(text); }}.body();
    View form = groupedForm({section})
                    .frameWidth(420)
                    .padding(16)
                    .background(Rectangle().fill(Color(0.13, 0.13, 0.15)))
                    .colorScheme(ColorScheme::dark);
    const Size size = sizeThatFits(form, Proposal{});
    ASSERT_TRUE(writePng(form, size, 2, pngPath("QuickTogglesOptions")));
    Inspector inspector(form, size);
    // Mute is the only switch on, so this tap would leave none and no write may follow.
    inspector.tap(inspector.get(TestId{"options.quickToggles.mute"}));
    EXPECT_TRUE(writes.empty());
    inspector.tap(inspector.get(TestId{"options.quickToggles.hideDesktopIcons"}));
    EXPECT_EQ(writes, (std::vector<std::string>{"mute,hideDesktopIcons"}));
    EXPECT_TRUE(inspector.find(
        "Small shows the first four, Medium four in a row, Large six. The popup always has every switch."));
}

TEST(QuickTogglesRegistration, TheTileAndPopupWatchTheStoreButThePreviewDoesNot) {
    ManualClock clock;
    testing::TemporaryFolder home;
    PreferencesDomains preferences{home / "Library/Preferences"};
    auto system = std::make_shared<SimulatedQuickToggleSystem>();
    // The shared store has to be replaced before the registration below, which is handed a
    // reference to it.
    QuickToggleStore::resetSharedForTesting(std::make_unique<QuickToggleStore>(system, preferences));
    registerQuickTogglesWidget(QuickToggleStore::shared());
    WidgetConfiguration configuration;
    configuration.kind = DockWidgetKind::quickToggles;
    {
        WidgetCardEnvironment preview;
        preview.isPreview = true;
        Inspector inspector(WidgetRegistry::shared().view(configuration, {60, 60}, std::nullopt, 1, 12, preview),
                            {60, 60});
        // Lets time pass first, so that watching begun when the view appears would show in the
        // count.
        inspector.advance(0.1);
        EXPECT_EQ(QuickToggleStore::shared().watcherCount(), 0);
    }
    {
        // The block ends the inspector's life before the shared store is replaced further down.
        Inspector tile(WidgetRegistry::shared().view(configuration, {60, 60}, std::nullopt, 1, 12), {60, 60});
        tile.advance(0.1);
        EXPECT_EQ(QuickToggleStore::shared().watcherCount(), 1);
        // Goes the whole way: the button's callback, the shared store, then the simulated system,
        // whose own flag is read.
        tile.tap(tile.get(TestId{"quickToggles.button.darkMode"}));
        EXPECT_TRUE(system->dark);
    }
    const auto sections = KindOptions::shared().sections({DockWidgetKind::quickToggles});
    ASSERT_EQ(sections.size(), 1u);
    EXPECT_EQ(sections.front().header, "Switches");
    // The shared store was built on this test's local folder and preferences, so it is dropped
    // before they go. The registry also outlives the test, so the card is taken out as well.
    QuickToggleStore::resetSharedForTesting();
    WidgetRegistry::shared().registerCard(DockWidgetKind::quickToggles, nullptr);
}

} // namespace
} // namespace harbex
