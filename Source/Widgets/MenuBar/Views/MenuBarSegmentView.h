#pragma once

#include "UI/View.h"
#include "Widgets/MenuBar/MenuBarItemKind.h"
#include "Widgets/MenuBar/MenuBarSegmentParts.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What one segment's value shows, read from its family's store by the caller.
struct MenuBarValueContent {
    std::string text;                  // may be empty: the segment shrinks to its symbol
    std::optional<std::string> symbol; // weather (before the text) or battery (after it)
    bool symbolLeads = false;
    std::optional<std::string> change; // markets: the change, in green or red
    bool changeIsNegative = false;
    double opacity = 1;                 // weather fades while its forecast is stale
    std::optional<double> maxTextWidth; // media 220, notes 200
};

// A segment: kind symbol, short name, value; 7-point insets, the open highlight.
ui::View MenuBarSegmentView(const MenuBarItemKind& kind, const MenuBarSegmentParts& parts,
                            const MenuBarValueContent& value, bool isOpen, double stripHeight);

// The strip: the segments side by side without gaps, each with test id
// "menuBar.segment.<raw value>"; `onHover` hears the pointer enter and leave each one.
ui::View MenuBarStripView(
    const std::vector<MenuBarItemKind>& kinds, const std::optional<MenuBarItemKind>& open, double height,
    const std::function<std::pair<MenuBarSegmentParts, MenuBarValueContent>(const MenuBarItemKind&)>& contentFor,
    const std::function<void(bool)>& onHover = {});

std::string segmentTestId(const MenuBarItemKind& kind);

} // namespace harbex
