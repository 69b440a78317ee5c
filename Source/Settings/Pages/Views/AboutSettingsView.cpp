/*
 * Builds the About page: icon, version, update choices, feedback and maintenance buttons. What it
 * shows is read once per build from optional callbacks in the services and from the stored beta
 * setting, then passed down to the rows. The buttons hold the services handle and look up their
 * callback when pressed. A callback that isn't set gives a fallback value when read and does
 * nothing when pressed.
 */
#include "Foundation/Calendar.h"
#include "Foundation/MainQueue.h"
#include "Foundation/UserDefaults.h"
#include "Settings/Pages/Views/SettingsPageServices.h"
#include "Settings/Pages/Views/SettingsPages.h"
#include "Settings/Window/Views/SettingsRows.h"
#include "Shell/ShellSettings.h"

namespace harbex {

using namespace ui;

namespace {

// Skips an empty function, so the page also works with services that fill in only some callbacks.
// A result of the callback is dropped.
template <class F, class... A>
void call(const F& f, A&&... args) {
    if (f)
        f(std::forward<A>(args)...);
}

View buttonsRow(const std::string& title, std::vector<View> buttons) {
    std::vector<View> parts{Text(title), Spacer(8)};
    for (auto& b : buttons)
        parts.push_back(b);
    return HStack(Alignment::center, 8, parts);
}

View valueRow(const std::string& title, const std::string& value) {
    return HStack(Alignment::center, 8, {Text(title), Spacer(8), Text(value).foregroundStyle(Paint(Style::secondary))});
}

} // namespace

// The current time is a parameter, so the caller decides what the age is measured against. Without
// a last check the sentence about it is left out entirely.
std::string AboutUpdatesFooter(bool beta, std::optional<Date> lastCheck, Date now) {
    std::string text =
        beta ? "Beta versions come first, for trying what's next. You stay on a beta until a newer version is out."
             : "Only finished releases are offered.";
    if (!lastCheck)
        return text;
    return text + " Last checked " + relativeAge(*lastCheck, now) + ".";
}

// Zero and negative counts give the plain title; 3 gives "Tickets (3 New)".
std::string AboutTicketsTitle(int unread) {
    return unread < 1 ? "Tickets" : "Tickets (" + std::to_string(unread) + " New)";
}

namespace {

// The changelog, checking for updates and which updates to take.
View updatesSection(const SettingsPageServicesRef& services, bool canCheck, bool beta, std::optional<Date> lastCheck) {
    // Used only while the view is being built. The closures capture the services handle instead,
    // because they run long after this reference is gone.
    const auto& a = services->about;
    return SettingsRows::section(
        "",
        {SettingsRows::anchor(
             "about.updates",
             buttonsRow("Updates", {Button("Changelog", [services] { call(services->about.showChangelog); }),
                                    Button("Check for Update", [services] { call(services->about.checkForUpdates); })
                                        .disabled(!canCheck)
                                        .testId("about.check")})
                 .testId("about.updates")),
         Toggle("Check for updates automatically", a.automaticChecks && a.automaticChecks(),
                [services](bool on) {
                    // Runs before the new value is stored, so during this call the old setting is
                    // still in place. The beta switch keeps the same order.
                    call(services->about.announceChange);
                    call(services->about.setAutomaticChecks, on);
                })
             .testId("about.automatic"),
         Toggle("Include beta versions", beta,
                [services](bool on) {
                    call(services->about.announceChange);
                    // Stored before the check below starts, so that the check can already find the
                    // new choice.
                    ShellSettings::betaUpdates.set(*UserDefaults::standard(), on);
                    // Only switching on starts a check, and only if the updater says it can check
                    // now; a missing answer counts as no. Switching off just stores the choice.
                    if (on && services->about.updaterCanCheckNow && services->about.updaterCanCheckNow())
                        call(services->about.backgroundCheck);
                })
             .testId("about.beta")},
        AboutUpdatesFooter(beta, lastCheck, MainQueue::shared().now()));
}

} // namespace

View AboutSettingsView(const SettingsPageServicesRef& services) {
    const auto& a = services->about;
    // The fallbacks in this block are version 1.0, build 1, no last check, a disabled check button
    // and no unread replies.
    const std::string version = a.versionDisplay ? a.versionDisplay() : "1.0";
    const int build = a.build ? a.build() : 1;
    const bool beta = ShellSettings::betaUpdates.get(*UserDefaults::standard());
    const std::optional<Date> lastCheck = a.lastCheck ? a.lastCheck() : std::nullopt;
    const bool canCheck = a.canCheckForUpdates && a.canCheckForUpdates();
    const int unread = a.unreadReplies ? a.unreadReplies() : 0;

    // Both forms end in a 128 by 128 frame, so what stands below keeps its place when there is no
    // icon path. The symbol itself is drawn smaller, at 96.
    View icon = a.iconPath
                    ? Image(*a.iconPath).resizable().aspectRatio(1).frame(128, 128)
                    : Symbol("dock.rectangle").symbolSize(96).foregroundStyle(Paint(Style::accent)).frame(128, 128);
    std::vector<View> form{
        SettingsRows::anchor("about.version", valueRow("Version", version)),
        valueRow("Build", std::to_string(build)),
    };
    View updates = updatesSection(services, canCheck, beta, lastCheck);
    // The feedback anchor wraps just its button, while the anchor for updates wraps a whole row,
    // so the two targets differ in size.
    View feedback = SettingsRows::section(
        "", {buttonsRow("Feedback & Tickets",
                        {Button(AboutTicketsTitle(unread), [services] { call(services->about.showTickets); })
                             .testId("about.tickets"),
                         SettingsRows::anchor("about.feedback", Button("Feedback", [services] {
                                                  call(services->about.showFeedback);
                                              }))})});
    // Kept out of the 440-point form column, so this row is centred on the page instead of lining
    // up with the sections.
    View maintenance = SettingsRows::anchor(
        "about.maintenance",
        HStack(Alignment::center, 10,
               {Button("Run Setup Assistant", [services] { call(services->about.runSetupAssistant); }),
                Button("Reset\u2026", [services] { call(services->about.reset); }),
                Button("Uninstall\u2026", [services] { call(services->about.uninstall); })}));
    View formColumn =
        VStack(Alignment::leading, 16, {SettingsRows::section("", form), updates, feedback}).frameWidth(440);
    // The version and build appear twice, here under the name and again as rows in the form. With
    // the fallbacks this line reads "Version 1.0 (Build 1)".
    return VStack(Alignment::center, 0,
                  {Spacer(24), icon, Text("Harbex").font(Font::system(28, Weight::bold)).padding(Edge::top, 12),
                   Text("Version " + version + " (Build " + std::to_string(build) + ")")
                       .font(Font::system(13))
                       .foregroundStyle(Paint(Style::secondary))
                       .padding(Edge::top, 2),
                   formColumn.padding(Edge::top, 18), maintenance.padding(Edge::top, 14), Spacer(24)})
        .maxWidth();
}

} // namespace harbex
