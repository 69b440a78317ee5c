/*
 * Names each settings page by its Mac address and opens the desktop's counterpart. The three open
 * functions all pass through openAddress, which hands the address to the opener if one is set and
 * otherwise uses it as a key to look up a page in DesktopSettingsPages. Separately from that,
 * BackgroundItems runs launchctl and reduces its listing to the labels of disabled jobs.
 */
#include "Settings/Pages/SystemSettings.h"

#include "Platform/DesktopSettingsPages.h"
#include "Platform/Launchd.h"
#include "Platform/MainBundle.h"
#include "Platform/SystemTools.h"

#include <mutex>

namespace harbex {

namespace {

constexpr const char* privacyPrefix = "x-apple.systempreferences:com.apple.preference.security?";

// Returned by reference so that setOpener can replace the function in place. An empty function
// means none is set, and being a local static it exists from the first call on.
std::function<void(const std::string&)>& opener() {
    static std::function<void(const std::string&)> shared;
    return shared;
}

bool openAddress(const std::string& address) {
    // Only the settings scheme is ever handed on; anything else is not a page of ours.
    if (address.rfind("x-apple.systempreferences:", 0) != 0)
        return false;
    // With an opener set the result is true at once, without asking whether this desktop has such
    // a page.
    if (opener()) {
        opener()(address);
        return true;
    }
    // The address would reach the web browser through the desktop's opener:
    // the desktop's own settings program shows the page instead.
    const auto page = DesktopSettingsPages::pageForAddress(address);
    return page && DesktopSettingsPages::open(*page);
}

std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // A character to keep was found above, so this search finds one too and the length is at least
    // 1.
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

} // namespace

std::string SystemSettings::address(Page page, const std::string& bundleIdentifier) {
    switch (page) {
    case Page::accessibility: return std::string(privacyPrefix) + "Privacy_Accessibility";
    case Page::screenRecording: return std::string(privacyPrefix) + "Privacy_ScreenCapture";
    case Page::fullDiskAccess: return std::string(privacyPrefix) + "Privacy_AllFiles";
    case Page::locationServices: return std::string(privacyPrefix) + "Privacy_LocationServices";
    case Page::bluetooth: return std::string(privacyPrefix) + "Privacy_Bluetooth";
    case Page::automation: return std::string(privacyPrefix) + "Privacy_Automation";
    case Page::notifications:
        return "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=" +
               (bundleIdentifier.empty() ? std::string("QZ.Harbex") : bundleIdentifier);
    }
    return {};
}

bool SystemSettings::open(Page page) { return openAddress(address(page, MainBundle::bundleIdentifier().value_or(""))); }

bool SystemSettings::openBluetoothSettings() {
    return openAddress("x-apple.systempreferences:com.apple.BluetoothSettings");
}

bool SystemSettings::openLoginItems() {
    return openAddress("x-apple.systempreferences:com.apple.LoginItems-Settings.extension");
}

// The identifier only matters for the notifications address. A page without a counterpart on this
// desktop borrows the text of the privacy page.
std::string SystemSettings::unavailableText(Page page) {
    const auto desktopPage = DesktopSettingsPages::pageForAddress(address(page, "QZ.Harbex"));
    return DesktopSettingsPages::unavailableText(desktopPage.value_or(DesktopSettingsPages::Page::privacy));
}

std::string SystemSettings::loginItemsUnavailableText() {
    return DesktopSettingsPages::unavailableText(DesktopSettingsPages::Page::loginItems);
}

void SystemSettings::setOpener(std::function<void(const std::string&)> newOpener) { opener() = std::move(newOpener); }

std::set<std::string> BackgroundItems::parseDisabled(const std::string& listing) {
    // The label's closing quote is part of the separator. The line `"com.example.job" => disabled`
    // splits into `"com.example.job` and `disabled`, which leaves just the opening quote to strip.
    static const std::string separator = "\" => ";
    std::set<std::string> labels;
    std::size_t start = 0;
    // Start may equal the size: a listing that ends in a newline gives one last empty line, which
    // is skipped. After the last line start is size + 1, which ends the loop.
    while (start <= listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        // A view into the listing, so no line is copied; only labels that are kept become strings
        // of their own.
        const std::string_view line(listing.data() + start, end - start);
        start = end + 1;
        if (line.empty())
            continue;
        const auto at = line.find(separator);
        // Exactly two parts: a second separator makes the line something else.
        if (at == std::string_view::npos || line.find(separator, at + 1) != std::string_view::npos)
            continue;
        // Trimmed first, so a carriage return or spaces after the word don't hide a match. The
        // comparison is exact, so "enabled" is skipped.
        if (trimmed(line.substr(at + separator.size())) != "disabled")
            continue;
        std::string label = trimmed(line.substr(0, at));
        while (!label.empty() && label.front() == '"')
            label.erase(label.begin());
        while (!label.empty() && label.back() == '"')
            label.pop_back();
        labels.insert(label);
    }
    return labels;
}

std::set<std::string> BackgroundItems::disabledLabels() {
    const ToolResult result =
        SystemTools::shared().run("/bin/launchctl", {.arguments = {"print-disabled", Launchd::userDomain()}});
    // Only a status of -1 gives up. With any other exit status the output is still parsed, and
    // lines that don't fit are skipped.
    if (result.status == -1)
        return {};
    return parseDisabled(result.output);
}

} // namespace harbex
