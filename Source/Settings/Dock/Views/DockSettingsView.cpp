/*
 * Builds the Dock settings page out of five sections whose rows read the stored settings while
 * they are built and write them back from callbacks. The rows keep no copy of a setting, so a
 * control shows a new value once the page is built again after the write. Changes of mode or
 * position pass through DockOverlapGuard, and turning mirroring on through a question; they are
 * stored only when the answer agrees. View state holds what isn't a setting: readings of the
 * system, the measured height of the hover options and whether the backup was restored.
 */
#include "Settings/Dock/Views/DockSettingsView.h"

#include "Dock/Core/DockMode.h"
#include "Dock/Core/DockSettings.h"
#include "Dock/Layout/DockMaterial.h"
#include "Dock/Model/DockPosition.h"
#include "Dock/Model/FreePosition.h"
#include "Dock/Model/Magnification.h"
#include "Dock/System/BesideMacDock.h"
#include "Dock/System/DockOverlapGuard.h"
#include "Dock/System/SystemDockController.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Dock/DockSettingsValues.h"
#include "Settings/Dock/Views/DockColorChoice.h"
#include "Settings/Dock/Views/LayoutLockedNotice.h"
#include "Settings/Dock/Views/PercentSlider.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "UI/Qt/Layout.h"
#include "UI/State.h"

#include <cmath>

namespace harbex {

using namespace ui;

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// This is the name AppKit gives the notification. Observers are matched by name, so another
// spelling would leave the system readings stale after the user returns from System Settings.
constexpr const char* applicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";

// Shared by the writes that swap rows and by the height of the hover options, so that the rows and
// the space they take move at the same pace.
Animation hoverAnimation() { return Animation::easeInOut(HoverOptions::animationSeconds); }
Animation layoutSpring() { return Animation::spring(0.5, 0.85); }

View footerText(const std::string& text) {
    return Text(text).font(Font::callout()).foregroundStyle(Paint(Style::secondary));
}

// A switch row bound to a key of no declared kind, shown as `fallback` while the key
// holds nothing; `anchor` marks it for the settings search.
View keyToggleRow(const std::string& title, const SettingKey& setting, bool fallback, const std::string& anchor,
                  const std::string& help = {}, std::optional<Animation> animation = std::nullopt) {
    // The callback keeps a reference to the setting and runs long after this function has
    // returned, so callers must pass a setting that outlives the page, such as the ones in
    // DockSettings, and never a temporary. With an animation given, the write happens inside
    // withAnimation, so the changes it causes on the page are animated too.
    View toggle = Toggle(title, SettingValue::flag(setting, fallback), [&setting, animation](bool on) {
                      if (animation)
                          withAnimation(*animation, [&] { setting.set(*defaults(), on); });
                      else
                          setting.set(*defaults(), on);
                  }).testId(anchor);
    // The anchor lets a search result scroll to the row and flash it.
    return SettingsRows::anchor(anchor, help.empty() ? toggle : toggle.help(help));
}

// A switch row bound to one Bool setting, its default the declared one.
View toggleRow(const std::string& title, const Setting<bool>& setting, const std::string& anchor,
               const std::string& help = {}, std::optional<Animation> animation = std::nullopt) {
    // The fallback comes from the setting's own declaration, so the switch can't show a different
    // default from the one declared for it.
    return keyToggleRow(title, setting, setting.fallback, anchor, help, animation);
}

int indexOf(const std::vector<std::string>& values, const std::string& value) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (values[i] == value)
            return static_cast<int>(i);
    }
    // A stored value that isn't among the offered ones gives -1, which choiceRow hands to the
    // picker as its selection, so no option is passed off as the stored one.
    return -1;
}

// A picker over stored names: shows `labels`, writes `values`.
// A labelled row whose label keeps to one line: at the window's default width
// the control beside it gives way, not the words.
View oneLineRow(const std::string& title, View content) {
    // The title is fixed at its natural size and the spacer takes the slack, with at least 8
    // points between the title and the control.
    return HStack(Alignment::center, 8,
                  {Text(title).font(Font::system(13)).lineLimit(1).fixedSize(), Spacer(8), content});
}

View choiceRow(const std::string& title, std::vector<std::string> labels, std::vector<std::string> values,
               const std::string& current, std::function<void(const std::string&)> write, PickerStyle style,
               const std::string& anchor) {
    // Labels and values are parallel lists and must have the same length and order. With the
    // values "highlight" and "magnify", a stored "magnify" selects index 1, and picking index 0
    // writes "highlight". The labels are only for show and are never stored.
    const int selection = indexOf(values, current);
    View picker = Picker(
        std::move(labels), selection,
        [values, write](int index) {
            // The range check covers a picker that reports no selection as well as lists of
            // unequal length; in either case nothing is written.
            if (index >= 0 && index < static_cast<int>(values.size()))
                write(values[static_cast<std::size_t>(index)]);
        },
        style);
    return SettingsRows::anchor(anchor, oneLineRow(title, picker).testId(anchor));
}

