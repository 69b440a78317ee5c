#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// What stands for a file bookmark and a volume's UUID on Linux. A bookmark
// records the item's path, device and inode; resolving it finds the item again
// after a move within the same volume by looking for that inode near where it
// was. Nothing here mounts a volume or asks the user anything.
namespace FileBookmark {

// Absent when the item cannot be read.
std::optional<std::vector<std::uint8_t>> make(const std::string& path);
// The item's current path; none when the bytes are not ours or the item is not found.
std::optional<std::string> resolve(const std::vector<std::uint8_t>& bookmark);
// The file-system UUID of the volume that holds `path`, when the system names one.
std::optional<std::string> volumeUUID(const std::string& path);
// Replaces how volumeUUID names a volume (tests on machines without
// /dev/disk/by-uuid); none puts the system's answer back.
void setVolumeUUIDForTesting(std::function<std::optional<std::string>(const std::string& path)> lookup);

} // namespace FileBookmark

} // namespace harbex
