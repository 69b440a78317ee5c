/*
 * Draws the quick toggles as a dock tile, a popup and an options form, and registers all three.
 * The builders copy the store's published values into a QuickTogglesState, and the views draw from
 * that copy alone. Presses travel back through the QuickToggleActions functions to the store,
 * whose refresh publishes what really happened. The choice of switches on the tile takes a
 * separate path: the form edits a comma-separated text in the user defaults, and the tile parses
 * it when it is built. The view structs hold references to state and actions, so their bodies must
 * be built while both exist.
 */
#include "Widgets/Toggles/Views/QuickTogglesViews.h"

#include "Foundation/Calendar.h"
#include "Foundation/UserDefaults.h"
#include "Platform/PlatformWorld.h"
#include "UI/Services.h"
#include "Widgets/Framework/KindOptions.h"
#include "Widgets/Framework/WidgetPopupContent.h"
#include "Widgets/Framework/WidgetRegistry.h"
#include "Widgets/Toggles/QuickToggleStore.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

const Paint dimmed = Paint(Style::primary).opacity(0.82);

} // namespace

// The values are matched to the fields by position, so this list must follow the declaration order
// in QuickTogglesState.
QuickTogglesState QuickTogglesState::of(const QuickToggleStore& store) {
    return {store.states.get(), store.unavailable.get(), store.awakeUntil.get(), store.problem.get(),
            store.bluetoothAllowed()};
}

// Follows the store's rule: a switch without an entry counts as off, which is how an unreadable
// one is drawn.
bool QuickTogglesState::isOn(QuickToggle toggle) const {
    auto found = states.find(toggle);
    return found != states.end() && found->second;
}

namespace QuickToggleLooks {

std::string shortLabel(QuickToggle toggle) {
    switch (toggle) {
    case QuickToggle::keepAwake: return "Awake";
    case QuickToggle::darkMode: return "Dark";
    case QuickToggle::mute: return "Mute";
    case QuickToggle::wifi: return "Wi-Fi";
    case QuickToggle::bluetooth: return "Bluetooth";
    case QuickToggle::hideDesktopIcons: return "Icons";
    }
    return {};
}

Color onColor(QuickToggle toggle) {
    switch (toggle) {
    case QuickToggle::keepAwake: return Color::orange;
    case QuickToggle::darkMode: return Color::indigo;
    case QuickToggle::mute: return Color::red;
    case QuickToggle::wifi:
    case QuickToggle::bluetooth: return Color::blue;
    case QuickToggle::hideDesktopIcons: return Color::teal;
    }
    return Color::blue;
}

std::string subtitle(QuickToggle toggle, const QuickTogglesState& state) {
    switch (toggle) {
    case QuickToggle::keepAwake:
        // The state is checked before the end time, so "Awake until 14:30" appears only while
        // keep-awake is really on. On without an end time means it runs until turned off.
        if (!state.isOn(toggle))
            return "Keeps the computer and its display from sleeping while it's on.";
        if (state.awakeUntil)
            return "Awake until " + Calendar::current().format(*state.awakeUntil, "HH:mm");
        return "Awake until you turn it off";
    case QuickToggle::darkMode: return "The computer's appearance: dark when on, light when off.";
    case QuickToggle::mute: return "Mutes the computer's sound output.";
    case QuickToggle::wifi: return "Turns Wi-Fi on or off.";
    case QuickToggle::bluetooth:
        return "Turns Bluetooth on or off. Bluetooth keyboards, mice and headphones disconnect while it's off.";
    case QuickToggle::hideDesktopIcons:
        if (PlatformWorld::isDesktop())
            return "Hides the files and folders on the desktop, where the desktop draws them (Xfce, GNOME's desktop "
                   "icons).";
        return "Hides the files and folders on the desktop (System Settings \u203a Desktop & Dock \u203a Show Items).";
    }
    return {};
}

std::string unavailableText(QuickToggle toggle, const QuickTogglesState& state) {
    if (toggle == QuickToggle::mute)
        return "The sound output in use has no mute.";
    // Bluetooth gets its own text only when permission is missing. With permission but no readable
    // controller, it falls through to the general sentence.
    if (toggle == QuickToggle::bluetooth && !state.bluetoothAllowed)
        return "Needs Bluetooth, in Harbex's Settings \u203a Permissions.";
    return "Not available on this computer.";
}

std::string tooltip(QuickToggle toggle, const QuickTogglesState& state) {
    const std::string title = QuickToggles::title(toggle) + ": ";
    if (state.isUnavailable(toggle))
        return title + (toggle == QuickToggle::bluetooth ? "allow Bluetooth in Settings \u203a Permissions"
                                                         : "not available on this computer");
    return title + (state.isOn(toggle) ? "on" : "off");
}

std::string durationTitle(int minutes) {
    // Integer division drops any remainder, so values from 60 up should be multiples of 60, as the
    // menu's 60, 120 and 240 are. 120 gives "For 2 Hours", while 60 alone goes without the s.
    if (minutes >= 60)
        return "For " + std::to_string(minutes / 60) + " Hour" + (minutes == 60 ? "" : "s");
    return "For " + std::to_string(minutes) + " Minutes";
}

} // namespace QuickToggleLooks

