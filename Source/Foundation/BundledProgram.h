#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// A program shipped with this one: the bundle's "Contents/Helpers/<name>" beside
// the "Contents/MacOS" we run from, else "Helpers/<name>" next to an executable
// that runs outside a bundle. nullopt when neither is an executable file.
std::optional<std::string> bundledProgram(std::string_view name);

// Whether `path` is a regular file that we may run.
bool isExecutableFile(const std::string& path);

} // namespace harbex
