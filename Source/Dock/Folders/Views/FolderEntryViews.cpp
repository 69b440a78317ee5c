/*
 * Builds the grid cell and the list row for one folder entry, along with the size and date texts
 * the row shows. Both views keep a hover flag of their own, lay out a label whose highlight
 * depends on it, and hand that label to interactive, which adds the button, hover callbacks, menu
 * and drag source. What a click or the pointer sets off comes in through the actions; the hover
 * flag is the only state changed here.
 */
#include "Dock/Folders/Views/FolderEntryViews.h"

#include "Search/Views/SpotlightResultsView.h"
#include "UI/State.h"

#include <cmath>
#include <cstdio>

namespace harbex {

using namespace ui;

namespace {

constexpr double selectedFill = 0.14;
constexpr double hoveredFill = 0.07;
constexpr double dragImageSide = 48; // points

// Drops the decimal from 100 upwards or when the value lies within 0.05 of a whole number, so
// 12.04 gives "12 GB" while 1.23 gives "1.2 GB".
std::string oneDecimal(double value, const char* unit) {
    char text[32];
    if (value >= 100 || std::fabs(value - std::round(value)) < 0.05)
        std::snprintf(text, sizeof text, "%.0f %s", std::round(value), unit);
    else
        std::snprintf(text, sizeof text, "%.1f %s", value, unit);
    return text;
}

// Selection wins over hover: an entry that is both gets 0.14, not the sum of the two, and one that
// is neither gets a fully transparent fill.
double fillFor(bool selected, bool hovering) { return selected ? selectedFill : (hovering ? hoveredFill : 0); }

// Hover, click, menu and drag-out, the same for the cell and the row.
View interactive(View content, const FolderEntry& entry, const FolderEntryActions& actions, const State<bool>& hovering,
                 ThumbnailCache& cache) {
    View dragImage = FolderThumbnailView(entry.path, dragImageSide - 4, cache).frame(dragImageSide, dragImageSide);
    return Button(content, actions.open)
        .onHover([hovering, actions](bool inside) {
            hovering.set(inside);
            // select runs on entry only, while hover hears both entry and exit. Either may be
            // empty, and calling an empty std::function would throw.
            if (inside && actions.select)
                actions.select();
            if (actions.hover)
                actions.hover(inside);
        })
        .contextMenu(actions.menu)
        .onDrag(
            [path = entry.path] {
                // The path is copied into the closure because entry is only a reference and a drag
                // can start long after this view was built.
                return DragPayload{"public.file-url", {path}};
            },
            dragImage);
}

} // namespace

std::string fileSizeText(const FolderEntry& entry) {
    // The second test is for a missing size, not for zero, so an empty file passes on to its own
    // wording below.
    if (entry.isFolder || !entry.size)
        return "\u2014";
    const double bytes = static_cast<double>(*entry.size);
    if (*entry.size == 0)
        return "Zero bytes";
    if (*entry.size == 1)
        return "1 byte";
    if (bytes < 1000)
        return std::to_string(*entry.size) + " bytes";
    // Units step by 1000. Kilobytes are rounded before formatting, so 1,500 bytes read "2 KB",
    // while larger units can keep a decimal: 1,234,567 bytes read "1.2 MB".
    if (bytes < 1e6)
        return oneDecimal(std::round(bytes / 1e3), "KB");
    if (bytes < 1e9)
        return oneDecimal(bytes / 1e6, "MB");
    if (bytes < 1e12)
        return oneDecimal(bytes / 1e9, "GB");
    return oneDecimal(bytes / 1e12, "TB");
}

std::string entryDateText(const FolderEntry& entry, FinderFolder::Sort sort, Date now) {
    std::optional<Date> date = entry.modified;
    // The chosen date has no fallback: sorting by date added gives an empty text for an entry
    // without one, even if its modification date is known.
    if (sort == FinderFolder::Sort::dateAdded)
        date = entry.added;
    else if (sort == FinderFolder::Sort::dateCreated)
        date = entry.created;
    return date ? relativeDateText(*date, now) : std::string();
}

View FolderEntryCell(const FolderEntry& entry, bool selected, const FolderEntryActions& actions,
                     ThumbnailCache& cache) {
    // Keyed by path rather than name, so namesakes in different folders hold separate hover flags;
    // the prefix sets this state apart from the row's.
    return Stateful("cell:" + entry.path, false, [&](State<bool> hovering) {
        View label = VStack(Alignment::center, 4,
                            {
                                FolderThumbnailView(entry.path, 56, cache).frame(60, 60),
                                Text(entry.name)
                                    .font(Font::system(11))
                                    .lineLimit(2)
                                    .multilineTextAlignment(TextAlignment::center)
                                    .frame(Frame{.maxWidth = 96}),
                            })
                         .padding(6)
                         .background(RoundedRectangle(8, CornerStyle::continuous)
                                         .fill(Paint(Style::primary).opacity(fillFor(selected, *hovering))));
        return interactive(label, entry, actions, hovering, cache).help(entry.name).testId("entry:" + entry.name);
    });
}

View FolderEntryRow(const FolderEntry& entry, FinderFolder::Sort sort, bool selected, Date now,
                    const FolderEntryActions& actions, ThumbnailCache& cache) {
    // Kind, size and date have fixed widths so that they line up from row to row, whatever the
    // length of the name before the spacer.
    return Stateful("row:" + entry.path, false, [&](State<bool> hovering) {
        View label =
            HStack(
                Alignment::center, 10,
                {
                    FolderThumbnailView(entry.path, 20, cache).frame(22, 22),
                    Text(entry.name).lineLimit(1),
                    Spacer(12),
                    Text(entry.kind).foregroundStyle(Style::secondary).lineLimit(1).frameWidth(130, Alignment::leading),
                    Text(fileSizeText(entry))
                        .foregroundStyle(Style::secondary)
                        .font(Font::callout().monospacedDigits())
                        .frameWidth(70, Alignment::trailing),
                    Text(entryDateText(entry, sort, now))
                        .foregroundStyle(Style::secondary)
                        .lineLimit(1)
                        .frameWidth(110, Alignment::trailing),
                })
                .font(Font::callout())
                .paddingHorizontal(8)
                .paddingVertical(4)
                .background(RoundedRectangle(6, CornerStyle::continuous)
                                .fill(Paint(Style::primary).opacity(fillFor(selected, *hovering))));
        return interactive(label, entry, actions, hovering, cache).testId("entry:" + entry.name);
    });
}

} // namespace harbex
