#pragma once

#include <string_view>

namespace harbex {

// Where an app stands as its tile sees it. `activating` and `terminating` are
// only ever short-lived overrides kept by the dock model.
enum class AppLifecycleState { notRunning, launching, running, activating, hidden, terminating };

constexpr std::string_view caseName(AppLifecycleState state) {
    switch (state) {
    case AppLifecycleState::notRunning: return "notRunning";
    case AppLifecycleState::launching: return "launching";
    case AppLifecycleState::running: return "running";
    case AppLifecycleState::activating: return "activating";
    case AppLifecycleState::hidden: return "hidden";
    case AppLifecycleState::terminating: return "terminating";
    }
    return "notRunning";
}

} // namespace harbex
