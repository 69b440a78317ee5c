#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

struct statvfs;

namespace harbex {

// Capacities of one mounted file system, in bytes.
struct VolumeCapacity {
    std::uint64_t total = 0;
    std::uint64_t available = 0;      // what an ordinary user may still write
    std::uint64_t importantUsage = 0; // what the system could make available (0 where unknown)
    std::uint64_t reserved = 0;       // free, but kept for the administrator: neither used nor available
};

// A statvfs record in bytes: the blocks free to root only are reserved, so
// used (total − all free blocks) and available add up to what `df` divides by.
VolumeCapacity capacityOf(const struct statvfs& info);
// statvfs of a path; none when it cannot be read.
std::optional<VolumeCapacity> statVolume(const std::filesystem::path& path);

// How full a volume is: used ÷ (used + free), the share `df` shows. Space
// reserved for the administrator counts on neither side; 0 when nothing is known.
double usedShare(std::uint64_t used, std::uint64_t free);

// Free and total space of the startup volume; zeros for what cannot be read.
struct DiskSpace {
    std::uint64_t free = 0;
    std::uint64_t total = 0;
    std::uint64_t reserved = 0; // neither used nor free (blocks kept for the administrator)
    static DiskSpace
    read(const std::filesystem::path& startup = "/",
         const std::function<std::optional<VolumeCapacity>(const std::filesystem::path&)>& stat = statVolume);
    std::uint64_t used() const;
    double usedFraction() const { return usedShare(used(), free); }
};

// One mounted, local volume a user would browse.
struct DiskVolume {
    std::string id; // the mount point
    std::string name;
    std::uint64_t free = 0;
    std::uint64_t total = 1;
    bool isStartup = false;
    std::uint64_t purgeable = 0;
    std::uint64_t reserved = 0; // neither used nor free (blocks kept for the administrator)
    bool operator==(const DiskVolume&) const = default;

    std::uint64_t used() const;
    double usedFraction() const { return usedShare(used(), free); }

    // The volumes listed in a mountinfo file, the startup volume first, then
    // by name (plain byte order). Kept: block-device file systems of local
    // kinds, once per device, not under the system's own folders (/boot,
    // /proc, /sys, /dev, /run except /run/media, /snap, /var).
    static std::vector<DiskVolume>
    all(const std::filesystem::path& mountinfo = "/proc/self/mountinfo",
        const std::function<std::optional<VolumeCapacity>(const std::filesystem::path&)>& stat = statVolume);
};

} // namespace harbex
