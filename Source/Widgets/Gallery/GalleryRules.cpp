/*
 * Answers the gallery's questions from its arguments and the widget kind tables, keeping no state
 * of its own. The sidebar's search and presence marks, the preview tiles' keys, texts and sizes,
 * and the window's frame are worked out here, so the views only lay them out.
 */
#include "Widgets/Gallery/GalleryRules.h"

#include "Dock/Widgets/WidgetKindDescriptor.h"
#include "Foundation/UnicodeText.h"

#include <algorithm>
#include <cmath>

namespace harbex::GalleryRules {

std::string_view galleryBlurb(DockWidgetKind kind) { return DockWidgetKinds::descriptor(kind).galleryText; }

// A blank query lists all addable kinds. Otherwise the query and the texts are case-folded alike
// before the substring search, and the order of addable() is kept.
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

// Derived by elimination: a kind counts as present when addable() leaves it out for this widget
// list.
bool isPresent(DockWidgetKind kind, const std::vector<WidgetConfiguration>& widgets) {
    const auto stillAddable = DockWidgetKinds::addable(widgets);
    return std::find(stillAddable.begin(), stillAddable.end(), kind) == stillAddable.end();
}

// The preview view compares this text with the state's added value to show the check, so both must
// use the same format.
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

// The height comes to 57.9375 points, and a small card is a square of that side.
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

std::vector<WidgetSize> previewSizes(DockWidgetKind kind) { return sizes(kind); }

// For an area of 1440 × 900 at the origin, the 948 × 648 window starts at 246, 126. Just the
// origin needs rounding, as the size is whole already.
Rect panelFrame(Rect area) {
    const double width = cardWidth + 2 * margin;
    const double height = cardHeight + 2 * margin;
    return {{std::round(area.midX() - width / 2), std::round(area.midY() - height / 2)}, {width, height}};
}

} // namespace harbex::GalleryRules
