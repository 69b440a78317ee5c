#pragma once

#include "Foundation/Setting.h"

namespace harbex {

namespace FileIndexSettings {

// Whether the launcher searches this computer's files too; the file index runs only then.
inline constexpr Setting<bool> launcherSpotlight{"launcherSpotlight", true};

} // namespace FileIndexSettings

} // namespace harbex
