#pragma once

#include "Foundation/Date.h"
#include "Foundation/Geometry.h"

#include <functional>

namespace harbex {

// The gallery's window and its animated appearance (the popup panel and its
// presence): shown over a frame, and dismissed.
class GalleryPanel {
public:
    virtual ~GalleryPanel() = default;
    virtual bool isVisible() const = 0;
    // Builds a fresh gallery view, places the panel at `frame`, makes it key and
    // presents it growing from `origin` (the area's centre).
    virtual void present(Rect frame, Point origin) = 0;
    // Dismisses it; the view and its state go with it.
    virtual void dismiss() = 0;
};

// Opens and closes the one widget gallery. A toggle within 0.35 s of a close
// does nothing, so a click that closed it by landing outside does not reopen it.
class WidgetGalleryController {
public:
    static constexpr const char* openWidgetGallery = "Harbex.openWidgetGallery";
    static constexpr double reopenGuard = 0.35; // seconds

    explicit WidgetGalleryController(GalleryPanel& panel);

    void toggle(Rect area);
    void close();
    // A mouse-down anywhere but in the gallery's own windows (or ones the settings
    // window keeps popups open for) closes it; the click still reaches its target.
    void mouseDownOutside(bool inGalleryWindow);

    bool isOpen() const { return panel.isVisible(); }
    Date lastClose() const { return lastClose_; }
    std::function<void(bool)> onVisibilityChange;

private:
    GalleryPanel& panel;
    Date lastClose_{-1e12}; // the distant past
};

} // namespace harbex
