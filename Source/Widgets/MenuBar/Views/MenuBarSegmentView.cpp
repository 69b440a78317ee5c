/*
 * Builds the strip's views from values handed in, keeping no state and reading no store. The strip
 * asks `contentFor` for each kind's parts and value, turns them into a segment and marks the one
 * equal to `open`. The test id made here is also how the panel finds a segment again after layout,
 * so both sides must use the same function.
 */
#include "Widgets/MenuBar/Views/MenuBarSegmentView.h"

#include <algorithm>

namespace harbex {

using namespace ui;

std::string segmentTestId(const MenuBarItemKind& kind) { return "menuBar.segment." + std::string(kind.rawValue()); }

View MenuBarSegmentView(const MenuBarItemKind& kind, const MenuBarSegmentParts& parts, const MenuBarValueContent& value,
                        bool isOpen, double stripHeight) {
    std::vector<View> row;
    if (parts.showsKindSymbol)
        row.push_back(Symbol(std::string(symbol(kind.widgetKind))));
    if (parts.showsName)
        row.push_back(Text(std::string(kind.shortName())));

    std::vector<View> valueRow;
    if (value.symbol && value.symbolLeads)
        valueRow.push_back(Symbol(*value.symbol));
    if (!value.text.empty()) {
        View text = Text(value.text).lineLimit(1);
        // Without a maximum the text gets no frame of its own; with one, longer text is cut at its
        // end.
        if (value.maxTextWidth)
            text = text.truncationMode(Truncation::tail)
                       .frame(Frame{.maxWidth = *value.maxTextWidth, .alignment = Alignment::leading});
        valueRow.push_back(text);
    }
    if (value.change)
        valueRow.push_back(Text(*value.change).foregroundStyle(value.changeIsNegative ? Color::red : Color::green));
    if (value.symbol && !value.symbolLeads)
        valueRow.push_back(Symbol(*value.symbol));
    // An empty value adds no row at all, otherwise the outer stack would put its 4-point gap
    // beside nothing.
    if (!valueRow.empty())
        row.push_back(
            HStack(Alignment::center, value.symbol && !value.symbolLeads ? 3 : 4, valueRow).opacity(value.opacity));

    // The highlight stays a point short of the strip at top and bottom: a height of 24 gives 22.
    // Below 20 the floor of 18 takes over.
    const double height = std::max(stripHeight - 2, 18.0);
    return HStack(Alignment::center, 4, row)
        .font(Font::system(13).monospacedDigits())
        .lineLimit(1)
        .paddingHorizontal(7)
        .frameHeight(height)
        .background(RoundedRectangle(5, CornerStyle::continuous)
                        .fill(isOpen ? Paint(Style::primary).opacity(0.16) : Paint(Color::clear)))
        .testId(segmentTestId(kind));
}

View MenuBarStripView(
    const std::vector<MenuBarItemKind>& kinds, const std::optional<MenuBarItemKind>& open, double height,
    const std::function<std::pair<MenuBarSegmentParts, MenuBarValueContent>(const MenuBarItemKind&)>& contentFor,
    const std::function<void(bool)>& onHover) {
    std::vector<View> segments;
    for (const auto& kind : kinds) {
        auto [parts, value] = contentFor(kind);
        // The id comes from the raw value, not the position, so a segment keeps it when the order
        // changes. An empty `open` equals no kind, which leaves each segment without a highlight.
        View segment = MenuBarSegmentView(kind, parts, value, open == kind, height).id(std::string(kind.rawValue()));
        if (onHover)
            segment = segment.onHover(onHover);
        segments.push_back(segment);
    }
    return HStack(Alignment::center, 0, segments).fixedSize().frameHeight(height);
}

} // namespace harbex
