#pragma once

#include "Dock/Core/DockNotice.h"
#include "Dock/Core/DockProfile.h"
#include "Dock/Layout/DockMessageTimes.h"
#include "Foundation/MainQueue.h"

#include <optional>

namespace harbex {

class DockInteractionState;
class DockPanelController;

namespace ui {
class Panel;
}

// The messages above the bar: the notices posted for it (shown a moment
// later, held while the pointer rests on them) and the profile toast. It keeps
// their times on the main queue's clock and shows and removes them in the
// dock's state. Main thread only.
class DockNoticeQueue {
public:
    // The dock the messages stand on.
    class Link {
    public:
        // Reads the pointer again (a notice gone may leave it over a tile).
        virtual void pointerDidMove() = 0;

    protected:
        ~Link() = default;
    };

    DockNoticeQueue(DockInteractionState& state, ui::Panel& panel, DockPanelController& controller, Link& dock);
    ~DockNoticeQueue();
    DockNoticeQueue(const DockNoticeQueue&) = delete;
    DockNoticeQueue& operator=(const DockNoticeQueue&) = delete;

    // A notice posted for the bar (shown 0.4 s later unless a popup is open).
    void showNotice(const DockNotice& notice);
    // The toast of a profile just switched to.
    void showToast(const DockProfile& profile);
    // A popup opened: a showing notice goes, a pending one is dropped.
    void popupOpened();
    // Where the notice toast was drawn, after the dock's latest layout.
    void noteNoticeFrame();
    bool pointerOnNotice() const;

private:
    void advance();
    void schedule();

    DockInteractionState& state;
    ui::Panel& panel;
    DockPanelController& controller;
    Link& dock;
    DockMessageTimes times;
    std::optional<DockNotice> pending;
    TaskHandle task;
};

} // namespace harbex
