#pragma once

#include "Foundation/Geometry.h"
#include "UI/View.h"

#include <functional>

namespace harbex {

// A mouse-down that did not land in the popup, as the host's watchers see it.
struct FolderPopupMouseDown {
    enum class Where {
        otherApplication, // another program's window
        dockPanel,        // the dock's own panel, at `pointer`
        previewWindow,    // the preview of a file shown from the popup
        keepsPopupsOpen,  // a window that popups stay open beside (the settings window)
        otherWindow,      // any other window of ours
    };
    Where where = Where::otherWindow;
    Point pointer; // screen coordinates
};

// The one borderless panel that shows a folder card beside the dock. The dock
// panel hosts it; tests hand in a fake. Screen coordinates have their origin at
// the top left, y growing downwards.
class FolderPopupHost {
public:
    virtual ~FolderPopupHost() = default;
    virtual bool isVisible() const = 0;
    // A new card: the body is kept and drawn again on changes.
    virtual void setContent(std::function<ui::View()> body) = 0;
    // The size the content asks for.
    virtual Size fittingSize() = 0;
    virtual void setFrame(const Rect& frame) = 0;
    // Opaque, key and in front.
    virtual void orderFront() = 0;
    // Hidden, its content dropped.
    virtual void orderOut() = 0;

    // Set by the controller: Escape, and mouse-downs outside the panel.
    std::function<void()> onCancel;
    std::function<void(const FolderPopupMouseDown&)> onMouseDown;
};

} // namespace harbex
