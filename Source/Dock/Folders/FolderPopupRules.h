#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "Look/DockPlacement.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// Where the folder card's panel goes: beside the tile, its visible edge 10 pt
// off the tile (the card keeps a 48 pt transparent margin), clamped to the
// screen's visible frame grown by 40 pt.
Point folderPopupOrigin(Rect tile, Size panel, DockPlacement placement, Rect visibleFrame);

// The largest content a card may take on a screen.
Size folderCardLimit(Rect visibleFrame);

// The open and close rules of the one folder popup, without its panel: which
// folder is open, when it opened, and the last close. The owner supplies the
// panel work through callbacks. Main thread only.
class FolderPopupToggle {
public:
    struct Hooks {
        std::function<bool(const std::string& token)> resolves;           // the token names a folder
        std::function<void(const std::string& token, Rect tile)> present; // build, place and show the card
        std::function<void()> dismiss;                                    // animate the card out
        std::function<void(const std::string& line)> trace;
        std::function<void(bool shown)> onVisibilityChange;
    };

    FolderPopupToggle(Hooks hooks, double doubleClickInterval);

    // Opens the popup of `token` beside `tile` or closes it; true only when it opened.
    bool toggle(const std::string& token, Rect tile, Date now);
    // Closes with the exit animation; nothing while closed.
    void close(Date now);
    // The outside-click monitor's test for a mouse-down on the dock: a press on
    // the open tile (grown by 6 pt) is left to the tile's own toggle.
    bool closesOnDockMouseDown(Point pointer) const;

    const std::optional<std::string>& token() const { return token_; }
    bool isOpen() const { return token_.has_value(); }

private:
    Hooks hooks;
    double doubleClickInterval;
    std::optional<std::string> token_;
    Date openedAt = Date(-1e12);
    Rect tile;
    std::optional<std::string> lastCloseToken;
    Date lastCloseAt = Date(-1e12);
};

} // namespace harbex
