#pragma once

#include "Foundation/Date.h"

#include <cstddef>
#include <optional>

namespace harbex {

// How long the profile toast and the notices stay above the bar. It keeps
// deadlines only; the owner calls `advance` when one is due and shows or
// removes what it says.
class DockMessageTimes {
public:
    static constexpr double toastDuration = 1.3;
    // A posted notice waits a moment, so that one caused by closing a popup
    // does not flash up as it closes.
    static constexpr double noticeDelay = 0.4;
    static constexpr double noticeDuration = 3;
    static constexpr double noticeWithActionDuration = 6;
    // While the pointer rests on the notice it is checked again this often.
    static constexpr double holdStep = 0.3;

    // A toast shown now; a second one restarts its time.
    void showToast(Date now) { toastEnd = now + toastDuration; }

    // A notice posted now; false when it is dropped because a popup is open.
    // A newer post replaces a pending one.
    bool post(Date now, bool popupVisible, bool hasAction);
    // A notice shown now (a newer one replaces the older and restarts its time).
    void present(Date now, bool hasAction);
    // An opening popup removes a showing notice; true when one was showing.
    bool popupOpened();

    struct Events {
        bool showNotice = false;
        // The notice shown has an action (it stays longer).
        bool noticeHasAction = false;
        bool hideNotice = false;
        bool hideToast = false;
    };
    Events advance(Date now, bool popupVisible, bool pointerOnNotice);
    std::optional<Date> nextDeadline() const;

    bool noticeShowing() const { return noticeEnd.has_value(); }

private:
    std::optional<Date> toastEnd;
    std::optional<Date> pendingAt;
    bool pendingHasAction = false;
    std::optional<Date> noticeEnd;
};

// The profile a hot key with `number` (from 1) picks among `count` profiles in
// their stored order; none (the system beeps) when there is no such profile.
std::optional<std::size_t> profileIndexForHotKey(int number, std::size_t count);

} // namespace harbex
