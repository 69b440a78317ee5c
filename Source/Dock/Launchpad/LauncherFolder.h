#pragma once

#include "Foundation/UUID.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A folder of apps inside the launcher. A dock folder kept from it records its id.
struct LauncherFolder {
    UUID id;
    std::string name;
    std::vector<std::string> apps; // app paths, in the folder's order
    std::optional<std::string> anchor;

    bool operator==(const LauncherFolder&) const = default;
};

} // namespace harbex
