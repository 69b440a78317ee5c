#pragma once

#include <optional>
#include <string>

namespace harbex {

// Whether a bundle is this application itself.
namespace OwnApp {

inline constexpr const char* bundleIdentifier = "QZ.Harbex";

// Our own bundle's path when we run from one (HARBEX_APP_BUNDLE, or what a
// test set); none otherwise.
std::optional<std::string> bundlePath();
void setBundlePathForTesting(std::optional<std::string> path);

// True for our own bundle (links resolved, standardized) or a bundle with our identifier.
bool isHarbex(const std::string& path);

} // namespace OwnApp

} // namespace harbex
