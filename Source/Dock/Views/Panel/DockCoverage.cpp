/*
 * Pure geometry and filtering over window rectangles, with no state and no calls to the system.
 * Two tests answer full screen: one from a window list, one from a state flag plus the window's
 * frame. For the pointer, covering first reduces the list to the rectangles that count, and
 * isCovered then tests a point against them.
 */
#include "Dock/Views/Panel/DockCoverage.h"

namespace harbex::DockCoverage {

bool activeWindowIsFullScreen(bool fullScreenState, const Rect& windowFrame, const Rect& screen) {
    if (!fullScreenState)
        return false;
    const Point middle = windowFrame.center();
    // The far edges are left out, so a middle exactly on the border of two adjoining screens
    // belongs to just one of them.
    return middle.x >= screen.minX() && middle.x < screen.maxX() && middle.y >= screen.minY() &&
           middle.y < screen.maxY();
}

bool isFullScreen(std::span<const Window> windows, int frontPID, Size size, double menuBarHeight) {
    for (const Window& window : windows) {
        if (window.ownerPID != frontPID || window.layer != 0 || !window.bounds)
            continue;
        const Rect& b = *window.bounds;
        // On a 1440 by 900 screen with a 24 point menu bar, a window at y 24 that is 876 tall
        // reaches 900 and passes; one starting at y 30 does not.
        if (b.minX() <= 0.5 && b.width() >= size.width - 1 && b.minY() <= menuBarHeight + 0.5 &&
            b.maxY() >= size.height - 0.5)
            return true;
    }
    return false;
}

std::vector<Rect> covering(std::span<const Window> windows, std::span<const Rect> screens) {
    std::vector<Rect> result;
    for (const Window& window : windows) {
        if (window.own && !window.ownTitled)
            continue;
        // A window without an owner name is skipped too, since it can't be told from the system's
        // own.
        if (!window.ownerName || *window.ownerName == "Dock" || *window.ownerName == "Window Server")
            continue;
        // A window that reports no alpha counts as visible.
        if (window.alpha && *window.alpha <= 0.01)
            continue;
        if (window.layer >= draggingLevel || !window.bounds)
            continue;
        if (window.layer > 0) {
            // An overlay over a whole screen (grown by 2 points on every side) is ignored.
            const Rect grown(window.bounds->minX() - 2, window.bounds->minY() - 2, window.bounds->width() + 4,
                             window.bounds->height() + 4);
            // With the growth, an overlay that stops 1 point short of the screen on each side
            // still spans it. One that covers only part of a screen is kept.
            bool spansScreen = false;
            for (const Rect& screen : screens) {
                if (grown.minX() <= screen.minX() && grown.minY() <= screen.minY() && grown.maxX() >= screen.maxX() &&
                    grown.maxY() >= screen.maxY())
                    spansScreen = true;
            }
            if (spansScreen)
                continue;
        }
        result.push_back(*window.bounds);
    }
    return result;
}

bool isCovered(Point point, double screenTop, std::span<const Rect> covering) {
    // Flips y to match the rectangles: with the top at 900, a point at y 10 becomes 890.
    const Point at{point.x, screenTop - point.y};
    for (const Rect& rect : covering) {
        if (at.x >= rect.minX() && at.x <= rect.maxX() && at.y >= rect.minY() && at.y <= rect.maxY())
            return true;
    }
    return false;
}

} // namespace harbex::DockCoverage
