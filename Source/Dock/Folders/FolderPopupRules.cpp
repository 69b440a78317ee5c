/*
 * Places the folder card beside its tile and decides when a click opens or closes it.
 * FolderPopupToggle records the open folder and the last close, and leaves the panel work to its
 * hooks. Times come in from the caller, so the rules read no clock themselves.
 */
#include "Dock/Folders/FolderPopupRules.h"

#include <algorithm>

namespace harbex {

namespace {
constexpr double cardInset = 38;       // the 48 pt margin less the 10 pt gap to the tile
constexpr double screenAllowance = 40; // the margin may hang off the screen
constexpr double reopenGuardSeconds = 0.35;
constexpr double tileSlop = 6;
} // namespace

// The panel overlaps the tile by 38 because its outer 48 are transparent. For a bottom dock with
// the tile's maxY at 80, y is 42 and the visible edge lies at 90, 10 past the tile.
Point folderPopupOrigin(Rect tile, Size panel, DockPlacement placement, Rect visibleFrame) {
    const double w = panel.width, h = panel.height;
    const Rect v(visibleFrame.minX() - screenAllowance, visibleFrame.minY() - screenAllowance,
                 visibleFrame.size.width + 2 * screenAllowance, visibleFrame.size.height + 2 * screenAllowance);
    double x = 0, y = 0;
    switch (placement) {
    case DockPlacement::left:
        x = tile.maxX() - cardInset;
        y = tile.midY() - h / 2;
        break;
    case DockPlacement::bottom:
        x = tile.midX() - w / 2;
        y = tile.maxY() - cardInset;
        break;
    case DockPlacement::right:
        x = tile.minX() + cardInset - w;
        y = tile.midY() - h / 2;
        break;
    case DockPlacement::top:
        x = tile.midX() - w / 2;
        y = tile.minY() + cardInset - h;
        break;
    }
    // Written as min over max because the bounds cross when the panel is wider than the area;
    // std::clamp does not allow that. The upper bound then wins.
    x = std::min(std::max(x, v.minX()), v.maxX() - w);
    switch (placement) {
    case DockPlacement::left:
    case DockPlacement::right: y = std::min(std::max(y, v.minY()), v.maxY() - h); break;
    // The lower bound is the tile, not the screen edge, so the card is not pushed over the dock
    // unless the far edge of the screen forces it.
    case DockPlacement::bottom: y = std::min(std::max(y, tile.maxY() - cardInset), v.maxY() - h); break;
    case DockPlacement::top: y = std::max(std::min(y, tile.minY() + cardInset - h), v.minY()); break;
    }
    return {x, y};
}

Size folderCardLimit(Rect visibleFrame) { return {0.8 * visibleFrame.size.width, 0.75 * visibleFrame.size.height}; }

FolderPopupToggle::FolderPopupToggle(Hooks hooks, double doubleClickInterval)
    : hooks(std::move(hooks)), doubleClickInterval(doubleClickInterval) {}

bool FolderPopupToggle::toggle(const std::string& token, Rect anchor, Date now) {
    auto trace = [&](const std::string& line) {
        if (hooks.trace)
            hooks.trace(line);
    };
    if (token_ == token) {
        // A repeat click on the open tile closes the card only after the double-click interval has
        // passed; sooner, it belongs to the click that opened it.
        if (now - openedAt > doubleClickInterval) {
            trace("folder " + token + ": closed by its tile");
            close(now);
        } else {
            trace("folder " + token + ": second click of a double click, ignored");
        }
        return false;
    }
    // Keeps the click that closed this folder from reopening it at once. Another folder's tile is
    // not held back.
    if (lastCloseToken == token && now - lastCloseAt < reopenGuardSeconds)
        return false;
    // The open card goes before the new token is checked, so a token that does not resolve leaves
    // nothing open.
    if (token_)
        close(now);
    if (!hooks.resolves || !hooks.resolves(token))
        return false;
    token_ = token;
    openedAt = now;
    tile = anchor;
    if (hooks.present)
        hooks.present(token, anchor);
    if (hooks.onVisibilityChange)
        hooks.onVisibilityChange(true);
    return true;
}

void FolderPopupToggle::close(Date now) {
    if (!token_)
        return;
    lastCloseToken = token_;
    lastCloseAt = now;
    if (hooks.onVisibilityChange)
        hooks.onVisibilityChange(false);
    if (hooks.dismiss)
        hooks.dismiss();
    // Cleared last, so both hooks still see the popup as open while they run.
    token_.reset();
}

bool FolderPopupToggle::closesOnDockMouseDown(Point pointer) const {
    if (!token_)
        return false;
    const bool onTile = pointer.x >= tile.minX() - tileSlop && pointer.x <= tile.maxX() + tileSlop &&
                        pointer.y >= tile.minY() - tileSlop && pointer.y <= tile.maxY() + tileSlop;
    return !onTile;
}

} // namespace harbex
