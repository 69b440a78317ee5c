#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harbex {

// One entry of a folder listing, as the file index needs it.
struct Listed {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
    bool hidden = false;       // Linux has no hidden flag; always false from listFolder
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

} // namespace harbex
