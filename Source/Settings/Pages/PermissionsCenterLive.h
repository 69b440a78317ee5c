#pragma once

#include "Settings/Pages/PermissionsCenter.h"

namespace harbex {

// The permissions center's services over the running application's shared
// parts: the provider hub, the AI-usage store, the file index, the safety net,
// the login item and the workspace.
PermissionsCenter::Services livePermissionsServices();

// Whether an application with this bundle identifier is in one of the
// application folders.
bool isApplicationInstalled(const std::string& bundleIdentifier);

} // namespace harbex
