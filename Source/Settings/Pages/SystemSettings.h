#pragma once

#include <functional>
#include <set>
#include <string>

namespace harbex {

// The exact System Settings pages the application sends the user to; here the
// desktop's own settings page for each (DesktopSettingsPages), where it has one.
namespace SystemSettings {

enum class Page {
    accessibility,
    screenRecording,
    fullDiskAccess,
    locationServices,
    bluetooth,
    automation,
    notifications
};

// The page's address; the notifications page names the application by its
// bundle identifier, or "QZ.Harbex" when the bundle has none.
std::string address(Page page, const std::string& bundleIdentifier);
// Opens the desktop's page for it; false, with nothing opened, when this
// desktop has none.
bool open(Page page);
bool openBluetoothSettings();
// The desktop's startup applications (System Settings at Login Items on the Mac).
bool openLoginItems();
// What a row says when its page could not be opened.
std::string unavailableText(Page page);
std::string loginItemsUnavailableText();

// Every address opened goes here instead of the workspace while set (tests).
void setOpener(std::function<void(const std::string&)> opener);

} // namespace SystemSettings

// The user's launchd jobs that are switched off in Login Items.
namespace BackgroundItems {

// The labels of a "launchctl print-disabled" listing: only lines of the form
// `"label" => disabled` count; anything else is skipped.
std::set<std::string> parseDisabled(const std::string& listing);
// Runs "/bin/launchctl print-disabled gui/<uid>"; an empty set when it can't be
// started. Blocks: call it off the main thread.
std::set<std::string> disabledLabels();

} // namespace BackgroundItems

} // namespace harbex
