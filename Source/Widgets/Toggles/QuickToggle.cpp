/*
 * Gives each quick toggle its text forms: a raw name for settings text, a title, and a symbol for
 * on and off. defaultShown() joins all raw names with commas, and shown() splits such a text back
 * into toggles through fromRawValue().
 */
#include "Widgets/Toggles/QuickToggle.h"

namespace harbex::QuickToggles {

// fromRawValue() compares against these names, so changing one makes texts written with the old
// name unreadable.
std::string rawValue(QuickToggle toggle) {
    switch (toggle) {
    case QuickToggle::keepAwake: return "keepAwake";
    case QuickToggle::darkMode: return "darkMode";
    case QuickToggle::mute: return "mute";
    case QuickToggle::wifi: return "wifi";
    case QuickToggle::bluetooth: return "bluetooth";
    case QuickToggle::hideDesktopIcons: return "hideDesktopIcons";
    }
    return "";
}

std::optional<QuickToggle> fromRawValue(std::string_view text) {
    for (auto toggle : allCases)
        if (rawValue(toggle) == text)
            return toggle;
    return std::nullopt;
}

std::string title(QuickToggle toggle) {
    switch (toggle) {
    case QuickToggle::keepAwake: return "Keep Awake";
    case QuickToggle::darkMode: return "Dark Mode";
    case QuickToggle::mute: return "Mute";
    case QuickToggle::wifi: return "Wi-Fi";
    case QuickToggle::bluetooth: return "Bluetooth";
    case QuickToggle::hideDesktopIcons: return "Hide Desktop Icons";
    }
    return "";
}

// `on` refers to the toggle, not the thing behind it: mute and hidden icons show the slash when
// on, Wi-Fi and Bluetooth when off.
std::string symbol(QuickToggle toggle, bool on) {
    switch (toggle) {
    case QuickToggle::keepAwake: return on ? "cup.and.saucer.fill" : "cup.and.saucer";
    case QuickToggle::darkMode: return on ? "moon.fill" : "sun.max.fill";
    case QuickToggle::mute: return on ? "speaker.slash.fill" : "speaker.wave.2.fill";
    case QuickToggle::wifi: return on ? "wifi" : "wifi.slash";
    case QuickToggle::bluetooth:
        return on ? "antenna.radiowaves.left.and.right" : "antenna.radiowaves.left.and.right.slash";
    case QuickToggle::hideDesktopIcons: return on ? "eye.slash.fill" : "eye.fill";
    }
    return "";
}

std::string defaultShown() {
    std::string text;
    for (auto toggle : allCases)
        text += (text.empty() ? "" : ",") + rawValue(toggle);
    return text;
}

// Keeps the text's order and any repeats, and skips unknown names: "mute,foo,wifi" gives mute and
// wifi. Spaces aren't trimmed, so " wifi" is unknown.
std::vector<QuickToggle> shown(std::string_view text) {
    std::vector<QuickToggle> toggles;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos)
            comma = text.size();
        if (auto toggle = fromRawValue(text.substr(start, comma - start)))
            toggles.push_back(*toggle);
        start = comma + 1;
    }
    // An empty text, or one without a known name, shows every toggle.
    if (toggles.empty())
        toggles.assign(std::begin(allCases), std::end(allCases));
    return toggles;
}

} // namespace harbex::QuickToggles
