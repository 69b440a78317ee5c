/*
 * Gathers actions and runs them as one batch from a single delayed callback.
 */
#include "Onboarding/PendingSteps.h"

#include "Foundation/MainQueue.h"

namespace harbex {

void PendingSteps::add(std::function<void()> action) {
    queue.push_back(std::move(action));
    if (scheduled)
        return;
    scheduled = true;
    MainQueue::shared().postAfter(delay, [weak = weak_from_this()] {
        if (auto self = weak.lock())
            self->flush();
    });
}

void PendingSteps::flush() {
    scheduled = false;
    // Taken out first, so an action may call add() while this loop runs.
    auto taken = std::move(queue);
    queue.clear();
    for (auto& action : taken)
        action();
}

} // namespace harbex
