#pragma once

#include "Foundation/Published.h"
#include "Foundation/Setting.h"
#include "Foundation/UserDefaults.h"

#include <memory>
#include <utility>

namespace harbex {

// How a live setting reads its key: as the declaration's get() does, or as its
// getOrDeclared() does, for a reader that may meet the key before anyone registered it.
enum class SettingReading { registered, orDeclared };

// One setting as a live value: its declaration's reading now, published again
// when a write of its own key (or a reload of the file) changes it. Writes of
// other keys never reach it, and a write of an equal value publishes nothing.
// Lives on the thread that writes the settings (the main thread).
template <class T>
class LiveSetting {
public:
    LiveSetting(std::shared_ptr<UserDefaults> defaults, const Setting<T>& setting,
                SettingReading reading = SettingReading::registered)
        : defaults_(std::move(defaults)), setting_(&setting), reading_(reading), value_(read()) {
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
    T read() const {
        return reading_ == SettingReading::orDeclared ? setting_->getOrDeclared(*defaults_) : setting_->get(*defaults_);
    }
    void refresh() {
        T now = read();
        if (!(now == value_.peek()))
            value_.set(std::move(now));
    }

    std::shared_ptr<UserDefaults> defaults_;
    const Setting<T>* setting_;
    SettingReading reading_;
    Published<T> value_;
    Subscription subscription_;
};

} // namespace harbex