View QuickToggleButton::body() const {
    const bool on = state.isOn(toggle);
    const bool unavailable = state.isUnavailable(toggle);
    View face =
        ZStack({
                   Circle().fill(on ? Paint(QuickToggleLooks::onColor(toggle)) : Paint(Style::primary).opacity(0.22)),
                   Symbol(QuickToggles::symbol(toggle, on))
                       .font(Font::system(diameter * 0.42, Weight::semibold))
                       .foregroundStyle(on ? Paint(Color::white) : Paint(Style::primary)),
               })
            .frame(diameter, diameter);
    // The press handler outlives this struct, whose state and actions are references, so it takes
    // copies of the function and the toggle. It also keeps the state as drawn: a press asks for
    // the opposite of what the user saw, not of what the store holds by then.
    auto set = actions.set;
    const QuickToggle which = toggle;
    return Button(face,
                  [set, which, on] {
                      if (set)
                          set(which, !on);
                  })
        // The circle is the switch: a click beside it, in the tile, is the tile's and opens the popup.
        .clipShape(Circle())
        .disabled(unavailable)
        .opacity(unavailable ? 0.35 : 1)
        .animation(Animation::easeOut(0.15), on ? "on" : "off")
        .help(QuickToggleLooks::tooltip(toggle, state))
        .testId("quickToggles.button." + QuickToggles::rawValue(toggle));
}

// A row needs a width of at least 1.5 times the height; square and tall tiles get the grid. 100 ×
// 80 has a ratio of 1.25 and is a grid, 100 × 60 has 1.67 and is a row, and 60 × 120 has a ratio
// of 2 but is taller than 90, so it is a grid. The floor of 1 keeps a size of zero from dividing
// by zero.
QuickTogglesWidget::Layout QuickTogglesWidget::layout(Size size) {
    const double shorter = std::min(size.width, size.height), longer = std::max(size.width, size.height);
    const double ratio = longer / std::max(shorter, 1.0);
    if (ratio < 1.5 || size.height > 1.5 * size.width)
        return Layout::grid;
    return Layout::row;
}

std::size_t QuickTogglesWidget::capacity(Size size) {
    if (layout(size) == Layout::grid)
        return 4;
    // A row 150 wide and 52 high has a ratio of 2.88 and holds four; 312 by 52 has 6 and holds
    // six. A ratio of exactly 3 already counts as wide.
    const double ratio = size.width / std::max(size.height, 1.0);
    return ratio < 3 ? 4 : 6;
}

View QuickTogglesWidget::body() const {
    // The first switches in stored order win. Taking the smaller of the two counts keeps the end
    // iterator inside the list when fewer are chosen than fit.
    std::vector<QuickToggle> toggles(shown.begin(), shown.begin() + std::min(shown.size(), capacity(size)));
    if (layout(size) == Layout::grid) {
        const double m = std::min(size.width, size.height);
        // Two circles and the gap take 0.36 + 0.06 + 0.36 = 0.78 of the shorter side. At 100
        // points that is circles of 36, a gap of 6 and 11 left over at each edge.
        const double d = m * 0.36, gap = m * 0.06;
        // Called with 0 to 3, which matches the grid's capacity of four. The index is checked
        // because the list may be shorter.
        auto cell = [&](std::size_t i) -> View {
            if (i < toggles.size())
                return QuickToggleButton{toggles[i], d, state, actions}.body();
            return Rectangle().fill(Color::clear).frame(d, d); // an empty place keeps the grid's shape
        };
        return VStack(Alignment::center, gap,
                      {
                          HStack(Alignment::center, gap, {cell(0), cell(1)}),
                          HStack(Alignment::center, gap, {cell(2), cell(3)}),
                      })
            .frame(size.width, size.height);
    }
    // Row measures are in units of 1/52 of the height, so everything scales together: a 52-point
    // tile has 25-point circles and 7.5-point labels, and a 104-point tile has 50 and 15.
    const double u = size.height / 52;
    std::vector<View> columns;
    for (QuickToggle toggle : toggles) {
        columns.push_back(VStack(Alignment::center, 2.5 * u,
                                 {
                                     QuickToggleButton{toggle, 25 * u, state, actions}.body(),
                                     Text(QuickToggleLooks::shortLabel(toggle))
                                         .font(Font::system(7.5 * u, Weight::semibold))
                                         .foregroundStyle(dimmed)
                                         .lineLimit(1)
                                         .minimumScaleFactor(0.7),
                                 })
                              .frame(Frame{.maxWidth = infinity}));
    }
    return HStack(Alignment::center, 0, std::move(columns)).frame(size.width, size.height);
}

