#pragma once

#include "Dock/Layout/DockSlot.h"
#include "Dock/Menus/Slots/DockSlotMenus.h"
#include "Dock/Menus/Views/DockEventCatcher.h"
#include "Foundation/Geometry.h"
#include "Foundation/Subscription.h"

#include <memory>
#include <optional>
#include <string>

namespace harbex {

class DockInteractionState;
class DockModel;
class DockPopup;
class DockPopups;
class LayoutHistory;
class Workspace;

// The dock's right-click menus: a menu click over a tile opens the tile's
// menu beside it, elsewhere the bar's menu. An open menu counts among the
// dock's popups ("menu") and goes with them. The menus are made at the first
// click, with the services as they stand then. Main thread only.
class DockMenuOpener {
public:
    // The dock the menus open on. Points are the window system's (y down).
    class Link {
    public:
        virtual bool isSuppressed() const = 0;
        // The slot whose menu a menu click at a screen point opens, as drawn now.
        virtual std::optional<DockSlot> menuSlotAt(Point at) = 0;
        // The first screen's top, for turning the window system's points.
        virtual double screenTop() const = 0;
        // The unmagnified tile of a slot on screen (y up); none without the slot.
        virtual std::optional<Rect> popupAnchor(const std::string& slotID) const = 0;
        // What the menus reach beyond the model, asked for at the first click.
        virtual DockSlotMenus::Link& slotMenuServices() = 0;
        // The undo history of the dock's layout (the bar menu's undo rows).
        virtual LayoutHistory& layoutHistory() = 0;
        // Opens the launcher (its tile's menu).
        virtual void openLauncher() = 0;

    protected:
        ~Link() = default;
    };

    DockMenuOpener(DockModel& model, Workspace& workspace, DockPopups& popups, const DockInteractionState& state,
                   Link& dock);
    ~DockMenuOpener();
    DockMenuOpener(const DockMenuOpener&) = delete;
    DockMenuOpener& operator=(const DockMenuOpener&) = delete;

    // A menu click at a screen point as the tiles' and the bar's event
    // catchers take it; answers whether a menu opened.
    bool showMenu(Point at, DockEventCatcher::Event event, bool controlHeld);

private:
    DockModel& model;
    Workspace& workspace;
    DockPopups& popups;
    const DockInteractionState& state;
    Link& dock;
    std::unique_ptr<DockSlotMenus> menus;
    std::unique_ptr<DockPopup> menuLink;
    Subscription menuOpen;
    DockEventCatcher tileCatcher;
    DockEventCatcher barCatcher;
};

} // namespace harbex
