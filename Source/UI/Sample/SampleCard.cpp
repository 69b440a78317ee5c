/*
 * Builds the whole card as one view tree from a SampleCardState passed in by value of its fields;
 * nothing here stores the card's state. A control that is used copies the state the card was built
 * from, edits the copy and hands it to the `change` callback. The new values show only once the
 * caller keeps that copy and calls `sampleCard` again with it. The one state kept inside the tree
 * is whether the pointer is over a gauge row.
 */
#include "UI/Sample/SampleCard.h"

#include "UI/State.h"

#include <cmath>

namespace harbex::ui::sample {

namespace {

Color gaugeColor(double used) {
    if (used < 0.6)
        return Color::green;
    return used < 0.85 ? Color::orange : Color::red;
}

// Rounds to the nearest whole percent, because a plain cast would cut off: 0.29 * 100 comes to
// just under 29 in a double and would read 28%. Nothing is clamped, so 1.2 reads 120%.
std::string percentText(double fraction) { return std::to_string(int(std::lround(fraction * 100))) + "%"; }

// One row: title and percentage, then the bar, then the reset text. `id` names the row for tests,
// and with ".row" added it keys the row's hover state, so two gauges on one card need different
// ids.
View limitGauge(const std::string& id, const std::string& title, double used, const std::string& reset,
                bool showsRemaining) {
    // Only the number and the bar's length follow this value; the colour keeps following `used`.
    // With 0.71 used and the remaining share shown, the row reads 29% with a bar 29% long, still
    // orange, so a nearly spent limit stays red however short its bar is.
    const double shown = showsRemaining ? 1 - used : used;
    // The row under the pointer lights up; the card's state knows nothing of it.
    return Stateful<bool>(id + ".row", false, [&](State<bool> hovered) {
        return VStack(
                   Alignment::leading, 5,
                   {
                       HStack(Alignment::firstTextBaseline, 6,
                              {
                                  Text(title).font(Font::system(13, Weight::medium)),
                                  Spacer(),
                                  Text(percentText(shown)).font(Font::rounded(15, Weight::semibold).monospacedDigits()),
                              }),
                       Capsule()
                           .fill(Paint(Style::primary).opacity(0.1))
                           .overlay(Alignment::leading, Capsule().fill(gaugeColor(used)).frameWidth(Fraction{shown}))
                           .frameHeight(7),
                       Text(reset).font(Font::system(11)).foregroundStyle(Style::secondary),
                   })
            .background(RoundedRectangle(9).fill(Paint(Style::primary).opacity(*hovered ? 0.05 : 0)).padding(-7))
            .onHover(hovered.setter())
            .testId(id);
    });
}

// The arc sweeps the used share of a full turn, so 0.42 gives 151.2 degrees. It takes no
// `showsRemaining`: arc, colour and number all come from `used`.
View ring(double used) {
    return ZStack({
                      Circle().stroke(Paint(Style::primary).opacity(0.1), 7),
                      Arc(0, 360 * used).stroke(gaugeColor(used), 7),
                      VStack(0,
                             {
                                 Text(percentText(used)).font(Font::rounded(17, Weight::semibold).monospacedDigits()),
                                 Text("week").font(Font::system(10)).foregroundStyle(Style::secondary),
                             }),
                  })
        .frame(76, 76)
        .testId("sample.ring");
}

} // namespace

View sampleCard(const SampleCardState& state, const std::function<void(SampleCardState)>& change) {
    // Turns an edit of one field into a handler for a control: `edit` gets a copy of the state and
    // the control's new value, and the result goes to `change`. Both lambdas capture by value,
    // since the handlers run after this function has returned and its reference parameters may be
    // gone. Being generic, it serves the toggle's bool and the picker's int alike.
    auto with = [state, change](auto edit) {
        return [state, change, edit](auto value) {
            // The captured state is const here, so the edit needs its own copy; fields the edit
            // leaves alone keep the values the card was built with.
            SampleCardState next = state;
            edit(next, value);
            change(next);
        };
    };
    const View header =
        HStack(Alignment::center, 8,
               {
                   HStack(Alignment::center, 7,
                          {
                              Symbol("asterisk").symbolSize(17, Weight::semibold).foregroundStyle(Color::orange),
                              Text("Claude · Pro").font(Font::system(17, Weight::semibold)),
                          }),
                   Spacer(8),
                   Text("Updated 2 min ago").font(Font::system(12)).foregroundStyle(Style::secondary).lineLimit(1),
               });
    // Style 0 gives the bars and any other number the rings. The picker below writes its selected
    // index straight into `style`, so its entries must keep this order: "Bars" is 0, "Gauges" is
    // 1.
    const View gauges = state.style == 0 ? VStack(Alignment::leading, 14,
                                                  {
                                                      limitGauge("sample.5h", "5-Hour Limit", state.fiveHourUsed,
                                                                 "Resets 4:30 PM", state.showsRemaining),
                                                      limitGauge("sample.wk", "Weekly Limit", state.weeklyUsed,
                                                                 "Resets Thu 9:00 AM", state.showsRemaining),
                                                  })
                                         : HStack(Alignment::center, 16,
                                                  {
                                                      ring(state.fiveHourUsed),
                                                      ring(state.weeklyUsed),
                                                      Spacer(),
                                                  });
    // Made anew with each build of the card, so the check mark agrees with the state the card
    // shows. The context menu's lambda keeps its own copy of the list.
    const std::vector<MenuItem> moreItems = {
        MenuItem{"Refresh Now", [] {}}.withImage("arrow.clockwise"),
        MenuItem::separator(),
        MenuItem{"Show Remaining",
                 [state, change] {
                     // A menu action is called without a value, so the helper above does not fit;
                     // the new setting is the opposite of the one this card was built with.
                     SampleCardState next = state;
                     next.showsRemaining = !next.showsRemaining;
                     change(next);
                 }}
            .checked(state.showsRemaining),
    };
    // The order of the modifiers matters: the inner padding comes before the white rectangle and
    // so lies within it, while the outer padding comes after the shadow and leaves a margin where
    // the gradient shows.
    return VStack(Alignment::leading, 16,
                  {
                      header,
                      gauges,
                      Divider(),
                      HStack(Alignment::center, 12,
                             {
                                 Toggle("Show remaining", state.showsRemaining,
                                        with([](SampleCardState& s, bool on) { s.showsRemaining = on; }))
                                     .testId("sample.toggle"),
                                 Picker({"Bars", "Gauges"}, state.style,
                                        with([](SampleCardState& s, int i) { s.style = i; }), PickerStyle::menu)
                                     .frameWidth(104)
                                     .testId("sample.style"),
                                 Symbol("ellipsis")
                                     .symbolSize(16)
                                     .foregroundStyle(Style::secondary)
                                     .frame(24, 24)
                                     .contextMenu([moreItems] { return moreItems; })
                                     .help("More")
                                     .testId("sample.more"),
                             }),
                  })
        .padding(20)
        .frameWidth(360)
        .background(RoundedRectangle(18).fill(Color::white))
        .shadow(Shadow{Color::black.opacity(0.12), 18, 0, 6})
        .padding(28)
        .background(
            Paint(LinearGradient{{{Color::rgb255(0xEE, 0xF1, 0xF6), 0}, {Color::rgb255(0xDD, 0xE3, 0xEC), 1}}}));
}

} // namespace harbex::ui::sample