// The round button and the switch at the end both drive the same set action, the button with the
// opposite of the drawn state and the switch with its own new value. Both are disabled when the
// toggle is unavailable, and the subtitle then gives the reason instead of the description.
View QuickTogglesPopup::row(QuickToggle toggle) const {
    const bool unavailable = state.isUnavailable(toggle);
    std::vector<View> parts = {
        QuickToggleButton{toggle, 28, state, actions}.body(),
        VStack(Alignment::leading, 1,
               {
                   Text(QuickToggles::title(toggle)).font(Font::system(13, Weight::medium)),
                   Text(unavailable ? QuickToggleLooks::unavailableText(toggle, state)
                                    : QuickToggleLooks::subtitle(toggle, state))
                       .font(Font::caption())
                       .foregroundStyle(Style::secondary)
                       .lineLimit(2)
                       .fixedSize(false, true),
               })
            .layoutPriority(1),
        Spacer(8),
    };
    if (toggle == QuickToggle::keepAwake) {
        // Copied for the same reason as in the button: the menu's closures run after this row has
        // been built.
        auto keepAwake = actions.keepAwake;
        // The button's own action is empty; the durations are offered through its context menu.
        parts.push_back(Button(Symbol("timer").foregroundStyle(Style::secondary), {}, ButtonStyle::borderless)
                            .contextMenu([keepAwake] {
                                std::vector<MenuItem> items{MenuItem{"Until Turned Off",
                                                                     [keepAwake] {
                                                                         if (keepAwake)
                                                                             keepAwake(infinity);
                                                                     }},
                                                            MenuItem::separator()};
                                // The titles take minutes and the action takes seconds, so 15 is
                                // passed on as 900.0. Picking another duration while one is
                                // running replaces the end without a new assertion.
                                for (int minutes : {15, 30, 60, 120, 240})
                                    items.push_back(
                                        MenuItem{QuickToggleLooks::durationTitle(minutes), [keepAwake, minutes] {
                                                     if (keepAwake)
                                                         keepAwake(minutes * 60.0);
                                                 }});
                                return items;
                            })
                            .disabled(unavailable)
                            .help("Keep the computer awake for a while")
                            .testId("quickToggles.keepAwakeMenu")
                            .fixedSize());
    }
    auto set = actions.set;
    parts.push_back(Toggle("", state.isOn(toggle),
                           [set, toggle](bool on) {
                               if (set)
                                   set(toggle, on);
                           })
                        .disabled(unavailable)
                        .testId("quickToggles.switch." + QuickToggles::rawValue(toggle))
                        .fixedSize());
    return HStack(Alignment::center, 10, std::move(parts)).paddingVertical(2);
}

View QuickTogglesPopup::body() const {
    std::vector<View> rows;
    for (QuickToggle toggle : QuickToggles::allCases) {
        // The divider goes in front of every row but the first, so six rows have five dividers and
        // none trails before the problem text.
        if (!rows.empty())
            rows.push_back(Divider().opacity(0.5));
        // Each row is identified by its toggle's stored name rather than by its place among the
        // dividers.
        rows.push_back(row(toggle).id(QuickToggles::rawValue(toggle)));
    }
    if (state.problem)
        rows.push_back(HStack(Alignment::top, 6,
                              {
                                  Symbol("exclamationmark.triangle.fill"),
                                  Text(*state.problem).lineLimit(std::nullopt).fixedSize(false, true),
                              })
                           .font(Font::caption())
                           .foregroundStyle(Color::orange)
                           .testId("quickToggles.problem"));
    return VStack(Alignment::leading, 6, std::move(rows));
}

