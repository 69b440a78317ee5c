#pragma once

#include "Foundation/Stream.h"
#include "Foundation/Subscription.h"

#include <any>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace harbex {

using UserInfo = std::map<std::string, std::any>;

// A named announcement with optional user info and the object that posted it.
struct Notification {
    std::string name;
    UserInfo userInfo;
    const void* object = nullptr;

    // The user-info value under `key` when it holds a T.
    template <class T>
    const T* info(const std::string& key) const {
        auto it = userInfo.find(key);
        return it == userInfo.end() ? nullptr : std::any_cast<T>(&it->second);
    }
};

// In-process named notifications. Observers are delivered to at once, on the
// posting thread, or later on the main queue.
class NotificationCenter {
public:
    enum class Delivery { immediate, mainQueue };
    using Callback = std::function<void(const Notification&)>;

    static NotificationCenter& shared();

    NotificationCenter() = default;
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    void post(const std::string& name, UserInfo userInfo = {}, const void* object = nullptr);

    // Observes `name` (from any sender, or only from `object` when given).
    [[nodiscard]] Subscription observe(const std::string& name, Callback callback,
                                       Delivery delivery = Delivery::immediate, const void* object = nullptr);

    Stream<Notification> stream(const std::string& name, Delivery delivery = Delivery::immediate);

private:
    struct Observer {
        std::string name;
        const void* object;
        Delivery delivery;
        Callback callback;
        std::atomic<bool> active{true};
    };
    struct State {
        std::mutex mutex;
        std::vector<std::shared_ptr<Observer>> observers;
    };
    std::shared_ptr<State> state = std::make_shared<State>();
};

} // namespace harbex