// The mode as text, for comparing with names such as "widgetsOnly" and for finding the selected
// entry of the Mode picker, whose values are made with the same rawValue.
std::string storedMode() { return std::string(rawValue(DockModes::current())); }

// ---- Effects ---------------------------------------------------------------------

View sizeRow() {
    // A reference, because the callbacks below capture it and use it after this function has
    // returned. The setting must declare a range, since both ends are read without a check.
    const auto& setting = DockSettings::iconSize;
    const double iconSize = SettingValue::number(setting);
    // The slider runs over the declared range, 0 at its smallest.
    const double smallest = setting.range->minimum, span = setting.range->maximum - setting.range->minimum;
    // The slider works on a fraction and the setting on points, so the value is scaled both ways.
    // Were the range 32 to 128, a size of 80 would show as (80 - 32) / 96 = 0.5, and a slider
    // value of 0.25 would store 0.25 * 96 + 32 = 56. Nothing is rounded on the way in, so a size
    // within half a point of the default counts as the default.
    return SettingsRows::anchor(
        "dock.size",
        SettingsRows::sliderReveal(
            "Size", DockPageValues::sizeText(iconSize), "dock.size", std::abs(iconSize - setting.defaultValue()) <= 0.5,
            [&setting] { setting.set(*defaults(), setting.defaultValue()); },
            PercentSlider(
                {.value = (iconSize - smallest) / span,
                 .onChange = [&setting, smallest, span](double v) { setting.set(*defaults(), v * span + smallest); },
                 .lower = 0,
                 .upper = 1,
                 .leading = "dock.rectangle",
                 .trailing = "dock.rectangle",
                 .leadingScale = 0.75}))
            .testId("dock.size"));
}

View separatorRow() {
    const auto& setting = DockSettings::separatorThickness;
    const double thickness = SettingValue::number(setting);
    // Unlike the size, the thickness is given to the slider in points, with the declared range as
    // its ends; the multiplier of 1 keeps the number as it is instead of turning it into a
    // percentage. What the slider reports goes through separatorWritten before it is stored.
    return SettingsRows::anchor(
        "dock.separatorThickness",
        SettingsRows::sliderReveal(
            "Separator Thickness", DockPageValues::separatorText(thickness), "dock.separator",
            thickness == setting.defaultValue(), [&setting] { setting.set(*defaults(), setting.defaultValue()); },
            PercentSlider({.value = thickness,
                           .onChange =
                               [](double v) {
                                   // Names the setting directly rather than through the local
                                   // reference, so this callback captures nothing.
                                   DockSettings::separatorThickness.set(*defaults(),
                                                                        DockPageValues::separatorWritten(v));
                               },
                           .lower = setting.range->minimum,
                           .upper = setting.range->maximum,
                           .leading = "line.3.horizontal.decrease",
                           .trailing = "line.3.horizontal",
                           .unit = "pt",
                           .multiplier = 1,
                           .decimals = 1}))
            .testId("dock.separatorThickness"));
}

std::string hoverEffect() {
    // The fallback is the effect that HoverEffects reports, so the picker, the options below it
    // and the footer agree on one effect even while the key holds nothing.
    return SettingValue::text(DockSettings::hoverEffect, std::string(rawValue(HoverEffects::current())));
}

View effectsSection() {
    std::vector<View> rows{
        sizeRow(),
        choiceRow(
            "Hover Effect", {"Highlight", "Magnify"}, {"highlight", "magnify"}, hoverEffect(),
            [](const std::string& v) {
                // Written inside the animation because the choice swaps the whole block that
                // HoverOptionsView builds beneath this row.
                withAnimation(hoverAnimation(), [&] { DockSettings::hoverEffect.set(*defaults(), v); });
            },
            PickerStyle::segmented, "dock.hoverEffect"),
        HoverOptionsView(),
        separatorRow(),
        toggleRow("Trash Shredding Effect", DockSettings::trashShredding, "dock.trashShredding",
                  "Files dropped on the Trash are fed into a little shredder. Only a visual effect: they go to the "
                  "Trash as usual."),
    };
    // Stays empty unless icons magnify and the system's magnification is followed; only then does
    // the footer have something to say about the system's own setting.
    std::string footer;
    if (hoverEffect() == "magnify" && Magnification::followsSystem())
        footer = DockPageValues::effectsFooter(Magnification::system().isOn, HoverOptions::scaleText());
    return SettingsRows::section("Effects", rows, footer);
}

// ---- Layout ----------------------------------------------------------------------

