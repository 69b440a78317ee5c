#pragma once

#include "Foundation/PropertyList.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// The running application's own bundle: the "Harbex.app" folder whose
// "Contents/MacOS" holds our executable, as the build lays it out. Its
// Info.plist is read afresh on every call, so nothing here goes stale.
namespace MainBundle {

inline constexpr const char* environmentVariable = "HARBEX_APP_BUNDLE";

// The bundle folder: what a test set, else HARBEX_APP_BUNDLE, else the ".app"
// folder that holds our executable ("X.app/Contents/MacOS/x"); none when we
// run outside a bundle.
std::optional<std::string> path();
// Stands in for the lookup above until resetPathForTesting(); none means "no bundle".
void setPathForTesting(std::optional<std::string> path);
void resetPathForTesting();

// The whole Info.plist; an empty dictionary without a bundle or a readable one.
PlistValue::Dictionary infoDictionary();
// A string entry of the Info.plist; none when it is missing or not a string.
std::optional<std::string> infoString(const std::string& key);
// "CFBundleIdentifier" as written, unchecked: see isUsableIdentifier before
// building a path or a command from it.
std::optional<std::string> bundleIdentifier();
// "Contents/Resources/<name>.<extension>" when that file exists.
std::optional<std::string> resourcePath(const std::string& name, const std::string& extension);

// Whether a bundle identifier may name files and settings domains: letters,
// digits and hyphens in dot-separated parts, none of them empty. So "", "/",
// "..", "a/b" and ".hidden" are refused, and a path built as
// "Library/Caches/" + identifier always stays inside "Library/Caches".
bool isUsableIdentifier(std::string_view identifier);

} // namespace MainBundle

} // namespace harbex
