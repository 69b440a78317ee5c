#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace harbex {

// Ends an observation when cancelled or destroyed. Owners keep their
// subscriptions as fields so that observations end with them.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> onCancel) : onCancel_(std::move(onCancel)) {}
    Subscription(Subscription&& other) noexcept : onCancel_(std::exchange(other.onCancel_, nullptr)) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            cancel();
            onCancel_ = std::exchange(other.onCancel_, nullptr);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel() {
        if (auto onCancel = std::exchange(onCancel_, nullptr))
            onCancel();
    }
    bool isActive() const { return static_cast<bool>(onCancel_); }

    // Keeps the subscription in `bag` (the owner's list of subscriptions).
    void store(std::vector<Subscription>& bag) && { bag.push_back(std::move(*this)); }

private:
    std::function<void()> onCancel_;
};

} // namespace harbex
