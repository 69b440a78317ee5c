#pragma once

#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Date.h"
#include "Foundation/Geometry.h"
#include "Foundation/Subscription.h"
#include "Look/DockPlacement.h"
#include "Widgets/Framework/PopupPresence.h"
#include "Widgets/Framework/WidgetEditor.h"
#include "Widgets/Framework/WidgetPopupPlacement.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A built popup view, kept by the host (a hosting view over WidgetPopupView).
class PopupContentView {
public:
    virtual ~PopupContentView() = default;
    // Lays the view out and answers its size, the 48 pt margin included.
    virtual Size fittingSize() = 0;
};

// The popup's panel and what surrounds it, as the dock panel hosts it. A fake
// in tests; the dock panel's panel in the application.
class WidgetPopupHost {
public:
    virtual ~WidgetPopupHost() = default;
    // A hosting view whose root is the popup view for `editor` under `presence`.
    virtual std::shared_ptr<PopupContentView> makeView(std::shared_ptr<WidgetEditor> editor,
                                                       PopupPresence& presence) = 0;
    virtual bool isVisible() const = 0;
    virtual std::shared_ptr<PopupContentView> contentView() const = 0;
    virtual void setContentView(std::shared_ptr<PopupContentView> view) = 0;
    // The content shown again for a new opening starts over: its views' own
    // states from their initial values, and everything in it appears.
    virtual void startContentAfresh() {}
    virtual Rect frame() const = 0;
    virtual void setFrame(Rect frame) = 0;
    // Opaque, key and in front.
    virtual void showAndMakeKey() = 0;
    virtual void orderOut() = 0;
    // The panel's content animation for the presence; may be none.
    virtual std::shared_ptr<PresenceWindow> presenceWindow() = 0;
    // Escape in the panel.
    virtual void setOnClose(std::function<void()> onClose) = 0;
    // Mouse-down monitors while the popup shows: `inOtherApplication` for the
    // global one, else the window the click landed in (none: no window). The
    // host passes every event on unchanged.
    using MouseDown = std::function<void(bool inOtherApplication, const std::optional<PopupWindowFacts>& window)>;
    virtual void installMouseDownMonitors(MouseDown handler) = 0;
    virtual void removeMouseDownMonitors() = 0;
};

// The one widget popup of the run: opens, switches, closes or ignores a
// request, keeps the last four built popups, places and animates the panel,
// closes on clicks elsewhere and announces which widget's popup shows.
class WidgetPopupController {
public:
    // Any part closes the widget popup by posting this (object none).
    static constexpr const char* closeRequest = "HarbexCloseWidgetPopup";
    // Posted after every open with user info "id" (UUID) and after every close without.
    static constexpr const char* widgetPopupShown = "Harbex.widgetPopupShown";
    static constexpr double reopenGuard = 0.35; // seconds after a close of the same widget
    static constexpr std::size_t cacheLimit = 4;

    WidgetPopupController(std::shared_ptr<WidgetPopupHost> host, std::shared_ptr<WidgetHome> home,
                          std::function<double()> iconSize);
    ~WidgetPopupController();
    WidgetPopupController(const WidgetPopupController&) = delete;
    WidgetPopupController& operator=(const WidgetPopupController&) = delete;

    std::function<void(bool)> onVisibilityChange;

    void toggle(const WidgetConfiguration& widget, Rect anchor, DockPlacement placement, Rect visibleFrame,
                bool showingSettings, std::optional<DockWidgetKind> menuBarKind = std::nullopt);
    void prewarm(const WidgetConfiguration& widget, std::optional<DockWidgetKind> menuBarKind = std::nullopt);
    void close();
    // The popup view reported a new size.
    void resize(Size size);

    const std::optional<UUID>& shownID() const { return shownID_; }
    const std::vector<std::string>& builtOrder() const { return builtOrder_; }
    std::shared_ptr<WidgetEditor> builtEditor(const std::string& key) const;
    PopupPresence& presence() { return presence_; }

    // "UUID|dock" for a dock tile, "UUID|<kind>" for a menu-bar segment.
    static std::string cacheKey(const UUID& id, std::optional<DockWidgetKind> menuBarKind);

private:
    struct Built {
        std::shared_ptr<PopupContentView> view;
        std::shared_ptr<WidgetEditor> editor;
        // The view has been on screen: what it does on appearing (a prune, a
        // fresh query, a state of its own) is spent, so the next opening starts it over.
        bool shown = false;
    };
    struct Placement {
        Rect anchor;
        DockPlacement placement;
        Rect visibleFrame;
        double gap;
    };

    Built builtView(const WidgetConfiguration& widget, std::optional<DockWidgetKind> menuBarKind);
    void mouseDown(bool inOtherApplication, const std::optional<PopupWindowFacts>& window);

    std::shared_ptr<WidgetPopupHost> host;
    std::shared_ptr<WidgetHome> home;
    std::function<double()> iconSize;
    bool monitorsInstalled = false;
    std::optional<UUID> shownID_;
    std::optional<UUID> lastCloseID;
    Date lastCloseAt = Date(-1e12);
    PopupPresence presence_;
    std::optional<Placement> placement;
    std::map<std::string, Built> built;
    std::vector<std::string> builtOrder_;
    Subscription closeObserver;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

} // namespace harbex
