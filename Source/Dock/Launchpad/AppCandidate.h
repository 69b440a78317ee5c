#pragma once

#include "Foundation/PropertyList.h"

#include <optional>
#include <string>

namespace harbex {

struct AppEntry;

// The facts about one found bundle that the duplicate rules decide on.
struct AppCandidate {
    std::string id;
    std::string name;
    std::string fileName; // the bundle's file name without ".app"
    std::optional<std::string> bundleID;
    std::string location; // "Applications", "System", "Home" or a subfolder's name
    bool isAgent = false;
    bool isBackgroundOnly = false;
    bool isSystemHidden = false;
    bool hasInterface = false;
    bool opensDocuments = false;
    bool handlesURLs = false;
    bool hasCategory = false;

    bool operator==(const AppCandidate&) const = default;

    bool isVisible() const { return !isAgent && !isBackgroundOnly && !isSystemHidden; }

    // Fills the flags from an Info.plist dictionary (an empty one sets none).
    static AppCandidate make(const AppEntry& entry, const std::string& location, const PlistValue& info);
};

// An Info.plist flag: missing is false, a Boolean as stored, a number when not
// zero, a text when it reads "1", "yes" or "true" in any case; anything else false.
bool infoPlistFlag(const PlistValue& info, const std::string& key);

} // namespace harbex
