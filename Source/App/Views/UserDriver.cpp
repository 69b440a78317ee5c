/*
 * Answers an update check that found nothing newer with a modal alert built from the panel's
 * content, or with the standard message when there is no content.
 */
#include "App/Views/UserDriver.h"

#include "App/Core/AppShellServices.h"
#include "App/Core/ReleaseNotes.h"
#include "App/Views/VersionRows.h"
#include "App/Views/WhatsNew.h"
#include "Shell/AppVersion.h"

namespace harbex {

ui::Alert UserDriver::alert(const UpToDatePanel::Content& content) {
    ui::Alert alert;
    alert.style = ui::AlertStyle::informational;
    alert.messageText = content.messageText;
    alert.informativeText = content.informativeText;
    alert.buttons = content.buttons;
    // The rows are copied into the closure, so the view can be built after the content is gone.
    alert.accessoryView = [rows = content.rows] { return VersionRows(rows); };
    return alert;
}

void UserDriver::showUpdateNotFound(const UpdateError& error, std::function<void()> acknowledgement) {
    const auto content = UpToDatePanel::content(error, AppVersion::display(), AppVersion::build());
    if (!content) {
        StandardUserDriver::showUpdateNotFound(error, std::move(acknowledgement));
        return;
    }
    dismissUpdateInstallation();
    AppShellServices::current().activateApplication();
    const auto response = ui::Services::shared().alerts().runModal(alert(*content));
    // Runs once the alert is answered and before the changelog opens; on the fallback path the
    // callback was moved to the base class instead.
    acknowledgement();
    if (response.button == UpToDatePanel::changelogButton)
        WhatsNew::show(ReleaseNotes::bundled().releases, false);
}

} // namespace harbex
