#include "Foundation/SettingObservers.h"

#include "Foundation/MainQueue.h"

#include <atomic>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

namespace harbex {

namespace {

// Ends every key's observation together.
Subscription together(std::vector<Subscription> subscriptions) {
    auto kept = std::make_shared<std::vector<Subscription>>(std::move(subscriptions));
    return Subscription([kept] { kept->clear(); });
}

} // namespace

Subscription observeSettings(const UserDefaults& defaults, const SettingKeys& settings,
                             std::function<void()> callback) {
    auto shared = std::make_shared<std::function<void()>>(std::move(callback));
    std::vector<Subscription> subscriptions;
    subscriptions.reserve(settings.size());
    std::set<std::string_view> observed; // a key listed twice (two readers' lists joined) is heard once
    for (const SettingKey* setting : settings)
        if (observed.insert(setting->name).second)
            subscriptions.push_back(setting->observe(defaults, [shared] { (*shared)(); }));
    return together(std::move(subscriptions));
}

Subscription observeSettingsOnMainQueue(const UserDefaults& defaults, const SettingKeys& settings,
                                        std::function<void()> callback) {
    struct Delivery {
        std::function<void()> callback;
        std::atomic<bool> posted{false}; // a call waits on the main queue
    };
    auto delivery = std::make_shared<Delivery>();
    delivery->callback = std::move(callback);
    std::weak_ptr<Delivery> weak = delivery;
    Subscription heard = observeSettings(defaults, settings, [weak] {
        auto waiting = weak.lock();
        if (!waiting || waiting->posted.exchange(true))
            return;
        MainQueue::shared().post([weak] {
            auto due = weak.lock();
            if (!due)
                return;
            due->posted = false;
            due->callback();
        });
    });
    // The delivery lives as long as the observation: a call still waiting when it ends finds it gone.
    auto kept = std::make_shared<Subscription>(std::move(heard));
    return Subscription([kept, delivery] { kept->cancel(); });
}

} // namespace harbex
