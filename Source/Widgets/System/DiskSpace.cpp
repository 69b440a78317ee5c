/*
 * Measures mounted file systems and lists the ones a user would browse. A stat function, by
 * default a wrapper around statvfs, turns a path into byte capacities; DiskSpace::read applies it
 * to one path, and DiskVolume::all to each mount that passes its filters. Used space is derived
 * rather than stored, as total less free less reserved, and the share then leaves the reserved
 * part out.
 */
#include "Widgets/System/DiskSpace.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/statvfs.h>

namespace harbex {

VolumeCapacity capacityOf(const struct statvfs& info) {
    // Block counts are in units of f_frsize; f_bsize stands in where a file system leaves that
    // zero.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    // The clamps keep available <= allFree <= blocks, so the unsigned subtraction below can't
    // wrap. With 100 blocks of 4096 bytes, 30 free and 25 available, total is 409600, available
    // 102400 and reserved 20480.
    const std::uint64_t blocks = info.f_blocks, allFree = std::min<std::uint64_t>(info.f_bfree, blocks),
                        available = std::min<std::uint64_t>(info.f_bavail, allFree);
    VolumeCapacity capacity;
    capacity.total = blocks * unit;
    capacity.available = available * unit;
    capacity.reserved = (allFree - available) * unit;
    capacity.importantUsage = 0; // Linux reports no space the system frees by itself
    return capacity;
}

std::optional<VolumeCapacity> statVolume(const std::filesystem::path& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return capacityOf(info);
}

double usedShare(std::uint64_t used, std::uint64_t free) {
    // Converted before adding, so that two large byte counts can't overflow. With 70 blocks used
    // and 25 free the share is 70 / 95, about 0.74, even if 5 more are reserved.
    const double whole = static_cast<double>(used) + static_cast<double>(free);
    return whole > 0 ? static_cast<double>(used) / whole : 0;
}

namespace {

// Total less free less reserved, never below 0.
std::uint64_t usedOf(std::uint64_t total, std::uint64_t free, std::uint64_t reserved) {
    const std::uint64_t notUsed = free + reserved;
    return total > notUsed ? total - notUsed : 0;
}

} // namespace

std::uint64_t DiskSpace::used() const { return usedOf(total, free, reserved); }
std::uint64_t DiskVolume::used() const { return usedOf(total, free, reserved); }

DiskSpace DiskSpace::read(const std::filesystem::path& startup,
                          const std::function<std::optional<VolumeCapacity>(const std::filesystem::path&)>& stat) {
    DiskSpace space;
    auto capacity = stat(startup);
    // A failed stat leaves every figure zero, for which usedFraction gives 0.
    if (!capacity)
        return space;
    space.free = std::max(capacity->available, capacity->importantUsage);
    space.total = capacity->total;
    space.reserved = capacity->reserved;
    return space;
}

namespace {

// mountinfo escapes space, tab, newline and backslash as \ooo.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs three digits after the backslash; anything else is copied as it stands. "\040"
        // gives 0 * 64 + 4 * 8 + 0 = 32, a space.
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isdigit(static_cast<unsigned char>(text[i + 3]))) {
            out += static_cast<char>((text[i + 1] - '0') * 64 + (text[i + 2] - '0') * 8 + (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// An allow list: kinds not named here, such as nfs or tmpfs, are left out.
bool isLocalKind(const std::string& type) {
    static const std::set<std::string> kinds{"ext2",     "ext3",    "ext4", "xfs",     "btrfs",    "vfat",   "exfat",
                                             "ntfs",     "ntfs3",   "f2fs", "zfs",     "hfsplus",  "apfs",   "jfs",
                                             "reiserfs", "fuseblk", "udf",  "iso9660", "bcachefs", "overlay"};
    return kinds.count(type) > 0;
}

bool isSystemFolder(const std::string& mountPoint) {
    if (mountPoint == "/")
        return false;
    // Has to be tested before the list below, whose "/run" would hide removable media.
    if (mountPoint.rfind("/run/media/", 0) == 0)
        return false;
    static const char* hidden[] = {"/boot", "/proc", "/sys", "/dev", "/run", "/snap", "/var", "/etc", "/usr", "/tmp"};
    for (const char* prefix : hidden) {
        const std::string p = prefix;
        // The added slash limits the match to whole folder names: "/usr/local" matches "/usr",
        // "/usr2" doesn't.
        if (mountPoint == p || mountPoint.rfind(p + "/", 0) == 0)
            return true;
    }
    return false;
}

std::string lastComponent(const std::string& path) {
    if (path == "/")
        return "/";
    auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

std::vector<DiskVolume>
DiskVolume::all(const std::filesystem::path& mountinfo,
                const std::function<std::optional<VolumeCapacity>(const std::filesystem::path&)>& stat) {
    std::ifstream in(mountinfo);
    std::vector<DiskVolume> volumes;
    std::set<std::string> devices;
    std::string line;
    while (std::getline(in, line)) {
        // id parent major:minor root mount-point options [optional...] - type source super-options
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options;
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
            continue;
        std::string token;
        // The number of optional fields varies, even down to none, so they are skipped up to the
        // lone "-".
        while (fields >> token && token != "-") {
        }
        std::string type, source;
        if (token != "-" || !(fields >> type >> source))
            continue;
        // Decoded only after the line is split, since a decoded space would have broken the field
        // apart.
        mountPoint = unescape(mountPoint);
        const bool isStartup = mountPoint == "/";
        if (!isLocalKind(type) || isSystemFolder(mountPoint))
            continue;
        // The container's root may be an overlay; any other overlay is a bind of something listed.
        if (!isStartup && (type == "overlay" || source.rfind("/dev/", 0) != 0))
            continue;
        // insert runs for the startup volume as well, so later mounts of its device are dropped,
        // while the startup volume itself stays even if its device was seen earlier. Mounts
        // filtered out above never claim a device.
        if (!devices.insert(device).second && !isStartup)
            continue; // a second mount of the same device (bind mounts)
        auto capacity = stat(mountPoint);
        // Unreadable and zero-sized file systems are left out of the list.
        if (!capacity || capacity->total < 1)
            continue;
        DiskVolume volume;
        volume.id = mountPoint;
        volume.name = lastComponent(mountPoint);
        volume.isStartup = isStartup;
        std::uint64_t free = capacity->available;
        if (isStartup)
            free = std::max(capacity->available, capacity->importantUsage);
        volume.free = free;
        // The part of free that the system would have to clear first; zero whenever importantUsage
        // doesn't exceed available.
        volume.purgeable = free > capacity->available ? free - capacity->available : 0;
        volume.reserved = capacity->reserved;
        volume.total = capacity->total;
        volumes.push_back(volume);
    }
    // Volumes with the same name keep their order in the mount list.
    std::stable_sort(volumes.begin(), volumes.end(), [](const DiskVolume& a, const DiskVolume& b) {
        if (a.isStartup != b.isStartup)
            return a.isStartup;
        return a.name < b.name;
    });
    return volumes;
}

} // namespace harbex
