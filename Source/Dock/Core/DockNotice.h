#pragma once

#include "Foundation/UUID.h"

#include <functional>
#include <optional>
#include <string>

namespace harbex {

// A small toast of the dock ("Layout is locked", with an action to unlock).
struct DockNotice {
    struct Action {
        std::string title;
        // Runs on the main thread when the user clicks the action.
        std::function<void()> run;
    };

    UUID id;
    std::string text;
    std::optional<Action> action;
};

} // namespace harbex