View layoutSection(const DockPageServices& services) {
    // Read once, so that the picker, the mirror rows and the footer describe the same mode within
    // one build.
    const std::string mode = storedMode();
    std::vector<std::string> titles, values;
    // Both lists are filled in the same pass, which keeps each title at the index of the value it
    // stands for, as choiceRow requires. Only the offered modes appear, so a current mode outside
    // them leaves the picker without a match.
    for (const DockMode offered : DockModes::offered()) {
        titles.push_back(DockModes::title(offered));
        values.emplace_back(rawValue(offered));
    }
    // The ask function is copied into the callback, because `services` is only a reference and the
    // pick comes after this function has returned. The pick isn't stored here: setGuardedMode does
    // that once the change is agreed to. A locked layout disables the row.
    std::vector<View> rows{
        choiceRow(
            "Mode", titles, values, mode, [ask = services.ask](const std::string& v) { setGuardedMode(v, ask); },
            PickerStyle::menu, "dock.mode")
            .disabled(SettingValue::flag(DockSettings::layoutLocked)),
    };
    // Mirroring copies our apps into the macOS Dock: without one there is nothing to mirror.
    const bool mirrors = mode != "widgetsOnly" && DockModes::besideMacDock(); // a value, not a settings key
    if (mirrors)
        rows.push_back(MirrorRows(services));
    // The paragraphs run from the general to the particular: what the mode does, then, for
    // "replace", why the macOS Dock stays if a reason is known, then the state of mirroring if its
    // rows are shown.
    std::vector<View> footer{footerText(DockPageValues::modeDescription(mode))};
    if (mode == "replace") // a value, not a settings key
        if (const auto& stays = SystemDockController::shared().staysReason)
            footer.push_back(footerText(*stays));
    if (mirrors)
        footer.push_back(footerText(DockPageValues::mirrorText(SettingValue::flag(DockSettings::mirrorMacDock))));
    return VStack(
        Alignment::leading, 6,
        {SettingsRows::section("Layout", rows), VStack(Alignment::leading, 6, footer).padding(Edge::leading, 4)});
}

// ---- Behavior --------------------------------------------------------------------

// A reading of the system kept as view state, taken when the page is built and
// again by `refresh` (run when the row that shows it appears) and each time the
// application becomes active, so a change made in System Settings shows as soon
// as the user comes back.
template <class T>
struct ActivationReading {
    State<T> value;
    std::function<void()> refresh;
};

template <class T>
ActivationReading<T> activationReading(const std::string& identity, std::function<T()> read) {
    // The identity names the slot of the view state, so each reading needs its own; two readings
    // with one identity would share a value. `read` runs on every build to supply the argument, so
    // it should stay cheap.
    const auto value = State<T>::at(identity, read());
    // The subscription sits in view state under a name of its own, which keeps it alive after this
    // function returns.
    const auto watch = State<std::shared_ptr<Subscription>>::at(identity + ".watch", nullptr);
    return {
        value, [value, watch, read] {
            // The fresh reading comes before the check of the subscription, so a row that appears
            // again still updates its value.
            value.set(read());
            // The row can appear many times, but one observer is enough. Without this return, each
            // appearance would replace the stored subscription for no gain.
            if (*watch)
                return;
            // The observer captures the state and the read function by value, since it runs long
            // after the build that made it.
            watch.set(std::make_shared<Subscription>(NotificationCenter::shared().observe(
                applicationDidBecomeActiveNotification, [value, read](const Notification&) { value.set(read()); })));
        }};
}

View behaviorSection(const DockPageServices& services) {
    // Copied out of `services` so that the reading can call it later. Without a function to ask,
    // the permission counts as not given, and the footer then says that Accessibility is needed.
    const auto trusted = services.accessibilityTrusted;
    const auto accessibility =
        activationReading<bool>("dock.accessibility", [trusted] { return trusted ? trusted() : false; });
    // While launchAnimation holds nothing, the animateLaunch switch decides what the first picker
    // shows: on reads as "pulse", off as "off", which is labelled "None". A pick writes
    // launchAnimation alone, and from then on animateLaunch no longer counts here. The last row
    // carries the refresh of the Accessibility reading because the footer about that row depends
    // on it.
    std::vector<View> rows{
        choiceRow(
            "Opening animation", {"Pulse", "Bounce", "None"}, {"pulse", "bounce", "off"},
            SettingValue::text(DockSettings::launchAnimation,
                               SettingValue::flag(DockSettings::animateLaunch) ? "pulse" : "off"),
            [](const std::string& v) { DockSettings::launchAnimation.set(*defaults(), v); }, PickerStyle::menu,
            "dock.launchAnimation"),
        toggleRow("Auto Hide Dock", DockSettings::autoHide, "dock.autoHide"),
        toggleRow("Show indicators for open applications", DockSettings::showRunningDots, "dock.runningDots"),
        toggleRow("Show hidden applications translucent", DockSettings::dimHiddenApps, "dock.dimHidden"),
        toggleRow("Show notification badges", DockSettings::showBadges, "dock.badges"),
        toggleRow("Keep Dock above other windows", DockSettings::keepOnTop, "dock.keepOnTop"),
        keyToggleRow(
            "Follow Finder's Add to Dock", DockSettings::followFinderAddToDock, true, "dock.followFinder",
            "Finder's Add to Dock (a folder in its sidebar, or File \u203A Add to Dock) also adds the folder or app to "
            "Harbex. With Harbex's Finder extension on (Settings \u203A Permissions), Finder's right-click menus also "
            "have "
            "Add to Harbex."),
        toggleRow(
            "Keep Items Pinned on Ungroup", DockSettings::keepItemsOnUngroup, "dock.keepItemsOnUngroup",
            "Ungrouping a folder of apps leaves its apps where the folder was \u2014 in the Dock, or in Tilegrove's "
            "pinned row. Off: they leave with the folder (they stay installed)."),
        toggleRow(
            "Hide Background Apps", DockSettings::hideBackgroundApps, "dock.hideBackgroundApps",
            "Open apps with no window \u2014 menu bar apps, helpers, an app whose windows are all closed \u2014 stay "
            "out "
            "of the Dock unless you keep them in it. They show as soon as they open a window or come to the front."),
        toggleRow("App-Specific Context Menu Actions", DockSettings::appCommands, "dock.appCommands",
                  "Shows useful commands from running apps in their Dock right-click menu, like New Window or New Tab.")
            .onAppear(accessibility.refresh),
    };
    // The paragraph on app commands is shown only while their switch is on. It follows the
    // Accessibility reading, so it changes from the request to the description once the permission
    // is given and the user comes back to the application.
    std::vector<View> footer;
    if (SettingValue::flag(DockSettings::appCommands))
        footer.push_back(
            footerText(*accessibility.value
                           ? "App-Specific Context Menu Actions shows running apps' own commands in their Dock "
                             "right-click menu, like New Window or New Tab."
                           : "App-Specific Context Menu Actions needs Accessibility (Settings \u203A Permissions) "
                             "to read running apps' commands."));
    if (storedMode() == "widgetsOnly") // a value, not a settings key
        footer.push_back(
            footerText("In Widgets Only mode, keep the system Dock and place Harbex on a different edge."));
    return VStack(
        Alignment::leading, 6,
        {SettingsRows::section("Behavior", rows), VStack(Alignment::leading, 6, footer).padding(Edge::leading, 4)});
}

