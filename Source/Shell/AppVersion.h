#pragma once

#include <optional>
#include <string>

namespace harbex {

// The running application's own version, read from its bundle's Info.plist
// each time it is asked (nothing is cached).
namespace AppVersion {

// "CFBundleShortVersionString", or "" when it is missing or not a string.
std::string number();
// "CFBundleVersion" as a decimal integer; 0 when missing or not such an integer.
int build();
// "HarbexReleaseStage" without surrounding spaces and tabs, or "".
std::string label();
// `number`, then a space and `label` when there is one: "2.4.1 beta".
std::string display();
// "Harbex 2.4.1 beta · Build 312", or "Version unavailable" without a
// version or a build above 0.
std::string described();
// Logs a fault when the bundle lacks a usable version or build.
void checkBundle();

// The rules above on given values, for callers and tests that have them at hand.
// An optional sign, digits only, no spaces, within range; 0 otherwise.
int parseBuild(const std::optional<std::string>& text);
std::string trimmedLabel(const std::string& text);
std::string display(const std::string& number, const std::string& label);
std::string described(const std::string& number, int build, const std::string& label);

} // namespace AppVersion

} // namespace harbex
