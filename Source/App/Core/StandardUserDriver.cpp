/*
 * Turns the outcomes of an update check into modal alerts and answers through the callback that
 * came with each. For an update found, the delegate comes first: it may hold back a scheduled one,
 * it hears the decision before an alert opens, and it may supply the version texts. The callbacks
 * run after the alert has closed, since runModal gives the response as its result.
 */
#include "App/Core/StandardUserDriver.h"

#include "Platform/MainBundle.h"
#include "UI/Services.h"

namespace harbex {

namespace {

// A missing and an empty bundle name are treated alike, so the sentences built from it always have
// a subject.
std::string appName() {
    if (auto name = MainBundle::infoString("CFBundleName"); name && !name->empty())
        return *name;
    return "Harbex";
}

std::string installedVersion() { return MainBundle::infoString("CFBundleShortVersionString").value_or(""); }
std::string installedBuild() { return MainBundle::infoString("CFBundleVersion").value_or(""); }

} // namespace

void StandardUserDriver::showUpdateFound(const UpdateItem& item, UpdateUserState state,
                                         std::function<void(UpdateChoice)> reply) {
    bool handles = true;
    // A check the user asked for skips this question and is shown regardless; so is a scheduled
    // one when the delegate doesn't support gentle reminders.
    if (!state.userInitiated && delegate && delegate->supportsGentleScheduledUpdateReminders())
        handles = delegate->shouldHandleShowingScheduledUpdate(item, true);
    // Told in both cases, and before the alert: Updater brings the application forward here, which
    // has to happen before runModal blocks.
    if (delegate)
        delegate->willHandleShowingUpdate(handles, item, state);
    // A held-back update is still answered, as dismissed, so the callback is called on this path
    // too.
    if (!handles) {
        reply(UpdateChoice::dismiss);
        return;
    }

    std::string installed = installedVersion();
    std::string offered = item.displayVersionString;
    // The displayer returns the offered version and also rewrites `installed` through its
    // reference, so this must come before the text below is put together. Without a displayer both
    // stay as the plain version strings.
    if (auto displayer = delegate ? delegate->versionDisplayer() : nullptr)
        offered = displayer->formatUpdateVersion(item, installed, installedBuild());

    ui::Alert alert;
    alert.style = ui::AlertStyle::informational;
    alert.messageText = "A new version of " + appName() + " is available!";
    alert.informativeText =
        appName() + " " + offered + " is now available—you have " + installed + ". Would you like to install it now?";
    alert.buttons = {installButton, laterButton};
    const auto response = ui::Services::shared().alerts().runModal(alert);
    // Button 0 is the first in `buttons`, the install button; reordering that list would swap the
    // meaning of the answers. Any other response counts as dismissing.
    reply(response.button == 0 ? UpdateChoice::install : UpdateChoice::dismiss);
}

void StandardUserDriver::showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::informational;
    alert.messageText = "You’re up to date!";
    alert.informativeText = error.description;
    alert.buttons = {"OK"};
    ui::Services::shared().alerts().runModal(alert);
    acknowledgement();
}

void StandardUserDriver::showUpdaterError(const UpdateError& error, std::function<void()> acknowledgement) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::warning;
    alert.messageText = "Update Error!";
    alert.informativeText = error.description;
    alert.buttons = {"Cancel Update"};
    ui::Services::shared().alerts().runModal(alert);
    acknowledgement();
}

// The single button offers no way to decline: `relaunch` runs however the alert ends.
void StandardUserDriver::showRelaunchingIntoSameBuild(const UpdateItem& item, std::function<void()> relaunch) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::informational;
    alert.messageText = appName() + " relaunches into the same build";
    alert.informativeText =
        "Nothing was downloaded or installed: software updates are only simulated on this system. " + appName() + " " +
        item.displayVersionString + " (Build " + item.versionString + ") stays on the update feed, and " + appName() +
        " " + installedVersion() + " (Build " + installedBuild() + ") starts again.";
    alert.buttons = {"Relaunch"};
    ui::Services::shared().alerts().runModal(alert);
    relaunch();
}

void StandardUserDriver::dismissUpdateInstallation() { ++dismissals; }

} // namespace harbex