// ---- Position --------------------------------------------------------------------

View nudgeField(const std::string& axis, const std::string& help, double value, std::function<void(double)> write) {
    // Shown in whole points: the multiplier is 1 and there are no decimals.
    const auto text = PercentValue::text(value, 1, 0);
    View field =
        TextField(axis, text,
                  [write](const std::string& typed) {
                      // strtod reads a number from the start of the text and leaves `end` at the
                      // start if it finds none. So "12pt" writes 12, while "abc" or an empty field
                      // writes nothing and leaves the offset as it was.
                      char* end = nullptr;
                      const double n = std::strtod(typed.c_str(), &end);
                      if (end != typed.c_str())
                          write(n);
                  })
            .multilineTextAlignment(TextAlignment::trailing)
            .frameWidth(58)
            .onKeyPress([value, write](const KeyPress& press) {
                // The modifiers are bit flags, so Shift is tested with a mask and still counts
                // when other modifiers are held. From 5, the up arrow writes 6, and with Shift 15.
                const double step =
                    (static_cast<unsigned>(press.modifiers) & static_cast<unsigned>(KeyModifier::shift)) != 0 ? 10 : 1;
                // Both arrows start from the value this build was given, so a further step builds
                // on the new offset only after the page has been built again.
                if (press.key == "upArrow") {
                    write(value + step);
                    return true;
                }
                if (press.key == "downArrow") {
                    write(value - step);
                    return true;
                }
                // False leaves the key to the text field, so digits, deletion and moving the caret
                // still work.
                return false;
            });
    // The buttons move by one point and stop at 2000 either way: at 2000, the smaller of 2001 and
    // 2000 is written, which changes nothing.
    View stepper = Stepper(
        "", [value, write] { write(std::min(value + 1, 2000.0)); },
        [value, write] { write(std::max(value - 1, -2000.0)); });
    return HStack(Alignment::center, 4, {Text(axis).foregroundStyle(Paint(Style::secondary)), field, stepper})
        .help(help);
}

} // namespace

void setGuardedMode(const std::string& text, const DockOverlapGuard::Ask& ask) {
    // Turns the text back into a mode by comparing it with the name of each case. Text that names
    // no mode leaves this empty, and the function returns without asking or storing anything.
    std::optional<DockMode> mode;
    for (DockMode candidate : DockModes::allCases) {
        if (rawValue(candidate) == text)
            mode = candidate;
    }
    if (!mode)
        return;
    // The guard answers through the callback with the position to use, or with nothing if the
    // change was declined. Nothing is stored before that, so declining leaves both mode and
    // position untouched.
    DockOverlapGuard::confirmMode(*mode, std::nullopt, ask, [mode](std::optional<DockOverlapGuard::Position> position) {
        if (!position)
            return;
        // The position is stored only if the answer moved the Dock, and before the mode, so that
        // whatever reacts to the new mode already finds the agreed position.
        if (*position != DockOverlapGuard::currentPosition())
            DockSettings::dockPlacement.set(*defaults(), std::string(DockOverlapGuard::rawValue(*position)));
        DockModes::setCurrent(*mode);
    });
}

// The effects' alternatives come down from just above as they fade in, and
// leave upwards as they fade out.
Transition slideAndFade() { return Transition::fade().combined(Transition::offsetBy(0, -6)); }

