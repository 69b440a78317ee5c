#pragma once

#include "Foundation/Published.h"
#include "Foundation/Setting.h"
#include "Foundation/UserDefaults.h"

#include <memory>
#include <utility>

namespace harbex {

// One setting as a live value: its declaration's reading now, published again
// when a write of its own key (or a reload of the file) changes it. Writes of
// other keys never reach it, and a write of an equal value publishes nothing.
// Lives on the thread that writes the settings (the main thread).
template <class T>
class LiveSetting {
public:
    LiveSetting(std::shared_ptr<UserDefaults> defaults, const Setting<T>& setting)
        : defaults_(std::move(defaults)), setting_(&setting), value_(setting.get(*defaults_)) {
        subscription_ = setting.observe(*defaults_, [this] { refresh(); });
    }
    LiveSetting(const LiveSetting&) = delete;
    LiveSetting& operator=(const LiveSetting&) = delete;

    const Published<T>& published() const { return value_; }
    const T& get() const { return value_.get(); }
    // Writes through the declaration; observers hear it once it is stored.
    void set(const T& value) const { setting_->set(*defaults_, value); }
    const Setting<T>& declaration() const { return *setting_; }

private:
    void refresh() {
        T now = setting_->get(*defaults_);
        if (!(now == value_.peek()))
            value_.set(std::move(now));
    }

    std::shared_ptr<UserDefaults> defaults_;
    const Setting<T>* setting_;
    Published<T> value_;
    Subscription subscription_;
};

} // namespace harbex
