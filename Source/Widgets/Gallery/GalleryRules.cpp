#include "Widgets/Gallery/GalleryRules.h"

#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace harbex::GalleryRules {

std::string_view galleryBlurb(DockWidgetKind kind) {
    switch (kind) {
    case DockWidgetKind::clock: return "The time, a timer or a Pomodoro.";
    case DockWidgetKind::calendar: return "Today, this week or the month, with your events.";
    case DockWidgetKind::weather: return "The weather where you are: now, today or the week ahead.";
    case DockWidgetKind::aiUsage: return "How much of your Claude, Codex and Antigravity limits you've used.";
    case DockWidgetKind::system: return "CPU, memory and network at a glance.";
    case DockWidgetKind::cpu: return "How busy the processor is.";
    case DockWidgetKind::cpuTemperature: return "How warm the processor is running.";
    case DockWidgetKind::memory: return "How much memory is in use.";
    case DockWidgetKind::network: return "How fast you're downloading and uploading.";
    case DockWidgetKind::disk: return "How full your disks are.";
    case DockWidgetKind::activity: return "CPU and memory over the last couple of minutes.";
    case DockWidgetKind::battery: return "Your computer's charge and power, and your Bluetooth devices' batteries.";
    case DockWidgetKind::media: return "What's playing, with play, pause and skip.";
    case DockWidgetKind::notes: return "A quick note, always at hand.";
    case DockWidgetKind::clipboard: return "What you copied lately, ready to copy again.";
    case DockWidgetKind::search: return "Apps, files and folders on your computer, as you type.";
    case DockWidgetKind::currency: return "Exchange rates and the markets you follow.";
    case DockWidgetKind::quickToggles:
        return "One-click switches: Keep Awake, Dark Mode, Mute, Wi-Fi, Bluetooth and desktop icons.";
    case DockWidgetKind::shelf: return "Park files for a moment, then drag them into any app or folder.";
    case DockWidgetKind::reminders: return "What's due today in Reminders, ticked off from the Dock.";
    case DockWidgetKind::screenshots: return "Your latest screenshots, ready to drag into any app.";
    }
    return "";
}

std::vector<DockWidgetKind> kinds(std::string_view query) {
    const auto first = query.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return DockWidgetKinds::addable();
    const auto last = query.find_last_not_of(" \t");
    const std::string needle = UnicodeText::foldedCase(query.substr(first, last - first + 1));
    std::vector<DockWidgetKind> result;
    for (auto kind : DockWidgetKinds::addable()) {
        if (UnicodeText::foldedCase(title(kind)).find(needle) != std::string::npos ||
            UnicodeText::foldedCase(galleryBlurb(kind)).find(needle) != std::string::npos)
            result.push_back(kind);
    }
    return result;
}

bool isPresent(DockWidgetKind kind, const std::vector<WidgetConfiguration>& widgets) {
    const auto stillAddable = DockWidgetKinds::addable(widgets);
    return std::find(stillAddable.begin(), stillAddable.end(), kind) == stillAddable.end();
}

std::string previewKey(DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size) {
    return std::string(rawValue(kind)) + "|" + (style ? std::string(rawValue(*style)) : std::string()) + "|" +
           std::string(rawValue(size));
}

std::string capitalised(WidgetSize size) {
    std::string text(rawValue(size));
    if (!text.empty())
        text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

std::string helpText(DockWidgetKind kind, std::optional<WidgetStyle> style, WidgetSize size) {
    std::string text = "Add " + std::string(title(kind));
    if (style)
        text += " (" + std::string(title(*style)) + ")";
    return text + ", " + capitalised(size) + ", to the Dock";
}

Size previewCardSize(WidgetSize size) {
    // The registry's card height for a 72-point icon: 72 × 824/1024.
    constexpr double height = 72.0 * 824.0 / 1024.0;
    switch (size) {
    case WidgetSize::small: return {height, height};
    case WidgetSize::medium: return {144.3375, height};
    case WidgetSize::large: return {259.5375, height};
    }
    return {height, height};
}

std::vector<WidgetSize> previewSizes(DockWidgetKind kind) {
    if (kind == DockWidgetKind::search)
        return {WidgetSize::small};
    return {WidgetSize::small, WidgetSize::medium, WidgetSize::large};
}

Rect panelFrame(Rect area) {
    const double width = cardWidth + 2 * margin;
    const double height = cardHeight + 2 * margin;
    return {{std::round(area.midX() - width / 2), std::round(area.midY() - height / 2)}, {width, height}};
}

} // namespace harbex::GalleryRules