namespace {

// How much a hovered icon grows under the highlight.
View highlightOptions() {
    // The setting holds whole percents and the slider a fraction, so 12 is shown at 0.12, and a
    // slider value of 0.123 is stored as round(12.3) = 12. The ends of 0 and 0.5 allow growth of 0
    // to 50 percent. Thanks to the rounding, the exact comparison with the default of 2 works
    // after dragging back to it.
    const double percent = SettingValue::number(DockSettings::highlightScalePercent);
    return SettingsRows::sliderReveal(
               "Hovered icon size", HoverOptions::highlightValueText(percent), "dock.highlight", percent == 2,
               [] { DockSettings::highlightScalePercent.set(*defaults(), 2.0); },
               PercentSlider(
                   {.value = percent / 100,
                    .onChange =
                        [](double v) { DockSettings::highlightScalePercent.set(*defaults(), std::round(v * 100)); },
                    .lower = 0,
                    .upper = 0.5,
                    .leading = "app",
                    .trailing = "app.fill"}))
        .transition(slideAndFade());
}

// The system's magnification or a size of its own.
View magnificationOptions() {
    const std::string source = SettingValue::text(DockSettings::magnificationSource);
    // With "system" the block is this picker alone; any other source adds a divider and the size
    // slider, making three rows. The write is animated because it adds or removes those rows.
    std::vector<View> rows{choiceRow(
        "Magnification", {"Match System", "Custom"}, {"system", "custom"}, source,
        [](const std::string& v) {
            withAnimation(hoverAnimation(), [&] { DockSettings::magnificationSource.set(*defaults(), v); });
        },
        PickerStyle::segmented, "dock.magnification")};
    if (source != "system") {
        // The size is stored in whole points, so it can equal 128 exactly and be recognised as the
        // default. The slider covers 32 to 160 points.
        const double size = SettingValue::number(DockSettings::magnifiedSize);
        rows.push_back(Divider());
        rows.push_back(
            SettingsRows::sliderReveal(
                "Magnified size", HoverOptions::magnifiedValueText(size), "dock.magnified", size == 128,
                [] { DockSettings::magnifiedSize.set(*defaults(), 128.0); },
                PercentSlider(
                    {.value = size,
                     .onChange = [](double v) { DockSettings::magnifiedSize.set(*defaults(), std::round(v)); },
                     .lower = 32,
                     .upper = 160,
                     .leading = "app",
                     .trailing = "app",
                     .leadingScale = 0.75,
                     .unit = "pt",
                     .multiplier = 1}))
                .transition(Transition::fade()));
    }
    // The fixed id keeps this the same block while its rows come and go, so that the transition
    // belongs to switching between highlight and magnification, not to a change of source.
    return VStack(Alignment::leading, 8, rows).id("hover.magnify").transition(slideAndFade());
}

} // namespace

View HoverOptionsView() {
    // Any effect other than "highlight" gets the magnification options, so there is always a block
    // to measure and show.
    View options = hoverEffect() == "highlight" ? highlightOptions() : magnificationOptions();
    // The animation is tied to the effect and the source joined into one text, so a change of
    // either sets it off, while dragging a slider, which alters neither, does not.
    options = VStack(Alignment::leading, 0, {options})
                  .maxWidth(Alignment::leading)
                  .animation(hoverAnimation(), hoverEffect() + SettingValue::text(DockSettings::magnificationSource));

    // The block takes the options' height through an animation of its own, so
    // that the rows under it glide when rows come or go. The options' own rows
    // carry their fonts, so their height measured here is the one they lay out at.
    const double natural = sizeThatFits(options.fixedSize(false, true), Proposal{}).height;
    // Empty until the first measurement has been adopted. It lives in view state because the
    // animation needs the previous height to start from, and a local value would be lost with each
    // build.
    const auto height = State<std::optional<double>>::at("dock.hoverOptions.height", std::nullopt);
    // An empty height differs from any number, so the first build gets past this check. Once the
    // measured height has been adopted, the next build finds the two equal and posts nothing,
    // which is what ends the cycle of setting the state and building again.
    if (*height != natural) {
        // Adopted after this build, as a change of the laid-out geometry would be:
        // a height set while the page is built would belong to this build's update.
        const bool first = !*height;
        // The first height is set without animation, as there is no earlier one to glide from.
        // Later ones are animated: if the block goes from 40 to 90 points, the rows below slide
        // down by 50. Everything is captured by value because the block runs after this function
        // has returned.
        MainQueue::shared().post([height, natural, first] {
            if (first)
                height.set(natural);
            else
                withAnimation(hoverAnimation(), [&] { height.set(natural); });
        });
    }
    // Before a height has been adopted, the natural one stands in, so the first build already has
    // the right size. While the height is still moving, the options can be taller than their
    // frame; aligning them to the top and clipping makes them unroll downwards instead of drawing
    // over the rows below.
    return options.fixedSize(false, true)
        .frame(Frame{.height = height->value_or(natural), .alignment = Alignment::topLeading})
        .clipped()
        .testId("dock.hoverOptions");
}

