#pragma once

#include <optional>
#include <string>

namespace harbex {

// Who this application is when it names its own files and settings.
namespace AppIdentity {

// The identifier the application ships with.
inline constexpr const char* ownBundleIdentifier = "QZ.Harbex";

// The bundle's identifier when it may name files and settings domains
// (MainBundle::isUsableIdentifier), otherwise our own. Deletions are built
// from it, so an empty or odd identifier ("", "/", "..", "a/b") must never
// get through: it would aim them at whole folders. A refused one is logged.
std::string bundleIdentifier();
// The same rule for a given identifier (none: the bundle has none).
std::string usableIdentifier(const std::optional<std::string>& identifier);

} // namespace AppIdentity

} // namespace harbex
