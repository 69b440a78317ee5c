/*
 * Switches sounds and notifications to the desktop and repeats each delivered notification as a
 * dock notice. Outside the demo world it also installs a quick toggle store over the live tools,
 * with a question attached for turning Bluetooth off. The caller has to hold on to the returned
 * subscription for the notices to keep coming.
 */
#include "App/Dock/DesktopServices.h"

#include "Dock/Core/DockNotices.h"
#include "Platform/DemoWorld.h"
#include "Platform/DesktopBus.h"
#include "Platform/PreferencesDomains.h"
#include "Platform/SystemSounds.h"
#include "Platform/UserNotifications.h"
#include "UI/Services.h"
#include "Widgets/Toggles/DesktopQuickToggleSystem.h"
#include "Widgets/Toggles/QuickToggleStore.h"

namespace harbex::DesktopServices {

namespace {

// The toast's one line: the title, and the body after it when there is one.
std::string toastText(const LocalNotification& notification) {
    // A title "Mail" with the body "3 new" becomes "Mail: 3 new"; when either is empty the other
    // stands alone, without the colon.
    if (notification.body.empty())
        return notification.title;
    if (notification.title.empty())
        return notification.body;
    return notification.title + ": " + notification.body;
}

bool confirmBluetoothOff() {
    ui::Alert alert;
    alert.messageText = "Turn Bluetooth Off?";
    alert.informativeText =
        "Bluetooth keyboards, mice, trackpads and headphones disconnect until it's turned on again.";
    alert.buttons = {"Turn Off", "Cancel"};
    // The result is an index into the buttons above, so their order matters: 0 is "Turn Off", and
    // anything else counts as a no.
    return ui::Services::shared().alerts().runModal(alert).button == 0;
}

} // namespace

std::vector<Subscription> start() {
    std::vector<Subscription> started;
    SystemSounds::shared().useDesktop();
    UserNotifications& notifications = UserNotifications::shared();
    notifications.useDesktop(DesktopBus::session());
    started.push_back(notifications.didDeliver.connect([](const LocalNotification& notification) {
        DockNotices::post(DockNotice{UUID(), toastText(notification), std::nullopt});
    }));
    if (!DemoWorld::isChosen()) {
        DesktopToggleTools tools = DesktopToggleTools::live();
        // Has to be set before the tools are moved into the toggle system below.
        tools.confirmBluetoothOff = confirmBluetoothOff;
        QuickToggleStore::install(std::make_unique<QuickToggleStore>(DesktopQuickToggleSystem::make(std::move(tools)),
                                                                     PreferencesDomains::shared()));
    }
    return started;
}

} // namespace harbex::DesktopServices
