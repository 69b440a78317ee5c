#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace harbex {

// The first line of a small kernel file (sysfs, procfs) without its trailing
// white space; none when the file cannot be read or is empty.
std::optional<std::string> sysfsLine(const std::filesystem::path& path);
// That line as a whole number; none when it is not exactly one.
std::optional<long long> sysfsNumber(const std::filesystem::path& path);

} // namespace harbex
