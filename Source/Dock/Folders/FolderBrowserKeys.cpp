/*
 * Turns key presses and pointer moves in the folder browser into plain decisions. A key press goes
 * through routeFolderKey, and the command it yields goes with the shown count and the selection to
 * folderKeyOutcome, which names an entry to select or open. Space is judged apart, by
 * quickLookSpace. Of all this only the drag tracker keeps state between calls.
 */
#include "Dock/Folders/FolderBrowserKeys.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace {
constexpr int returnKey = 36, enterKey = 76, spaceKey = 49;
constexpr int leftArrow = 123, rightArrow = 124, downArrow = 125, upArrow = 126;
constexpr double dragDistance = 4;
} // namespace

// The last column has no gap after it, so 6 is added before dividing by 96 + 6: a width of 504
// gives 5 columns, 503 gives 4.
int folderGridColumns(double gridWidth) { return std::max(1, static_cast<int>(std::floor((gridWidth + 6) / 102))); }

FolderKeyOutcome folderKeyOutcome(FolderKey key, std::size_t shownCount, std::optional<std::size_t> selected,
                                  bool isGrid, double gridWidth) {
    if (shownCount == 0)
        return {};
    // A selection that is not among the shown entries counts as none.
    const bool hasSelection = selected.has_value() && *selected < shownCount;
    const std::size_t index = hasSelection ? *selected : 0;
    // Without a usable selection this opens entry 0, the first one shown.
    if (key == FolderKey::open)
        return {true, std::nullopt, index};
    long step = 0;
    const long columns = isGrid ? folderGridColumns(gridWidth) : 1;
    switch (key) {
    case FolderKey::left:
    case FolderKey::right:
        if (!isGrid)
            return {};
        step = key == FolderKey::left ? -1 : 1;
        break;
    case FolderKey::up: step = -columns; break;
    case FolderKey::down: step = columns; break;
    case FolderKey::open: break;
    }
    // The first arrow press only selects the first entry, whichever way it points.
    if (!hasSelection)
        return {true, 0, std::nullopt};
    // With 10 entries in 4 columns, Down from 8 aims at 12 and stops at 9; Up from 2 aims at -2
    // and stops at 0.
    const long moved = std::clamp(static_cast<long>(index) + step, 0L, static_cast<long>(shownCount) - 1);
    return {true, static_cast<std::size_t>(moved), std::nullopt};
}

FolderKeyRouting routeFolderKey(const FolderKeyPress& press) {
    if (!press.inOwnWindow || press.control || press.option || press.command)
        return {};
    const bool arrowAcross = press.keyCode == leftArrow || press.keyCode == rightArrow;
    if (press.editingText && arrowAcross)
        return {}; // the caret moves in the search field
    const bool endEditing = press.editingText && (press.keyCode == downArrow || press.keyCode == upArrow);
    switch (press.keyCode) {
    case returnKey:
    case enterKey: return {FolderKey::open, false};
    case leftArrow: return {FolderKey::left, false};
    case rightArrow: return {FolderKey::right, false};
    case downArrow: return {FolderKey::down, endEditing};
    case upArrow: return {FolderKey::up, endEditing};
    default: return {};
    }
}

QuickLookSpace quickLookSpace(const FolderKeyPress& press, bool hasSelection, bool previewVisible) {
    if (press.keyCode != spaceKey || !press.inOwnWindow || press.editingText || !hasSelection)
        return QuickLookSpace::pass;
    return previewVisible ? QuickLookSpace::close : QuickLookSpace::show;
}

// Leaving counts only for the entry still hovered, so an exit that arrives after the next entry's
// enter does not clear that one.
void FolderDragOutTracker::hover(const std::string& path, bool inside) {
    if (inside)
        hovered_ = path;
    else if (hovered_ == path)
        hovered_.reset();
}

void FolderDragOutTracker::mouseDown(Point location) { downAt = location; }

void FolderDragOutTracker::mouseUp() { downAt.reset(); }

std::optional<std::string> FolderDragOutTracker::mouseDragged(Point location) {
    if (!downAt || !hovered_)
        return std::nullopt;
    // Exactly 4 points is still a click.
    if (std::hypot(location.x - downAt->x, location.y - downAt->y) <= dragDistance)
        return std::nullopt;
    downAt.reset(); // one drag per press
    return hovered_;
}

} // namespace harbex
