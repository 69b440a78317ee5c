#pragma once

#include "Foundation/Geometry.h"

#include <functional>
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
    struct Dock {
        DockModel& model;
        DockPopups& popups;
        const DockInteractionState& state;
        const ui::Panel& panel;
        // The unmagnified tile of a slot on screen; none without the slot.
        std::function<std::optional<Rect>(const std::string& slotID)> tile;
        // The id of the app-or-folder slot that shows an item: a folder made on
        // an app's tile keeps that tile's id, not the folder's.
        std::function<std::optional<std::string>(const std::string& itemID)> slotOfItem;
        // Where the launcher lies, which a folder's grid fills.
        std::function<Rect()> launcherArea;
        // Opens the settings window (the folder popup's settings button).
        std::function<void()> showSettings;
    };

    explicit DockTilePopups(Dock dock);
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
    Dock dock;
    std::unique_ptr<FolderPopupController> folderPopups_;
    std::unique_ptr<DockPopup> folderPopupLink;
    std::unique_ptr<WidgetPopupController> widgetPopups_;
    std::unique_ptr<DockPopup> widgetPopupLink;
};

} // namespace harbex
