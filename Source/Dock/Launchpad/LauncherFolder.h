#pragma once

#include "Foundation/PropertyList.h"
#include "Foundation/UUID.h"

#include <optional>
#include <string>
#include <vector>

namespace harbex {

// A folder of apps inside the launcher. A dock folder kept from it records its id.
struct LauncherFolder {
    UUID id;
    std::string name;
    std::vector<std::string> apps; // app paths, in the folder's order
    std::optional<std::string> anchor;

    bool operator==(const LauncherFolder&) const = default;

    static constexpr const char* tokenPrefix = "lfolder:";
    // "lfolder:" and the upper-case UUID: the folder wherever an app id can stand.
    std::string token() const { return tokenPrefix + id.uuidString(); }
};

// The stored form under "appsFolderFolders": a JSON array of {"id", "name",
// "apps", "anchor"?}. The launcher's folders and the library share it.
namespace LauncherFolderCoding {

struct Decoded {
    std::vector<LauncherFolder> folders;
    // Elements that were not a readable folder (a wrong type, a missing member,
    // an id that is not a UUID). Zero for data that was not an array at all.
    std::size_t unreadable = 0;
    bool isArray = false;
};

// Reads folder by folder, so that one bad element costs only itself.
Decoded decode(const PlistValue::Data& data);
PlistValue::Data encode(const std::vector<LauncherFolder>& folders);

} // namespace LauncherFolderCoding

} // namespace harbex
