#pragma once

#include <functional>
#include <set>
#include <string>

namespace harbex {

// The exact System Settings pages the application sends the user to.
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
// Opens the page through the workspace; nothing happens when it can't.
void open(Page page);
void openBluetoothSettings();
// System Settings at Login Items.
void openLoginItems();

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
