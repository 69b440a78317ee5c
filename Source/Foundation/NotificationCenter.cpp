/*
 * Posting copies the matching observers out of the list under the lock, then calls them directly
 * or hands them to the main queue once the lock is released. Subscriptions reach the list through
 * a weak pointer, so cancelling one after the center is gone skips the removal.
 */
#include "Foundation/NotificationCenter.h"

#include "Foundation/MainQueue.h"

#include <algorithm>

namespace harbex {

// The instance is never deleted, so it stays usable while other static objects are destroyed at
// exit.
NotificationCenter& NotificationCenter::shared() {
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

void NotificationCenter::post(const std::string& name, UserInfo userInfo, const void* object) {
    std::vector<std::shared_ptr<Observer>> matching;
    {
        // The lock ends with this block because callbacks may post, observe or cancel, and the
        // mutex cannot be locked twice by one thread.
        std::lock_guard lock(state->mutex);
        for (const auto& observer : state->observers) {
            if (observer->name == name && (!observer->object || observer->object == object))
                matching.push_back(observer);
        }
    }
    if (matching.empty())
        return;
    auto notification = std::make_shared<const Notification>(Notification{name, std::move(userInfo), object});
    for (const auto& observer : matching) {
        if (observer->delivery == Delivery::immediate) {
            // An earlier callback in this same loop may have cancelled this observer after it was
            // copied into the list.
            if (observer->active)
                observer->callback(*notification);
            continue;
        }
        MainQueue::shared().post([observer, notification] {
            // Checked again when the task runs, as the subscription may have ended while it was
            // queued.
            if (observer->active)
                observer->callback(*notification);
        });
    }
}

Subscription NotificationCenter::observe(const std::string& name, Callback callback, Delivery delivery,
                                         const void* object) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->delivery = delivery;
    observer->callback = std::move(callback);
    {
        std::lock_guard lock(state->mutex);
        state->observers.push_back(observer);
    }
    std::weak_ptr<State> weakState = state;
    return Subscription([weakState, observer] {
        observer->active = false;
        if (auto state = weakState.lock()) {
            std::lock_guard lock(state->mutex);
            std::erase(state->observers, observer);
        }
    });
}

Stream<Notification> NotificationCenter::stream(const std::string& name, Delivery delivery) {
    return Stream<Notification>([this, name, delivery](std::function<void(const Notification&)> sink) {
        return observe(name, std::move(sink), delivery);
    });
}

} // namespace harbex
