#pragma once

#include "Foundation/ObservationTracking.h"
#include "Foundation/Signal.h"
#include "Foundation/Stream.h"

#include <utility>

namespace harbex {

// A value that announces its changes. Observers of will-change hear the new
// value before it is stored (reading the property from there still gives the
// old one); observers of did-change hear it after.
template <class T>
class Published {
public:
    Published() = default;
    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const {
        ObservationTracking::noteRead(this, &Published::connectRead);
        return value_;
    }
    // The value, unseen by a tracking view: for a reader that follows the changes itself.
    const T& peek() const { return value_; }
    const T& operator()() const { return get(); }
    operator const T&() const { return get(); }
    const T* operator->() const { return &get(); }

    void set(T newValue) {
        willChange_.emit(newValue);
        value_ = std::move(newValue);
        didChange_.emit(value_);
    }
    Published& operator=(T newValue) {
        set(std::move(newValue));
        return *this;
    }
    // Changes a copy of the value and publishes it.
    template <class F>
    void modify(F&& change) {
        T copy = value_;
        std::forward<F>(change)(copy);
        set(std::move(copy));
    }

    [[nodiscard]] Subscription observeWillChange(std::function<void(const T&)> callback) const {
        return willChange_.connect(std::move(callback));
    }
    [[nodiscard]] Subscription observeDidChange(std::function<void(const T&)> callback) const {
        return didChange_.connect(std::move(callback));
    }

    // The current value at once, then every new value at will-change time.
    Stream<T> stream() const {
        const Published* self = this;
        return Stream<T>([self](std::function<void(const T&)> sink) {
            sink(self->value_);
            return self->willChange_.connect(sink);
        });
    }

private:
    static Subscription connectRead(const void* source, std::function<void()> onChange) {
        return static_cast<const Published*>(source)->didChange_.connect(
            [onChange = std::move(onChange)](const T&) { onChange(); });
    }

    T value_{};
    Signal<T> willChange_;
    Signal<T> didChange_;
};

} // namespace harbex
