#pragma once

#include "Foundation/Geometry.h"

#include <memory>
#include <optional>
#include <string>

namespace harbex {

class DockInteractionState;
class DockModel;
class DockPopup;
class DockPopups;
class FolderPopupController;
class WidgetPopupController;
struct DizeDoem;
struct WidgetConfiguration;

namespace ui {
class Panel;
}

// The popups that open beside a tile: a widget's (a click on its card, or
// its settings) and a folder's. Each controller is made at its first opening
// and counts among the dock's popups ("widget", "folder"). Main thread only.
class DockTilePopups {
public:
    // The dock the popups open beside. Rectangles are the window system's (y down).
    class Link {
    public:
        // The unmagnified tile of a slot on screen; none without the slot.
        virtual std::optional<Rect> tileOnScreen(const std::string& slotID) const = 0;
        // The id of the app-or-folder slot that shows an item: a folder made on
        // an app's tile keeps that tile's id, not the folder's.
        virtual std::optional<std::string> slotOfItem(const std::string& itemID) const = 0;
        // Where the launcher lies, which a folder's grid fills.
        virtual Rect launcherAreaOnScreen() const = 0;
        // Opens the settings window (the folder popup's settings button).
        virtual void showSettings() = 0;

    protected:
        ~Link() = default;
    };

    DockTilePopups(DockModel& model, DockPopups& popups, const DockInteractionState& state, const ui::Panel& panel,
                   Link& dock);
    ~DockTilePopups();
    DockTilePopups(const DockTilePopups&) = delete;
    DockTilePopups& operator=(const DockTilePopups&) = delete;

    // Opens or closes a widget's popup beside its tile, or on its settings.
    void toggleWidgetPopup(const WidgetConfiguration& widget, bool showingSettings);
    // The widget popup's controller, made at the first opening; none before.
    WidgetPopupController* widgetPopups() { return widgetPopups_.get(); }
    // The same controller, made now when nothing has opened it yet.
    WidgetPopupController& widgetPopupController();

    // Opens or closes a folder tile's popup beside it.
    void toggleFolderPopup(const DizeDoem& folder);
    // The folder popup's controller, made at the first folder click; none before.
    FolderPopupController* folderPopups() { return folderPopups_.get(); }

private:
    DockModel& model;
    DockPopups& popups;
    const DockInteractionState& state;
    const ui::Panel& panel;
    Link& dock;
    std::unique_ptr<FolderPopupController> folderPopups_;
    std::unique_ptr<DockPopup> folderPopupLink;
    std::unique_ptr<WidgetPopupController> widgetPopups_;
    std::unique_ptr<DockPopup> widgetPopupLink;
};

} // namespace harbex
