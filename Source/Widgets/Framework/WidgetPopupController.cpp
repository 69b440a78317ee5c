/*
 * Opens, moves and closes the single popup that all widgets share, through a host that owns the
 * window. A toggle takes a view from a small cache or builds one, sizes and places the window,
 * starts the presence animation and then listens for mouse presses that should close it. Closing
 * undoes this in turn and takes the window away only once the animation reports back. Prewarming
 * fills the same cache ahead of time, so a later toggle can reuse the view. Callbacks given to the
 * host, the editors and the notification centre hold a weak token, because they may fire after the
 * controller is gone.
 */
#include "Widgets/Framework/WidgetPopupController.h"

#include "Foundation/Log.h"
#include "Foundation/MainQueue.h"
#include "Foundation/NotificationCenter.h"

#include <algorithm>

namespace harbex {

WidgetPopupController::WidgetPopupController(std::shared_ptr<WidgetPopupHost> host, std::shared_ptr<WidgetHome> home,
                                             std::function<double()> iconSize)
    : host(std::move(host)), home(std::move(home)), iconSize(std::move(iconSize)) {
    std::weak_ptr<bool> weakAlive = alive;
    this->host->setOnClose([this, weakAlive] {
        if (!weakAlive.expired())
            close();
    });
    closeObserver = NotificationCenter::shared().observe(
        closeRequest,
        [this, weakAlive](const Notification&) {
            if (!weakAlive.expired())
                close();
        },
        NotificationCenter::Delivery::mainQueue);
}

WidgetPopupController::~WidgetPopupController() {
    *alive = false;
    // The host is shared and may outlive the controller, so its monitors and close callback are
    // taken back here.
    if (monitorsInstalled)
        host->removeMouseDownMonitors();
    host->setOnClose({});
}

std::string WidgetPopupController::cacheKey(const UUID& id, std::optional<DockWidgetKind> menuBarKind) {
    // The suffix keeps a dock widget and a menu-bar segment with the same id apart, since their
    // editors save and remove differently.
    return id.uuidString() + "|" + (menuBarKind ? std::string(rawValue(*menuBarKind)) : std::string("dock"));
}

std::shared_ptr<WidgetEditor> WidgetPopupController::builtEditor(const std::string& key) const {
    const auto it = built.find(key);
    return it == built.end() ? nullptr : it->second.editor;
}

WidgetPopupController::Built WidgetPopupController::builtView(const WidgetConfiguration& widget,
                                                              std::optional<DockWidgetKind> menuBarKind) {
    const std::string key = cacheKey(widget.id, menuBarKind);
    const double currentIconSize = iconSize ? iconSize() : 52;
    Built entry;
    // A kept view is reused only if its editor's working copy still equals the configuration
    // passed in. A pick made in the popup and saved to the dock therefore matches next time, while
    // a change made elsewhere forces a new view.
    if (auto it = built.find(key); it != built.end() && it->second.editor->widget.get() == widget &&
                                   it->second.editor->iconSize == currentIconSize) {
        entry = it->second;
    } else {
        entry.editor = std::make_shared<WidgetEditor>(widget, home, currentIconSize);
        entry.editor->menuBarKind = menuBarKind;
        entry.view = host->makeView(entry.editor, presence_);
    }
    // Moves the key to the back, so the front is always the least recently used. Eviction starts
    // at the front and reaches the entry just stored last.
    builtOrder_.erase(std::remove(builtOrder_.begin(), builtOrder_.end(), key), builtOrder_.end());
    builtOrder_.push_back(key);
    built[key] = entry;
    while (builtOrder_.size() > cacheLimit) {
        built.erase(builtOrder_.front());
        builtOrder_.erase(builtOrder_.begin());
    }
    return entry;
}

void WidgetPopupController::toggle(const WidgetConfiguration& widget, Rect anchor, DockPlacement edge,
                                   Rect visibleFrame, bool showingSettings, std::optional<DockWidgetKind> menuBarKind) {
    assertMainThread();
    const bool showsThis = shownID_ == widget.id && host->isVisible();
    if (showingSettings && showsThis)
        close();
    // A mouse press can close this popup just before the toggle from the same click arrives.
    // Without this pause the toggle would open it again at once.
    if (lastCloseID == widget.id && MainQueue::shared().now() - lastCloseAt < reopenGuard)
        return;
    if (shownID_ == widget.id && host->isVisible()) {
        close();
        return;
    }

    Log::make("DockTrace").debug("popup");
    const double gap = menuBarKind ? WidgetPopupPlacement::menuBarGap : WidgetPopupPlacement::dockGap;
    auto entry = builtView(widget, menuBarKind);
    auto& editor = *entry.editor;
    editor.showingSettings = showingSettings;
    std::weak_ptr<bool> weakAlive = alive;
    // Set on every opening, as a cached editor keeps its callbacks from the last time.
    editor.onRemove = [this, weakAlive] {
        if (!weakAlive.expired())
            close();
    };
    editor.maxContentHeight = WidgetPopupPlacement::maxContentHeight(visibleFrame, anchor, edge, gap);
    // The editor owns this callback, so a strong reference to it here would be a cycle that never
    // frees.
    std::weak_ptr<WidgetEditor> weakEditor = entry.editor;
    editor.onSizeChange = [this, weakAlive, weakEditor](Size size) {
        // Cached views live on while another widget is shown; their size reports must not resize
        // its popup.
        auto e = weakEditor.lock();
        if (weakAlive.expired() || !e || shownID_ != e->widget.get().id)
            return;
        resize(size);
    };
    // Marks the cached entry only. `entry` is a copy made earlier, so entry.shown below still
    // tells whether the view had been shown before this opening.
    built[cacheKey(widget.id, menuBarKind)].shown = true;
    placement = Placement{anchor, edge, visibleFrame, gap};
    const auto style = menuBarKind ? PopupPresence::Style::drop : PopupPresence::Style::grow;
    // The view's margins follow the edge it opens from: a view kept from another edge is built again.
    const bool placedElsewhere = presence_.placement != edge || presence_.style != style;
    presence_.placement = edge;
    presence_.style = style;
    // Starts from the hidden state, so that present() has something to animate from.
    presence_.shown = false;
    if (host->contentView() != entry.view || placedElsewhere)
        host->setContentView(entry.view);
    if (entry.shown)
        host->startContentAfresh();
    // The order matters: the view is measured after it has its margins and content, the frame
    // follows from that size, and the animation is aimed using the frame the host really has.
    const Size size = entry.view->fittingSize();
    host->setFrame(WidgetPopupPlacement::panelFrame(anchor, edge, gap, size, visibleFrame));
    presence_.window = host->presenceWindow();
    presence_.aim(anchor, host->frame());
    host->showAndMakeKey();
    presence_.present();

    shownID_ = widget.id;
    // Switching straight from one widget to another does not pass through close(), so the earlier
    // monitors may still be installed.
    if (monitorsInstalled)
        host->removeMouseDownMonitors();
    host->installMouseDownMonitors([this, weakAlive](bool other, const std::optional<PopupWindowFacts>& window) {
        if (!weakAlive.expired())
            mouseDown(other, window);
    });
    monitorsInstalled = true;
    if (onVisibilityChange)
        onVisibilityChange(true);
    NotificationCenter::shared().post(widgetPopupShown, {{"id", widget.id}});
}

void WidgetPopupController::mouseDown(bool inOtherApplication, const std::optional<PopupWindowFacts>& window) {
    if (inOtherApplication) {
        close();
        return;
    }
    // Presses inside the popup, or in one of our windows that asks to keep popups open, leave it
    // alone.
    if (belongsToPopup(window) || (window && window->keepsPopupsOpen))
        return;
    close();
}

void WidgetPopupController::close() {
    if (!host->isVisible())
        return;
    // The id has to be noted before it is reset below; toggle compares it, with the time, to
    // ignore an immediate reopening.
    lastCloseID = shownID_;
    lastCloseAt = MainQueue::shared().now();
    shownID_.reset();
    if (monitorsInstalled) {
        host->removeMouseDownMonitors();
        monitorsInstalled = false;
    }
    if (onVisibilityChange)
        onVisibilityChange(false);
    // Posted without an id, which is how this differs from the notification of an opening.
    NotificationCenter::shared().post(widgetPopupShown);
    std::weak_ptr<bool> weakAlive = alive;
    presence_.dismiss([this, weakAlive] {
        if (!weakAlive.expired())
            host->orderOut();
    });
}

void WidgetPopupController::prewarm(const WidgetConfiguration& widget, std::optional<DockWidgetKind> menuBarKind) {
    // Prewarming replaces the host's content, which would swap out the view the user is looking
    // at.
    if (host->isVisible())
        return;
    const std::string key = cacheKey(widget.id, menuBarKind);
    const double currentIconSize = iconSize ? iconSize() : 52;
    // The same match as in builtView, and also never shown: such a view is ready as it is. One
    // that was shown goes on, to have its content started afresh.
    if (auto it = built.find(key); it != built.end() && it->second.editor->widget.get() == widget &&
                                   it->second.editor->iconSize == currentIconSize && !it->second.shown)
        return;
    Log::make("DockTrace").debug("prewarm");
    auto entry = builtView(widget, menuBarKind);
    presence_.shown = false;
    host->setContentView(entry.view);
    if (entry.shown) {
        host->startContentAfresh();
        // The restart has been done here, so the next toggle need not repeat it.
        built[key].shown = false;
    }
    // The size is not used; the call has the view measure itself before a toggle needs it.
    entry.view->fittingSize();
}

void WidgetPopupController::resize(Size size) {
    if (!host->isVisible() || !placement)
        return;
    // Leaves the window alone when the placement rules see no move in the new size.
    if (!WidgetPopupPlacement::resizeMoves(host->frame().size, size))
        return;
    // Placed again from the anchor kept by toggle, so the popup stays attached to its widget as it
    // grows or shrinks.
    host->setFrame(WidgetPopupPlacement::panelFrame(placement->anchor, placement->placement, placement->gap, size,
                                                    placement->visibleFrame));
    presence_.window = host->presenceWindow();
    // The animation's aim depends on the frame, so it is renewed after each move.
    presence_.aim(placement->anchor, host->frame());
}

} // namespace harbex
