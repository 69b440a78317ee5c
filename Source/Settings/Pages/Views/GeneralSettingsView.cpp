/*
 * Builds the General page from three sections: launch at login, window previews, and the Settings
 * window's level, size and place. Controls write straight to stored settings or shared objects,
 * and each change to the window is followed by a call to SettingsWindowController to apply it.
 * Values are read while the view is built, so the closures for size and offset work from the
 * numbers of that build. The previews section draws whichever state PreviewPermission reports and
 * asks it to recheck after each step that could change it.
 */
#include "Dock/Window/PreviewPermission.h"
#include "Foundation/UserDefaults.h"
#include "Platform/Permissions.h"
#include "Settings/Pages/LoginItem.h"
#include "Settings/Pages/SystemSettings.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/SettingsWindowFrame.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Settings/Window/Views/SettingsWindowController.h"
#include "Shell/ShellSettings.h"
#include "UI/State.h"

#include <cmath>

namespace harbex {

using namespace ui;

namespace {

constexpr double offsetLimit = 2000; // points either way
constexpr double offsetStep = 10;    // points
constexpr double offsetFieldWidth = 58;
constexpr double sliderWidth = 170;

struct PlaceChoice {
    const char* label;
    const char* value;
};
// The order is both the menu's order and the meaning of the index the picker hands back. The
// second string is what gets stored, so changing one would leave saved choices without a match.
constexpr PlaceChoice places[] = {
    {"Centre", "center"},
    {"Top", "top"},
    {"Top Left", "topLeft"},
    {"Top Right", "topRight"},
    {"Where I Left It", "remembered"},
};

UserDefaults& defaults() { return *UserDefaults::standard(); }

Paint secondary() { return Paint(Style::secondary); }

// The line limit is lifted so that long explanations wrap instead of being cut off.
View caption(const std::string& text, Paint paint = Paint(Style::secondary)) {
    return Text(text).font(Font::callout()).foregroundStyle(paint).lineLimit(std::nullopt);
}

void openScreenRecordingSettings() { SystemSettings::open(SystemSettings::Page::screenRecording); }

void relaunch(const SettingsPageServicesRef& services) {
    if (services->relaunch)
        services->relaunch();
}

// The switch shows on only for the state on. While approval is pending it shows off, and the extra
// row explains why and leads to the login items page.
View startupSection() {
    LoginItem& login = LoginItem::shared();
    const LoginItem::State state = login.state.get();
    std::vector<View> rows{
        SettingsRows::anchor("general.launchAtLogin", Toggle("Launch at login", state == LoginItem::State::on,
                                                             [](bool on) { LoginItem::shared().setEnabled(on); })
                                                          .testId("general.launchAtLogin")),
    };
    if (state == LoginItem::State::needsApproval)
        rows.push_back(HStack(Alignment::center, 8,
                              {Text("macOS is waiting for your approval before Harbex can open at login.")
                                   .font(Font::caption())
                                   .foregroundStyle(secondary())
                                   .lineLimit(std::nullopt)
                                   .layoutPriority(1),
                               Spacer(8), Button("Open Login Items\u2026", [] { SystemSettings::openLoginItems(); })})
                           .testId("general.approval"));
    return SettingsRows::section("Startup", rows);
}

// Asks for Screen Recording once, sending the user to System Settings when the answer is no.
void requestScreenRecording(const State<bool>& asked) {
    // Set before the request, not in its callback, so the section can offer the settings and
    // relaunch buttons even while the answer is still open.
    asked.set(true);
    Permissions::shared().request(Permission::screenRecording, [](PermissionStatus answer) {
        if (answer != PermissionStatus::allowed)
            openScreenRecordingSettings();
        // Runs for every answer, including a yes, so that the section can move on to the state
        // that now holds.
        PreviewPermission::shared().recheck();
    });
}

// The text column gets layout priority over the spacer, which leaves the width to the caption and
// lets it wrap.
View previewBlock(const std::string& symbol, View label, std::vector<View> buttons) {
    return HStack(Alignment::top, 8,
                  {Symbol(symbol).symbolSize(13).foregroundStyle(secondary()),
                   VStack(Alignment::leading, 8, {label, HStack(Alignment::center, 8, buttons)}).layoutPriority(1),
                   Spacer(0)})
        .paddingVertical(2);
}

View previewsSection(const SettingsPageServicesRef& services) {
    // The flag starts as false and is kept under this key, so it lasts when the section is built
    // again. It chooses the wording and the buttons in the permissionRequired case.
    return Stateful<bool>("general.previews.asked", false, [services](State<bool> asked) {
        PreviewPermission& permission = PreviewPermission::shared();
        const bool isOn = DockSettings::windowPreviews.get(defaults());
        std::vector<View> rows{SettingsRows::anchor("general.windowPreviews",
                                                    Toggle("Show window previews on hover", isOn, [asked](bool on) {
                                                        // The choice is stored before the recheck, so the
                                                        // recheck can take it into account. The request
                                                        // follows only when switching on without access;
                                                        // switching off asks for nothing.
                                                        DockSettings::windowPreviews.setValue(defaults(), on);
                                                        PreviewPermission::shared().recheck();
                                                        if (on && !ScreenCapture::shared().preflight())
                                                            requestScreenRecording(asked);
                                                    }).testId("general.windowPreviews"))};
        // Adds what belongs under the switch for the current state. The disabled state adds
        // nothing, which leaves the switch alone in the section.
        switch (permission.state.get()) {
        case PreviewPermission::State::disabled: break;
        case PreviewPermission::State::enabled:
            rows.push_back(HStack(Alignment::center, 6,
                                  {Symbol("checkmark.circle").foregroundStyle(secondary()),
                                   Text("Screen Recording allowed").foregroundStyle(secondary())}));
            break;
        // Before the first request the buttons are Allow and Recheck. After it they are Open
        // System Settings, Recheck and Relaunch, because from then on the user is sent to the
        // settings page instead of being asked again.
        case PreviewPermission::State::permissionRequired: {
            const bool wasAsked = *asked;
            std::vector<View> buttons;
            if (wasAsked)
                buttons.push_back(Button("Open System Settings\u2026", [] { openScreenRecordingSettings(); }));
            else
                buttons.push_back(Button("Allow Screen Recording\u2026", [asked] { requestScreenRecording(asked); }));
            buttons.push_back(Button("Recheck", [] { PreviewPermission::shared().recheck(); }));
            if (wasAsked)
                buttons.push_back(Button("Relaunch Harbex", [services] { relaunch(services); }));
            rows.push_back(
                previewBlock("exclamationmark.circle",
                             caption(wasAsked ? "Allow Harbex in System Settings \u203A Privacy & Security \u203A "
                                                "Screen & System Audio Recording, then relaunch Harbex."
                                              : "Permission required: previews need Screen Recording."),
                             buttons));
            break;
        }
        // Doesn't look at the asked flag: access that stopped working gets all three buttons
        // straight away, with the caption in orange.
        case PreviewPermission::State::changed:
            rows.push_back(previewBlock("exclamationmark.triangle",
                                        caption("Permission changed: Screen Recording no longer works for Harbex. "
                                                "Allow it again in System Settings, or check again.",
                                                Paint(Color::orange)),
                                        {Button("Recheck", [] { PreviewPermission::shared().recheck(); }),
                                         Button("Open System Settings\u2026", [] { openScreenRecordingSettings(); }),
                                         Button("Relaunch Harbex", [services] { relaunch(services); })}));
            break;
        }
        // The recheck on appearing picks up a permission that was changed elsewhere while this
        // page wasn't shown.
        return SettingsRows::section("Window Previews", rows,
                                     "Hovering over an open app shows its windows. Previews need the Screen Recording "
                                     "permission; nothing is recorded or saved.")
            .onAppear([] { PreviewPermission::shared().recheck(); });
    });
}

// Rounds to the nearest whole point, halves away from zero: 719.5 becomes "720 pt".
std::string points(double value) { return std::to_string(static_cast<long long>(std::lround(value))) + " pt"; }

// Stored first and placed second, so that placing the window can work from the new size.
void storeSize(Size size) {
    SettingsWindowFrame::setCurrentSize(size);
    SettingsWindowController::placeWindow();
}

View offsetField(const std::string& label, const Setting<double>& setting) {
    // The stepper closures count from this value, 10 points a press, and stop at the limit: from
    // 1995 a step up stores 2000, not 2005, and from -1995 a step down stores -2000.
    const double offset = setting.get(defaults());
    // Captures the setting's address, not a copy, so the setting must outlive the view. The
    // callers pass the offsets declared in ShellSettings.
    const auto store = [declared = &setting](double value) {
        declared->set(defaults(), value);
        SettingsWindowController::placeWindow();
    };
    return HStack(Alignment::center, 4,
                  {Text(label).foregroundStyle(secondary()),
                   // Whole points: 12.6 stores 13.
                   SettingsRows::numberField(std::string("general.offset.") + setting.name, "", offset,
                                             std::to_string(static_cast<long long>(std::lround(offset))),
                                             [store](double typed) {
                                                 // The rounded number is both stored and returned, so
                                                 // the field gets the value that was really kept.
                                                 // Halves round away from zero: -12.5 gives -13.
                                                 const double whole = double(std::llround(typed));
                                                 store(whole);
                                                 return whole;
                                             })
                       .frameWidth(offsetFieldWidth)
                       .testId(std::string("general.offset.") + label),
                   Stepper(
                       "", [offset, store] { store(std::min(offsetLimit, offset + offsetStep)); },
                       [offset, store] { store(std::max(-offsetLimit, offset - offsetStep)); })
                       .frameWidth(46)});
}

// A slider of a length in points, between the symbols of its direction.
View sizeSlider(double value, double low, double high, const char* symbol, std::function<void(double)> set) {
    // The same symbol stands at both ends, smaller at the low end and larger at the high end, to
    // show which way the length grows.
    return HStack(Alignment::center, 8,
                  {Symbol(symbol).symbolSize(10).foregroundStyle(secondary()),
                   Slider(value, low, high, std::move(set), 1).frameWidth(sliderWidth),
                   Symbol(symbol).symbolSize(13).foregroundStyle(secondary()),
                   Text(points(value)).font(Font::callout().monospacedDigits()).foregroundStyle(secondary())});
}

View placeRow() {
    const std::string place = ShellSettings::settingsWindowPlace.get(defaults());
    std::vector<std::string> labels;
    // Stays 0 when the stored value matches no entry, so an unknown place shows as "Centre". A
    // stored "topRight" gives 3.
    int selected = 0;
    for (std::size_t i = 0; i < std::size(places); ++i) {
        labels.push_back(places[i].label);
        if (place == places[i].value)
            selected = static_cast<int>(i);
    }
    return SettingsRows::labelledRow("Settings Opens At", Picker(
                                                              labels, selected,
                                                              [](int index) {
                                                                  // The index is valid for the array because the
                                                                  // labels were added in the same order, one per
                                                                  // entry.
                                                                  ShellSettings::settingsWindowPlace.set(
                                                                      defaults(), std::string(places[index].value));
                                                                  SettingsWindowController::placeWindow();
                                                              },
                                                              PickerStyle::menu)
                                                              .frame(150, 22)
                                                              .testId("general.place"));
}

View fineTuneRow() {
    // Reset is disabled only when both offsets are exactly 0; an offset on one axis is enough to
    // keep it usable.
    const bool offsetsZero = ShellSettings::settingsWindowOffsetX.get(defaults()) == 0 &&
                             ShellSettings::settingsWindowOffsetY.get(defaults()) == 0;
    return SettingsRows::labelledRow("Fine-tune",
                                     HStack(Alignment::center, 10,
                                            {offsetField("X", ShellSettings::settingsWindowOffsetX),
                                             offsetField("Y", ShellSettings::settingsWindowOffsetY),
                                             Button("Reset",
                                                    [] {
                                                        // Both offsets are stored before the single
                                                        // placement, so the window goes to its final spot in
                                                        // one move.
                                                        ShellSettings::settingsWindowOffsetX.set(defaults(), 0.0);
                                                        ShellSettings::settingsWindowOffsetY.set(defaults(), 0.0);
                                                        SettingsWindowController::placeWindow();
                                                    })
                                                 .disabled(offsetsZero)
                                                 .testId("general.offset.reset")}))
        .help("Moves where Settings opens: right (or left, below zero) and up (or down), in points");
}

View windowRows() {
    const std::optional<Rect> visible = SettingsWindowController::visibleFrame();
    // Stands in when there is no visible frame to measure, so that the sliders still get an upper
    // end.
    const Size visibleSize = visible ? visible->size : Size{1440, 900};
    // Empty when no size has been remembered. The rows then show the default size, and the first
    // change stores a full size of its own.
    const std::optional<Size> remembered = SettingsWindowFrame::rememberedSize(visible);
    const Size defaultSize = SettingsWindowFrame::defaultSize(visible);
    const Size current = remembered.value_or(defaultSize);
    const double width = current.width, height = current.height;
    // The upper end never drops below the minimum. On a screen narrower than the minimum width,
    // both ends of the slider are equal instead of being the wrong way round.
    const double maxWidth = std::max(SettingsWindowFrame::minimumSize.width, visibleSize.width);
    const double maxHeight = std::max(SettingsWindowFrame::minimumSize.height, visibleSize.height);

    // The condition handed to the row holds when no size is remembered or the width rounds to the
    // default. If the default were 800, a width of 800.4 would count as the default and 800.6
    // would not.
    View widthRow =
        SettingsRows::anchor("general.alwaysOnTop.size",
                             SettingsRows::sliderReveal(
                                 "Settings Width", points(width), "settings.width",
                                 !remembered || std::lround(width) == std::lround(SettingsWindowFrame::defaultWidth),
                                 [height] {
                                     // Width and height are stored as a pair, so resetting one has
                                     // to pass on the other. The height is the one shown when the
                                     // row was built.
                                     storeSize({SettingsWindowFrame::defaultWidth, height});
                                 },
                                 sizeSlider(width, SettingsWindowFrame::minimumSize.width, maxWidth,
                                            "arrow.left.and.right", [height](double w) {
                                                storeSize({w, height});
                                            })));
    View heightRow = SettingsRows::sliderReveal(
        "Settings Height", points(height), "settings.height",
        !remembered || std::lround(height) == std::lround(defaultSize.height),
        [width, defaultSize] {
            // Unlike the default width, which is a constant, the default height is taken from the
            // size worked out for the visible frame, so it is captured along with the width.
            storeSize({width, defaultSize.height});
        },
        sizeSlider(height, SettingsWindowFrame::minimumSize.height, maxHeight, "arrow.up.and.down", [width](double h) {
            storeSize({width, h});
        }));

    return VStack(Alignment::leading, 0,
                  {widthRow, Divider().paddingVertical(6), heightRow, Divider().paddingVertical(6), placeRow(),
                   Divider().paddingVertical(6), fineTuneRow()});
}

View windowsSection() {
    return SettingsRows::section(
        "Windows",
        {SettingsRows::anchor("general.alwaysOnTop",
                              Toggle("Always on Top", ShellSettings::settingsOnTop.get(defaults()),
                                     [](bool on) {
                                         // Stored before the level is applied, since applyLevel
                                         // takes no argument and has to find the choice for
                                         // itself.
                                         ShellSettings::settingsOnTop.set(defaults(), on);
                                         SettingsWindowController::applyLevel();
                                     })
                                  .testId("general.alwaysOnTop")),
         windowRows()},
        "Always on Top keeps Settings and Harbex\u2019s other windows, such as the Changelog, AI Usage Set Up and Send "
        "Feedback, above other apps\u2019 windows. Settings opens at the size and place set here; resizing or moving "
        "it by hand changes them too.");
}

} // namespace

View GeneralSettingsView(const SettingsPageServicesRef& services) {
    // Refreshes the login item whenever the page appears, because launching at login can also be
    // changed outside the application. The startup section reads the state that results.
    return VStack(Alignment::leading, 20, {startupSection(), previewsSection(services), windowsSection()}).onAppear([] {
        LoginItem::shared().refresh();
    });
}

} // namespace harbex
