#pragma once

#include "Dock/Layout/DockLayout.h"
#include "Foundation/Geometry.h"

#include <cstddef>
#include <memory>
#include <optional>

namespace harbex {

class DockBarFeed;
class DockInteractionState;
class DockModel;
class DockPanelController;
class WindowPreviewController;

// The card of a running app's windows over its tile while the pointer rests
// there: it hands the slot under the pointer to the preview controller, marks
// the previewed tile in the dock's state ("windowPreviews" on and the pictures
// permitted) and takes the card away on a press elsewhere. Main thread only.
class DockHoverPreview {
public:
    // The dock the card stands over.
    class Link {
    public:
        // Whether the settings ask for the previews ("windowPreviews").
        virtual bool wantsPreviews() const = 0;
        // Reads the pointer again (the card went: the hover is read afresh).
        virtual void pointerDidMove() = 0;
        // Whether a screen point (y up) lies on the notice toast.
        virtual bool isOverNotice(Point point) const = 0;

    protected:
        ~Link() = default;
    };

    // Makes the preview controller; the panel controller's preview questions come here.
    DockHoverPreview(const DockModel& model, DockInteractionState& state, DockBarFeed& feed,
                     DockPanelController& controller, Link& dock);
    ~DockHoverPreview();
    DockHoverPreview(const DockHoverPreview&) = delete;
    DockHoverPreview& operator=(const DockHoverPreview&) = delete;

    WindowPreviewController& previews() { return *previews_; }
    // Whether the card is up.
    bool isShown();
    // Whether the card shows over a screen point (y up).
    bool isShownAt(Point up);
    // The hand-off for the slot under the pointer (an index into `layout`).
    void update(const DockLayout& layout, std::optional<std::size_t> index);
    // A press anywhere but on the card itself (a screen point, y up) ends the card.
    void pressAt(Point up);

private:
    const DockModel& model;
    DockInteractionState& state;
    DockBarFeed& feed;
    DockPanelController& controller;
    Link& dock;
    std::unique_ptr<WindowPreviewController> previews_;
};

} // namespace harbex
