#pragma once

#include <optional>

namespace harbex {

// While one lives, it collects the earliest date (seconds since 1970) noted on its
// thread: code deep inside a build (a view, a gauge) says when what it made changes
// next, and whoever started the build reads the soonest. Each `Kind` has its own
// watches; a watch made inside another hides the outer one while it lives, and with
// `handsOn` the outer one also sees what the inner one saw when it ends.
template <class Kind, bool handsOn = false>
class EarliestDateWatch {
public:
    EarliestDateWatch() : previous(current) { current = this; }
    ~EarliestDateWatch() {
        current = previous;
        if (handsOn && previous && earliest_)
            note(*earliest_);
    }
    EarliestDateWatch(const EarliestDateWatch&) = delete;
    EarliestDateWatch& operator=(const EarliestDateWatch&) = delete;

    std::optional<double> earliest() const { return earliest_; }
    // Whether a watch of this kind lives on the thread: dates nobody collects need not be worked out.
    static bool watching() { return current != nullptr; }
    // Notes one date (nothing while no watch of this kind lives on the thread).
    static void note(double date) {
        if (current && (!current->earliest_ || date < *current->earliest_))
            current->earliest_ = date;
    }

private:
    std::optional<double> earliest_;
    EarliestDateWatch* previous;
    static inline thread_local EarliestDateWatch* current = nullptr;
};

} // namespace harbex
