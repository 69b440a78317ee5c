#pragma once

#include "Dock/Core/MacDockDomain.h"
#include "Foundation/PropertyList.h"

#include <optional>
#include <string>

namespace harbex {

// The application's side of the macOS Dock's preferences.
namespace SystemDockController {

inline constexpr const char* domain = MacDockDomain::name;
// Our setting: the macOS Dock's values as they were before we changed them.
inline constexpr const char* backupKey = "systemDockBackup";
// Stands for "no value" in the backup.
inline constexpr const char* unsetMarker = "__unset__";

// The user's own value of a macOS Dock preference: from the backup when the key
// is in it, else the domain's current value.
std::optional<PlistValue> userValue(const std::string& key);

} // namespace SystemDockController

} // namespace harbex
