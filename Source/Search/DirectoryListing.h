#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One entry of a folder listing, as the file index needs it.
struct Listed {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
    bool hidden = false;        // Linux has no hidden flag; always false from listFolder
    std::uint32_t modified = 0; // seconds since 1970, clamped to 0…UINT32_MAX
    // A folder that is the mount point of another device; the walk records it
    // but never descends into it.
    bool otherDevice = false;
};

// Lists one folder with getdents64 and fstatat, without following a symbolic
// link in the folder's last component or in any entry. A folder that cannot be
// opened lists as empty. Entries whose name starts with "." are returned with
// their type only (they are never indexed, so they are not stat'ed).
std::vector<Listed> listFolder(const std::string& path);

// A folder held open for listing, with the device it lies on (what tells a
// mount point of another device among its entries). Closes on destruction.
class OpenFolder {
public:
    OpenFolder() = default;
    OpenFolder(int descriptor, std::uint64_t device) : fd(descriptor), deviceID(device) {}
    ~OpenFolder() { close(); }
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    // Opens `path` without following a symbolic link in its last component;
    // an empty OpenFolder when that fails.
    static OpenFolder open(const std::string& path);

    bool isOpen() const { return fd >= 0; }
    int descriptor() const { return fd; }
    std::uint64_t device() const { return deviceID; }
    void close();

private:
    int fd = -1;
    std::uint64_t deviceID = 0;
};

// The listing a walk makes, from an open folder and with nothing allocated per
// entry: `visit` gets each entry as listFolder gives it (the same Listed, reused,
// so valid during the call only). A folder entry for which `opens` says yes
// (asked with the type the listing gives, before any stat) is opened relative
// to `folder` and stat'ed through its descriptor, and `visit` gets it open to
// keep: listing it later then needs no lookup of its full path. `visit` must
// not list another folder on the same thread (the listing buffer is the
// thread's own). Returns false when the folder could not be read to its end.
bool listOpenFolder(const OpenFolder& folder, const std::function<bool(const Listed&)>& opens,
                    const std::function<void(const Listed&, OpenFolder&)>& visit);

// One entry of an open folder, as its listing would give it; nothing when the
// folder holds no entry of that name. A name starting with "." comes with its
// type only, as in a listing.
std::optional<Listed> listEntry(const OpenFolder& folder, const std::string& name);

// The folder's own modification time, as the listing of the folder above it
// would give it.
std::optional<std::uint32_t> modifiedTime(const OpenFolder& folder);

// Whether the open folder is the mount point of another device than the folder
// holding it, asked through its descriptor rather than by looking its path up
// again.
bool isMountOfOtherDevice(const OpenFolder& folder);

} // namespace harbex