namespace {

View percentRow(const std::string& title, const Setting<double>& setting, const std::string& sectionKey, double lower,
                const std::string& leading, const std::string& trailing) {
    const double fallback = setting.defaultValue();
    const double value = SettingValue::number(setting);
    // The value is shown as a whole percentage, so a difference under half a percent counts as the
    // default: with a default of 0.8, a stored 0.803 reads "80%" and is treated as unchanged. The
    // upper end is 1, and the lower end is the caller's, which keeps a slider from going down to
    // nothing.
    return SettingsRows::sliderReveal(
        title, PercentValue::text(value, 100, 0) + "%", sectionKey, std::abs(value - fallback) < 0.005,
        [&setting, fallback] { setting.set(*defaults(), fallback); },
        PercentSlider({.value = value,
                       .onChange = [&setting](double v) { setting.set(*defaults(), v); },
                       .lower = lower,
                       .upper = 1,
                       .leading = leading,
                       .trailing = trailing}));
}

void addSpecularRows(std::vector<View>& rows, const Setting<bool>& on, const Setting<double>& amount) {
    // The frosted and solid styles and Liquid Glass each pass their own settings but share this
    // row's anchor. That works because addMaterialRows builds the rows of one style at a time. The
    // intensity row exists only while the switch is on, hence the animated write.
    rows.push_back(toggleRow("Specular Highlights", on, "dock.specular",
                             "A bright edge where light catches the Dock's rim, brightest at its top corners.",
                             hoverAnimation()));
    if (SettingValue::flag(on))
        rows.push_back(percentRow("Intensity", amount, "specular", 0.05, "sun.min", "sun.max.fill"));
}

View tintChoice(const SettingKey& tint, const SettingKey& custom, bool allowsNone) {
    // Passes on the names of the two keys, not their values. The flag says whether "no tint" may
    // be chosen: it is true for frosted glass and false for a solid colour.
    return DockColorChoice{tint.name, custom.name, allowsNone}.body();
}

// Liquid Glass: how tinted it is, or the system's setting, and its highlights.
void addLiquidRows(std::vector<View>& rows) {
    // Only "custom" makes the slider show the stored tint; in any other mode it shows the reading
    // of the system's tint, which is refreshed when the user comes back from System Settings.
    const bool custom = SettingValue::text(DockSettings::glassMode) == "custom";
    const auto systemTint = activationReading<double>("dock.systemTint", DockPageValues::systemGlassTint);
    const double tint = custom ? SettingValue::number(DockSettings::glassTint) : *systemTint.value;
    // The row counts as unchanged while the system is followed, whatever tint is stored. Its reset
    // therefore sets only the mode and leaves glassTint alone.
    rows.push_back(SettingsRows::sliderReveal(
        "Clear \u2194 Tinted", PercentValue::text(tint, 100, 0) + "%", "liquid.tint", !custom,
        [] { DockSettings::glassMode.set(*defaults(), std::string("system")); },
        PercentSlider({.value = tint,
                       .onChange =
                           [](double v) {
                               // Moving the slider also leaves the system's setting, because a
                               // tint stored while the mode is "system" would not be shown.
                               DockSettings::glassMode.set(*defaults(), std::string("custom"));
                               DockSettings::glassTint.set(*defaults(), v);
                           },
                       .leading = "rectangle.on.rectangle",
                       .trailing = "rectangle.fill.on.rectangle.fill"})));
    // Turning the switch off copies the tint on show into the setting: with a system tint of 0.4,
    // the slider stays at 40% instead of jumping to whatever was stored before. Turning it on
    // changes the mode alone.
    rows.push_back(Toggle("Match System Setting", !custom,
                          [shown = systemTint.value](bool on) {
                              DockSettings::glassMode.set(*defaults(), std::string(on ? "system" : "custom"));
                              if (!on)
                                  DockSettings::glassTint.set(*defaults(), *shown); // the slider keeps its place
                          })
                       .onAppear(systemTint.refresh)
                       .testId("dock.matchSystem"));
    addSpecularRows(rows, DockSettings::liquidSpecular, DockSettings::liquidSpecularAmount);
}

// The rows of the style in use, and the footer that says what it is.
std::string addMaterialRows(std::vector<View>& rows, DockMaterial material) {
    // Each case adds its rows and returns its footer at once. There is no default case, so a
    // compiler that checks switches over enums can point out a newly added style that has no rows
    // yet.
    switch (material) {
    case DockMaterial::liquid:
        addLiquidRows(rows);
        return "The macOS Dock's own Liquid Glass. Match System follows the Liquid Glass setting in System Settings "
               "\u203A Appearance.";
    case DockMaterial::frosted:
        rows.push_back(
            percentRow("Opacity", DockSettings::frostOpacity, "frost.opacity", 0.2, "circle.dotted", "circle.fill"));
        addSpecularRows(rows, DockSettings::frostSpecular, DockSettings::frostSpecularAmount);
        rows.push_back(tintChoice(DockSettings::frostTint, DockSettings::frostCustomColor, true));
        return "A pane of frosted glass: what's behind the Dock softly blurred and lit, in the tint you choose.";
    case DockMaterial::solid:
        rows.push_back(
            percentRow("Opacity", DockSettings::solidOpacity, "solid.opacity", 0.2, "circle.dotted", "circle.fill"));
        addSpecularRows(rows, DockSettings::solidSpecular, DockSettings::solidSpecularAmount);
        rows.push_back(tintChoice(DockSettings::solidColor, DockSettings::solidCustomColor, false));
        return "A plain colour. Labels and widgets switch to light or dark text to stay readable on it.";
    }
    // Reached only by a value outside the three cases; such a style gets no rows of its own and no
    // footer.
    return {};
}

} // namespace

