#pragma once

#include "Foundation/Date.h"

#include <optional>
#include <string>

namespace harbex {

// One installed application as the library lists it, or a launcher folder
// standing in the same lists (its id is the folder's "lfolder:" token). Built
// afresh by every scan; two entries are equal only when every field is.
struct AppEntry {
    std::string id;   // the bundle's standardized path (a top-level link's target)
    std::string url;  // the bundle path as found; "/" for a launcher folder
    std::string name; // as duplicate resolution chose it
    std::optional<std::string> bundleID;
    std::optional<std::string> version;  // "CFBundleShortVersionString"
    std::optional<std::string> build;    // "CFBundleVersion"
    std::optional<std::string> category; // a title, see AppLibrary::categoryTitle
    std::optional<std::string> folder;   // the top-level subfolder that holds it
    std::optional<Date> lastUsed;
    std::optional<Date> installed;
    std::optional<Date> updated;

    bool operator==(const AppEntry&) const = default;
};

} // namespace harbex
