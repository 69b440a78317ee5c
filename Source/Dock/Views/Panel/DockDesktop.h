#pragma once

#include "Foundation/Geometry.h"
#include "Foundation/Subscription.h"
#include "Look/DockPlacement.h"

#include <QObject>

#include <array>
#include <cstdint>
#include <optional>

namespace harbex {

namespace ui {
class Panel;
}

// The dock's panel as the desktop's dock, where the desktop is X11: a window
// of the dock type on every workspace, its strip reserved while it shows (so
// that maximised windows stop at its edge), and full screen read from the
// window manager's active window. Off X11 it does nothing and says nothing.
// Main thread only.
class DockDesktop : public QObject {
public:
    // What the desktop tells the dock.
    class Link {
    public:
        // The active window or its state changed.
        virtual void checkFullScreen() = 0;

    protected:
        ~Link() = default;
    };

    DockDesktop(ui::Panel& panel, Link& dock);
    ~DockDesktop() override;

    // The strip the dock keeps (screen coordinates, y up from the bottom of a
    // first screen whose top is `screenTop`), or none while it hides or floats.
    void reserve(DockPlacement edge, std::optional<Rect> strip, double screenTop);
    // The reserved strip's hint as last set, for tests: none while nothing is kept.
    const std::optional<std::array<std::uint32_t, 12>>& reserved() const { return strut; }

    // Whether the window manager's active window is full screen on the first
    // screen (`screen`, y down); none when no window manager says.
    std::optional<bool> activeWindowIsFullScreen(const Rect& screen) const;

    // The top inset others leave on the first screen, when its visible frame
    // starts `visibleInset` below its top (our own top strip set aside).
    double othersTopInset(double visibleInset);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void declare();

    ui::Panel& panel;
    Link& dock;
    std::optional<std::array<std::uint32_t, 12>> strut;
    double ownTop = 0;
    std::optional<double> topSeenWithout;
    Subscription changes;
};

} // namespace harbex
