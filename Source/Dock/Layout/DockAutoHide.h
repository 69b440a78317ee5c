#pragma once

#include "Foundation/Date.h"

#include <functional>
#include <optional>

namespace harbex {

// When an auto-hiding dock tucks away and comes back, and when its tile labels
// may show. It keeps deadlines only; the owner calls `advance` when one is due
// (`nextDeadline`) and publishes what changed.
class DockAutoHide {
public:
    static constexpr double hideDelay = 0.35;
    static constexpr double revealDelay = 0.12;
    // Labels stay off while the bar slides in.
    static constexpr double labelsDelay = 0.26;

    explicit DockAutoHide(bool revealed = true) : revealed(revealed), labels(revealed) {}

    bool isRevealed() const { return revealed; }
    bool labelsAllowed() const { return labels; }

    // Shows or hides now; false when it already was so.
    bool setRevealed(bool value, Date now);

    // A hide 0.35 s from now, unless one is pending (repeated calls do not
    // postpone it) or the dock is hidden already.
    void scheduleHide(Date now);
    void cancelHide() { hideAt.reset(); }
    bool hidePending() const { return hideAt.has_value(); }

    // A reveal 0.12 s from now unless one is pending; the pointer must stay on
    // the trigger that long, leaving it cancels.
    void scheduleReveal(Date now);
    void cancelReveal() { revealAt.reset(); }
    bool revealPending() const { return revealAt.has_value(); }

    std::optional<Date> nextDeadline() const;

    struct Changes {
        bool revealed = false;
        bool labels = false;
        // A reveal happened: the pointer should be tracked again at once.
        bool revealedByPointer = false;
    };
    // Runs what is due at `now`. A due hide happens only when `mayHide`
    // says so at that moment (auto-hide applies, the dock is not hovered, no
    // menu, popup or notice is up); otherwise the dock simply stays.
    Changes advance(Date now, const std::function<bool()>& mayHide);

private:
    bool revealed;
    bool labels;
    std::optional<Date> hideAt;
    std::optional<Date> revealAt;
    std::optional<Date> labelsAt;
};

} // namespace harbex
