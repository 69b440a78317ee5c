#pragma once

#include "Dock/Folders/FolderPopupRules.h"
#include "Dock/Folders/Views/FolderPopupHost.h"
#include "Dock/Folders/Views/FolderPopupServices.h"
#include "Foundation/Geometry.h"
#include "Foundation/MainQueue.h"
#include "Foundation/Published.h"
#include "Look/DockPlacement.h"
#include "UI/View.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace harbex {

class AppFolderView;
class DockModel;
class FinderFolderView;

// The one popup of all dock folder tiles: opens the card of the folder a tile
// names beside the tile, and closes it on a second click of the tile, a click
// elsewhere, Escape, or when its owner asks. The dock panel creates it on the
// first folder click and calls `toggle` from the tile and `close` when the
// dock hides. Main thread only.
class FolderPopupController {
public:
    struct Services {
        std::unique_ptr<FolderPopupHost> host;
        DockModel* model = nullptr;
        FolderPopupServices popup;
        double doubleClickInterval = 0.5;              // seconds, the system's
        std::function<void(const std::string&)> trace; // the dock's debug trace
        std::string home;                              // for the browser's location line
    };

    static constexpr double dismissDuration = 0.22; // seconds the card takes to leave

    explicit FolderPopupController(Services services);
    ~FolderPopupController();
    FolderPopupController(const FolderPopupController&) = delete;
    FolderPopupController& operator=(const FolderPopupController&) = delete;

    // Opens the card of `token` ("folder:<UUID>") beside `tile` or closes it;
    // true only when it opened. Rectangles are in screen coordinates, y down;
    // `visibleFrame` is the screen's area outside the menu bar and the dock.
    bool toggle(const std::string& token, const Rect& tile, DockPlacement placement, const Rect& visibleFrame);
    void close();

    bool isOpen() const { return rules.isOpen(); }
    const std::optional<std::string>& token() const { return rules.token(); }
    // Called with true after the card opened and with false as it starts to close.
    std::function<void(bool)> onVisibilityChange;

    // The card on screen, for its owner's look and for tests.
    AppFolderView* appView() { return appView_.get(); }
    FinderFolderView* finderView() { return finderView_.get(); }
    ui::View card();
    Point cardAim() const { return aim; }
    FolderPopupHost& host() { return *services.host; }
    Published<bool> shown{false};

    // The panel's frame beside a tile, in screen coordinates with y down.
    static Rect panelFrame(const Rect& tile, Size panel, DockPlacement placement, const Rect& visibleFrame);

private:
    void present(const std::string& token, const Rect& tile);
    void dismiss();
    void mouseDown(const FolderPopupMouseDown& event);

    Services services;
    FolderPopupToggle rules;
    DockPlacement placement = DockPlacement::bottom;
    Rect visibleFrame;
    Point aim{0.5, 0.5}; // where the tile is, as a unit point of the panel
    std::unique_ptr<AppFolderView> appView_;
    std::unique_ptr<FinderFolderView> finderView_;
    TaskHandle pendingOrderOut;
    std::shared_ptr<int> lifetime = std::make_shared<int>(0);
};

} // namespace harbex