View DockBackgroundSection() {
    const DockMaterial material = DockMaterials::current();
    const std::string label = material == DockMaterial::liquid  ? "Liquid Glass"
                              : material == DockMaterial::solid ? "Solid"
                                                                : "Frosted Glass";
    // Resets only the style now in use, so the settings of the other two survive. The style is
    // captured as it was at the build that made the button, and the button is disabled while that
    // style is at its defaults.
    View reset =
        Button("Reset", [material] { withAnimation(hoverAnimation(), [&] { DockMaterials::reset(material); }); })
            .disabled(DockMaterials::isDefault(material))
            .help("Put " + label + "'s settings back as they come");
    std::vector<View> rows{choiceRow(
        "Style", {"Liquid Glass", "Frosted Glass", "Solid"}, {"liquid", "frosted", "solid"},
        std::string(rawValue(material)),
        [](const std::string& v) {
            withAnimation(hoverAnimation(), [&] { DockSettings::dockMaterial.setValue(*defaults(), v); });
        },
        PickerStyle::segmented, "dock.appearance")};
    // Must run before the section is put together: besides returning the footer, it appends the
    // style's rows after the picker.
    const std::string footer = addMaterialRows(rows, material);
    return VStack(Alignment::leading, 6,
                  {SettingsRows::sectionHeader("Appearance", reset).padding(Edge::leading, 4),
                   SettingsRows::section("", rows, footer)});
}

View MirrorRows(const DockPageServices& services) {
    std::vector<View> rows{SettingsRows::anchor(
        "dock.mirror",
        Toggle("Mirror macOS Dock", SettingValue::flag(DockSettings::mirrorMacDock), [services](bool on) {
            // Switching off takes effect at once, without a question, since only mirroring
            // replaces the apps of the macOS Dock.
            if (!on) {
                DockSettings::mirrorMacDock.set(*defaults(), false);
                return;
            }
            DockOverlapGuard::Question question{"Mirror the macOS Dock?",
                                                "Its apps will be replaced with Harbex\u2019s and kept in sync. You "
                                                "can restore its current apps later.",
                                                {"Mirror", "Cancel"}};
            // With no way to ask, the switch does nothing: apps are never replaced without
            // consent.
            if (!services.ask)
                return;
            // The answer is the index of the button, so 0 is "Mirror" and 1 is "Cancel". An empty
            // answer doesn't equal 0 either, so closing the question without choosing also leaves
            // the setting off.
            services.ask(question, [](std::optional<int> button) {
                if (button == 0)
                    withAnimation(layoutSpring(), [] { DockSettings::mirrorMacDock.set(*defaults(), true); });
            });
        }).testId("dock.mirror"))};
    // Remembers a click on the restore button, so that its row goes away whatever the backup key
    // holds afterwards.
    const auto restored = State<bool>::at("dock.mirror.restored", false);
    // Restoring is offered only when there is a backup, mirroring is off and the button hasn't
    // been used yet. While mirroring is on, restored apps would be at odds with keeping the two in
    // sync.
    if (DockSettings::macDockPersistentAppsBackup.array(*defaults()) &&
        !SettingValue::flag(DockSettings::mirrorMacDock) && !*restored)
        rows.push_back(
            SettingsRows::labelledRow("macOS Dock", Button("Restore Its Previous Apps", [services, restored] {
                                          if (services.restoreMacDockBackup)
                                              services.restoreMacDockBackup();
                                          restored.set(true);
                                      })));
    return VStack(Alignment::leading, 8, rows);
}