// Adds or removes the toggle, then rebuilds the text by walking allCases, which restores the case
// order and drops repeats. Turning darkMode on in "wifi,mute" gives "darkMode,mute,wifi". Adding
// one that is already there does no harm, as each case is written at most once.
std::optional<std::string> QuickTogglesOptions::edited(const std::string& shownRaw, QuickToggle toggle, bool on) {
    std::vector<QuickToggle> shown = QuickToggles::shown(shownRaw);
    if (on) {
        shown.push_back(toggle);
    } else {
        std::erase(shown, toggle);
        // An empty text would be read back as all six switches, so removing the last one is turned
        // down rather than stored.
        if (shown.empty())
            return std::nullopt;
    }
    std::string text;
    for (QuickToggle each : QuickToggles::allCases) {
        if (std::find(shown.begin(), shown.end(), each) == shown.end())
            continue;
        if (!text.empty())
            text += ",";
        text += QuickToggles::rawValue(each);
    }
    return text;
}

FormSection QuickTogglesOptions::body() const {
    FormSection section{"Switches"};
    section.testId = "options.quickToggles";
    section.footer = "Small shows the first four, Medium four in a row, Large six. The popup always has every switch.";
    const std::vector<QuickToggle> shown = QuickToggles::shown(shownRaw);
    for (QuickToggle toggle : QuickToggles::allCases) {
        const bool on = std::find(shown.begin(), shown.end(), toggle) != shown.end();
        auto write = this->write;
        // Each row edits the text this form was built from. After a write the form has to be built
        // again from the new text, or the next edit would start from the old list.
        const std::string raw = shownRaw;
        section.rows.push_back(Toggle(QuickToggles::title(toggle), on, [write, raw, toggle](bool value) {
                                   // No text means the last switch was being removed, and then
                                   // nothing is written.
                                   if (auto text = edited(raw, toggle, value); text && write)
                                       write(*text);
                               }).testId("options.quickToggles." + QuickToggles::rawValue(toggle)));
    }
    return section;
}

namespace {

// Both functions capture the store by reference, so it must outlive every view built with them.
QuickToggleActions storeActions(QuickToggleStore& store) {
    return {[&store](QuickToggle toggle, bool on) { store.set(toggle, on); },
            [&store](std::optional<double> seconds) { store.setKeepAwake(seconds); }};
}

// The default list stands in only when no value is stored; a stored text goes through as it is,
// and QuickToggles::shown deals with unknown names.
std::string shownSetting(const UserDefaults& defaults) {
    return WidgetSettings::quickTogglesShown.string(defaults).value_or(QuickToggles::defaultShown());
}

// Appearing and disappearing must stay paired, since the store counts its watchers and polls until
// the count is back at zero.
View watching(View view, QuickToggleStore& store) {
    return view.onAppear([&store] { store.startWatching(); }).onDisappear([&store] { store.stopWatching(); });
}

} // namespace

void registerQuickTogglesWidget(QuickToggleStore& store) {
    WidgetRegistry::shared().registerCard(DockWidgetKind::quickToggles, [&store](const WidgetCardContext& card) {
        const QuickTogglesState state = QuickTogglesState::of(store);
        const QuickToggleActions actions = storeActions(store);
        // The body is built here, while the local state and actions still exist. The returned view
        // keeps only copies of the functions, not references to these locals.
        View tile =
            QuickTogglesWidget{card.size, QuickToggles::shown(shownSetting(*UserDefaults::standard())), state, actions}
                .body();
        // A preview draws the current state but does not count as a watcher, so it never starts
        // the polling.
        return card.isPreview ? tile : watching(tile, store);
    });
    WidgetPopupContent::shared().registerContent(WidgetPopupContent::Popup::quickToggles,
                                                 [&store](const WidgetPopupContext&) {
                                                     const QuickTogglesState state = QuickTogglesState::of(store);
                                                     const QuickToggleActions actions = storeActions(store);
                                                     return watching(QuickTogglesPopup{state, actions}.body(), store);
                                                 });
    KindOptions::shared().registerOptions(
        KindOptions::Choice::quickToggles, KindOptions::Part::specific, [](const KindOptions::Context& context) {
            // The form reads and writes the same defaults, the context's own if it has any. The
            // write function captures them because it runs after this builder has returned.
            auto defaults = context.defaults ? context.defaults : UserDefaults::standard();
            return std::vector<FormSection>{QuickTogglesOptions{
                shownSetting(*defaults), [defaults](const std::string& text) {
                    WidgetSettings::quickTogglesShown.set(*defaults, text);
                }}.body()};
        });
}

} // namespace harbex
