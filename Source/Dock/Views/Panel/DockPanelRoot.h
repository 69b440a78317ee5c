#pragma once

#include "Dock/Views/DockRootView.h"
#include "Dock/Views/WidgetTile.h"
#include "Foundation/Subscription.h"

#include <functional>
#include <vector>

namespace harbex {

class DockBarFeed;
class DockInteractionState;
class DockModel;
class DragGhost;
class Workspace;
struct WidgetConfiguration;

// What the dock's root view is built from at each rebuild, and what lasts from
// one rebuild to the next. The application makes it: the widget cards on the
// bar are drawn by the widgets, which stand above the dock. Main thread only.
class DockPanelRoot {
public:
    // What the root reaches of the dock beyond its parts.
    class Link {
    public:
        // Whether the settings lock the layout ("layoutLocked").
        virtual bool layoutLocked() const = 0;
        // A click on a widget's card.
        virtual void widgetClicked(const WidgetConfiguration& widget) = 0;

    protected:
        ~Link() = default;
    };

    // The dock the inputs describe.
    struct Parts {
        DockModel& model;
        const DockInteractionState& state;
        DockBarFeed& feed;
        Workspace& workspace;
        DragGhost& ghost;
        Link& dock;
    };

    virtual ~DockPanelRoot() = default;

    // The inputs of a rebuild (kept as the ones drawn).
    virtual DockRootInputs inputs() = 0;
    // Calls `changed` whenever a value the root view draws from changes, for as
    // long as the subscriptions last; `moved` instead when the pointer or the
    // magnification only moves and scales what the view shows, and `relabeled`
    // when only the hover label shows the change (the label for now: `label()`).
    [[nodiscard]] virtual std::vector<Subscription>
    observeChanges(std::function<void()> changed, std::function<void()> moved, std::function<void()> relabeled) = 0;
    // The hover label as the root view would build it now (`DockHoverLabelView`).
    virtual ui::View label() = 0;
    // The widget cards' fades kept for the cards on the bar.
    virtual const WidgetTileFades& tileFades() const = 0;
    // Whether what a card shows changed since the last look (the widget timer's
    // second); nothing changes while the dock has no cards or does not show.
    virtual bool cardsChanged(bool dockShows) = 0;
    // Whether a card on the bar needs that look.
    virtual bool cardsNeedLooks() const = 0;
};

} // namespace harbex