namespace {

// The plain positions; each is confirmed first where it would cover the macOS Dock.
View positionPicker(const DockPageServices& services, const std::optional<std::string>& choice) {
    return choiceRow(
        "Position on screen", {"Left", "Bottom", "Right", "Top", "Center"},
        {"left", "bottom", "right", "top", "center"}, choice.value_or(""),
        [ask = services.ask](const std::string& picked) {
            const auto position = DockOverlapGuard::positionNamed(picked);
            if (!position)
                return;
            // The mode is taken before the question is asked and captured, so the answer can be
            // compared with the mode the question was about.
            const DockMode mode = DockModes::current();
            // The reverse of setGuardedMode: here the position is the user's wish, and the answer
            // names the mode to use with it, or nothing if the move was declined.
            DockOverlapGuard::confirmPosition(*position, mode, ask, [picked, mode](std::optional<DockMode> chosen) {
                if (!chosen)
                    return;
                // Cleared only after consent, so that declining keeps a freely placed Dock where
                // it is, and before the writes, so that whatever reacts to them no longer finds
                // the old anchor.
                FreePosition::clearAnchor();
                if (*chosen != mode)
                    DockModes::setCurrent(*chosen);
                DockSettings::dockPlacement.set(*defaults(), picked);
            });
        },
        PickerStyle::segmented, "dock.position");
}

// Nudges of the Dock's place, in points.
View fineTuneRow(Size offset) {
    // Above zero means right for X and up for Y, so an offset of (0, -5) puts the Dock 5 points
    // lower. Reset is enabled as soon as either of the two differs from zero.
    return SettingsRows::anchor(
        "dock.fineTune",
        oneLineRow(
            "Fine-tune",
            HStack(Alignment::center, 8,
                   {nudgeField("X", "Moves the Dock right (or left, below zero), in points", offset.width,
                               PositionRows::setOffsetX),
                    nudgeField("Y", "Moves the Dock up (or down, below zero), in points", offset.height,
                               PositionRows::setOffsetY),
                    Button("Reset", PositionRows::resetOffset).disabled(offset.width == 0 && offset.height == 0)}))
            .testId("dock.fineTune"));
}

// Keeping windows clear moves other apps' windows: that needs Accessibility.
View accessibilityNeededRow(const DockPageServices& services) {
    return HStack(
        Alignment::center, 8,
        {VStack(Alignment::leading, 2,
                {Text("Needs Accessibility to adjust other apps' windows").foregroundStyle(Paint(Style::secondary)),
                 Text("If Harbex is already listed and switched on, select it, remove it with \u2212, and allow it "
                      "again: macOS can keep the permission for an older copy of Harbex.")
                     .font(Font::caption())
                     .foregroundStyle(Paint(Style::tertiary))}),
         Spacer(8), Button("Allow Accessibility\u2026", [services] {
             // The function is optional; without one the button does nothing.
             if (services.requestAccessibility)
                 services.requestAccessibility();
         })});
}

} // namespace

View PositionSection(const DockPageServices& services) {
    const bool locked = SettingValue::flag(DockSettings::layoutLocked);
    const bool replaces = DockModes::current() == DockMode::replace;
    const bool beside = SettingValue::flag(DockSettings::moveBesideMacDock);
    const auto choice = PositionRows::positionChoice();
    const Size offset = PositionRows::currentOffset();
    // Two of these rows exclude each other by mode. In replace mode the Move Beside switch is
    // disabled and the position picker stays usable, even if the switch is stored as on. In the
    // other modes the switch works, and while it is on the picker is disabled, because the place
    // then follows from the macOS Dock.
    std::vector<View> block{
        positionPicker(services, choice).disabled(beside && !replaces),
        toggleRow("Move Beside macOS Dock", DockSettings::moveBesideMacDock, "dock.beside", {}, layoutSpring())
            .disabled(replaces),
        SettingsRows::anchor("dock.freePosition",
                             Toggle("Free Position", SettingValue::flag(DockSettings::freePosition),
                                    [](bool on) {
                                        // The anchor is dropped whether the switch goes on or off,
                                        // so neither state starts from a place left over from
                                        // before. It goes first, so that a reaction to the setting
                                        // finds it already cleared.
                                        FreePosition::clearAnchor();
                                        DockSettings::freePosition.setValue(*defaults(), on);
                                    })
                                 .testId("dock.freePosition")),
        fineTuneRow(offset),
    };
    std::vector<View> rows;
    if (locked)
        rows.push_back(LayoutLockedNotice().testId("dock.locked"));
    // The lock covers only the block of placement rows. Keeping windows clear is added outside it
    // and stays available, as it doesn't move the Dock.
    rows.push_back(VStack(Alignment::leading, 12, block).disabled(locked));
    rows.push_back(SettingsRows::anchor(
        "dock.keepClear",
        Toggle("Keep windows clear of the Dock", SettingValue::flag(DockSettings::keepWindowsClear),
               [](bool on) {
                   withAnimation(layoutSpring(), [&] { DockSettings::keepWindowsClear.set(*defaults(), on); });
                   // Posted after the setting has been stored, so that an observer reading it gets
                   // the new value.
                   NotificationCenter::shared().post("Harbex.dockPositionChanged");
               })
            .help("Zoomed, tiled and resized windows stop at the Dock's edge, as they do at the macOS Dock")
            .testId("dock.keepClear")));
    // Asked anew on each build rather than kept as view state. Without a function to ask, the
    // permission counts as missing, and the row requesting it appears while the switch above is
    // on.
    const bool allowed = services.accessibilityTrusted ? services.accessibilityTrusted() : false;
    if (SettingValue::flag(DockSettings::keepWindowsClear) && !allowed)
        rows.push_back(accessibilityNeededRow(services));
    return SettingsRows::section("Position", rows, PositionRows::footer());
}

View DockSettingsView(const DockPageServices& services) {
    // The order here is the order on the page. The sections receive `services` by reference, and
    // their callbacks copy what they need from it, so the caller's object need not outlive this
    // call.
    return VStack(Alignment::leading, 20,
                  {effectsSection(), layoutSection(services), DockBackgroundSection(), PositionSection(services),
                   behaviorSection(services)})
        .padding(20)
        .maxWidth(Alignment::leading);
}

} // namespace harbex
