/*
 * Builds the launcher's settings rows and keeps two pieces of view state: whether each size is the
 * user's own, and the short-lived "Cleared" label. The rows draw from the live settings, while
 * their controls write straight to the user defaults behind those settings. Observers on the two
 * size keys refresh the state of the Reset buttons, and clearing the marks starts the timer that
 * ends the label.
 */
#include "Dock/Launchpad/Views/LauncherGridRows.h"

#include "Dock/Launchpad/AppLibrary.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Launchpad/LauncherSettingsStore.h"
#include "Dock/Launchpad/LauncherSizeSettings.h"
#include "Dock/Launchpad/LauncherSpacing.h"

#include <algorithm>
#include <cmath>

namespace harbex {

using namespace ui;

namespace {

constexpr double sliderWidth = 170; // points

// The cast drops the fraction instead of rounding, so 79.6 would read "79 pt".
std::string points(double value) { return std::to_string(static_cast<long>(value)) + " pt"; }

View row(const std::string& title, View content, const std::string& id) {
    return HStack(Alignment::center, 12, {Text(title), Spacer(12), content})
        .frame(Frame{.maxWidth = infinity})
        .testId(id);
}

} // namespace

LauncherGridRows::LauncherGridRows(AppLibrary& library, std::shared_ptr<LauncherSettingsStore> settings)
    : library(library), settings(std::move(settings)) {
    // The rows draw the live values. Whether a size is the user's own changes
    // with no new value when the shown size is stored or forgotten, so those two
    // keys' writes are heard as well.
    readCustomSizes();
    // The constructor's parameter hides the member of the same name and has already been moved
    // from, so the member must be reached through this.
    for (const SettingKey* key : {&LauncherSettings::launcherIconSize, &LauncherSettings::launcherHoverSize})
        storedObservers.push_back(key->observe(this->settings->defaults(), [this] { readCustomSizes(); }));
}

void LauncherGridRows::readCustomSizes() {
    const UserDefaults& d = settings->defaults();
    std::pair now{LauncherSettings::launcherIconSize.isStored(d), LauncherSettings::launcherHoverSize.isStored(d)};
    // Assigned only on a change: a slider drag writes its key many times, but the pair turns from
    // false to true just once.
    if (now != customSizes.peek())
        customSizes = now;
}

// The pending label reset captures this, so it is cancelled with the object.
LauncherGridRows::~LauncherGridRows() { clearedReset.cancel(); }

void LauncherGridRows::clearMarks() {
    library.clearAllMarks();
    // The button is disabled at zero marks unless this flag is set, so it can say "Cleared"
    // without being dimmed until the timer ends.
    justCleared = true;
    // The block tests this token before it touches the object, in case it runs after the rows are
    // gone.
    const std::weak_ptr<int> alive = lifetime;
    clearedReset = MainQueue::shared().postAfter(clearedFor, [this, alive] {
        if (!alive.expired())
            justCleared = false;
    });
}

View LauncherGridRows::body(const std::function<View(const std::string& id, View row)>& anchored) {
    const auto anchor = [&anchored](const std::string& id, View row) { return anchored ? anchored(id, row) : row; };
    const LauncherSettingsStore& live = *settings;
    const auto [iconIsCustom, hoverIsCustom] = customSizes.get();
    const double icon = live.iconSize.get();
    const double hover = live.hoverSize.get();
    const double spacing = live.spacing.get();
    const bool dynamic = live.dynamicSpacing.get();
    const bool horizontal = live.horizontal();
    // Controls fire after this call has returned, so their callbacks copy this pointer instead of
    // referring to locals. The defaults must outlive the view.
    UserDefaults* store = &live.defaults();

    auto count = [&](const LiveSetting<int>& counted) {
        // The stepper's callbacks capture this reference, which is bound to the declaration itself
        // and not to a local, so the declaration must outlive the view too. Its range must be
        // present, as both bounds are read from it.
        const Setting<int>& setting = counted.declaration();
        const int value = counted.get();
        const int low = int(setting.range->minimum), high = int(setting.range->maximum);
        // Both steps start from the value drawn in this build and stop at the range's ends: at 7
        // with a maximum of 7, a step up writes min(8, 7) = 7.
        return HStack(Alignment::center, 6,
                      {Text(std::to_string(value))
                           .font(Font::body().monospacedDigits())
                           .frame(Frame{.minWidth = 18, .alignment = Alignment::trailing}),
                       Stepper(
                           "", [store, &setting, value, high] { setting.set(*store, std::min(value + 1, high)); },
                           [store, &setting, value, low] { setting.set(*store, std::max(value - 1, low)); })});
    };
    // Shared by both size rows and the spacing row. The caller decides what counts as default,
    // because the sizes go by whether a value is stored and the spacing by the value itself.
    auto slider = [&](double shown, double low, double high, std::function<void(double)> set, bool isDefault,
                      std::function<void()> reset) {
        return HStack(
            Alignment::center, 8,
            {
                // The button and the value keep their one line; the row's title wraps first.
                when(!isDefault,
                     [&] { return Button("Reset", reset, ButtonStyle::borderless).font(Font::caption()).fixedSize(); }),
                Text(points(shown)).font(Font::body().monospacedDigits()).foregroundStyle(Style::secondary).fixedSize(),
                Slider(shown, low, high, std::move(set)).frameWidth(sliderWidth),
            });
    };

    // One read serves both the caption and the button's disabled state, so the two agree.
    const std::size_t marked = library.marks.get().size();
    // The size rows limit only what they show: a stored 200 appears as 152 and stays 200 until a
    // control writes. The spacing row depends on the switch above it, a plain computed text when
    // dynamic and a slider from 0 to 40 otherwise. Its Reset stores the default of 6 and does not
    // remove the key, so a user who picks 6 by hand sees no Reset button either.
    std::vector<View> rows{
        row("Scroll",
            Picker({"Vertical", "Horizontal"}, horizontal ? 1 : 0,
                   [store](int i) {
                       LauncherSettings::launcherPaging.set(*store, std::string(i == 1 ? "horizontal" : "vertical"));
                   })
                .fixedSize(),
            "launcherRows.scroll"),
        row("Columns", count(live.columns), "launcherRows.columns"),
        row("Rows", count(live.rows), "launcherRows.rows"),
        row("Icon Size",
            slider(
                std::min(LauncherSizeSettings::top, icon), 40, LauncherSizeSettings::top,
                [store](double v) { LauncherSizeSettings::setIconSize(*store, v); }, !iconIsCustom,
                [store] { LauncherSizeSettings::resetIconSize(*store); }),
            "apps.icon"),
        row("Hovered Icon Size",
            slider(
                std::min(LauncherSizeSettings::top, hover), 40, LauncherSizeSettings::top,
                [store](double v) { LauncherSizeSettings::setHoverSize(*store, v); }, !hoverIsCustom,
                [store] { LauncherSizeSettings::resetHoverSize(*store); }),
            "apps.hover"),
        anchor("tilegrove.dynamicSpacing", row("Dynamic Spacing",
                                               Toggle("", dynamic,
                                                      [store](bool on) {
                                                          // The write sits inside the animation so that the
                                                          // changes it sets off can move with the spring.
                                                          withAnimation(Animation::spring(0.5, 0.85), [&] {
                                                              LauncherSettings::launcherDynamicSpacing.set(*store, on);
                                                          });
                                                      })
                                                   .help("The gap between icons grows and shrinks with the icon and "
                                                         "hovered sizes, so the grid looks the "
                                                         "same at every size."),
                                               "tilegrove.dynamicSpacing")),
        dynamic
            ? row("Spacing",
                  Text(points(LauncherSpacing::value(spacing, true, icon, hover)))
                      .font(Font::body().monospacedDigits())
                      .foregroundStyle(Style::secondary),
                  "launcherRows.spacing")
            : row("Spacing",
                  slider(
                      spacing, 0, 40, [store](double v) { LauncherSizeSettings::setSpacing(*store, v); },
                      spacing == LauncherSizeSettings::defaultSpacing,
                      [store] { LauncherSettings::launcherSpacing.set(*store, LauncherSizeSettings::defaultSpacing); }),
                  "apps.spacing"),
        anchor("general.clearIndicators",
               HStack(Alignment::center, 12,
                      {VStack(Alignment::leading, 2,
                              {Text("New & Updated Marks"), Text(LauncherSizeSettings::marksCaption(marked))
                                                                .font(Font::caption())
                                                                .foregroundStyle(Style::secondary)}),
                       Spacer(12),
                       Button(justCleared.get() ? "Cleared" : "Clear All", [this] { clearMarks(); })
                           .disabled(marked == 0 && !justCleared.get())
                           .testId("launcherRows.clearMarks")})
                   .frame(Frame{.maxWidth = infinity})
                   .testId("general.clearIndicators")),
    };
    return VStack(Alignment::leading, 12, std::move(rows)).testId(LauncherSettings::launcherRows.key());
}

} // namespace harbex
