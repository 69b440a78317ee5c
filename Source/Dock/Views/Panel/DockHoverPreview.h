#pragma once

#include "Dock/Layout/DockLayout.h"
#include "Foundation/Geometry.h"

#include <cstddef>
#include <functional>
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
    struct Dock {
        const DockModel& model;
        DockInteractionState& state;
        DockBarFeed& feed;
        DockPanelController& controller;
        // Whether the settings ask for the previews ("windowPreviews").
        std::function<bool()> wanted;
        // Reads the pointer again (the card went: the hover is read afresh).
        std::function<void()> pointerDidMove;
    };

    // Makes the preview controller and takes the panel controller's preview hooks.
    explicit DockHoverPreview(Dock dock);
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
    Dock dock;
    std::unique_ptr<WindowPreviewController> previews_;
};

} // namespace harbex
