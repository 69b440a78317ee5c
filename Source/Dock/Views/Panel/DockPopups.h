#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace harbex {

class DockInteractionState;

// A popup of the dock family (the launcher "apps", a "folder", a "widget",
// the "gallery", the right-click "menu"): it plugs into the dock's popups and
// is asked to close when the dock goes away (suppression, full screen).
class DockPopup {
public:
    virtual ~DockPopup() = default;
    virtual void close() = 0;
};

// The dock's popups: each registers once and reports each opening and closing
// under its name; the dock settles while any is open (no magnification or
// hover, no notice, no auto-hide), and the tile whose popup is open shows it.
// Main thread only.
class DockPopups {
public:
    // What an opening or closing changes on the dock.
    class Link {
    public:
        // A menu or popup takes the place of the preview card.
        virtual void hidePreview() = 0;
        // The first popup opened: the bar settles.
        virtual void settleForPopup() = 0;
        // Told each time the dock goes from no popup of the family open (a
        // menu aside) to some, and back.
        virtual void popupFamilyChanged(bool anyOpen) = 0;
        // Reads the pointer again, every time.
        virtual void pointerDidMove() = 0;

    protected:
        ~Link() = default;
    };

    DockPopups(DockInteractionState& state, Link& dock);

    void add(DockPopup& popup);
    void remove(DockPopup& popup);
    // Closes every registered popup.
    void closeAll();
    void report(const std::string& name, bool visible);
    bool hasOpen() const { return !open.empty(); }
    // Marks the tile whose popup is open ("launcher" for "apps", a folder's id for "folder").
    void showOpenTile(const std::string& tileID, const std::string& popupName);

private:
    DockInteractionState& state;
    Link& dock;
    std::vector<DockPopup*> popups;
    std::set<std::string> open;
    bool reportedFamily = false; // what familyChanged last said
    std::optional<std::string> openTileFor;
};

} // namespace harbex
