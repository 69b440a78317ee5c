#pragma once

#include "Foundation/Expected.h"
#include "Foundation/UUID.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace harbex {

// An item of the file system kept in the dock, with three ways to find it
// again: a bookmark, its path and its volume's identifier.
struct FinderFolder {
    enum class View { grid, list };
    enum class Sort { name, kind, dateAdded, dateModified, dateCreated, size };

    // Where the item is now.
    struct Location {
        enum class Kind { found, diskMissing, missing };
        Kind kind = Kind::missing;
        std::string path;                  // found: the item's current path
        std::optional<std::string> volume; // diskMissing: the volume's name, when the path has one
        bool operator==(const Location&) const = default;
    };

    std::optional<std::vector<std::uint8_t>> bookmark;
    std::string path; // absolute and standardized
    std::optional<std::string> volumeID;
    View view = View::grid;
    Sort sort = Sort::name;
    bool ascending = true;
    bool foldersFirst = true;
    // True for a file or a package (opened as one item); absent for a plain folder.
    std::optional<bool> isFile;

    bool operator==(const FinderFolder&) const = default;

    // The record for an item; never fails (what cannot be read stays absent).
    static FinderFolder make(const std::string& path);
    // Reads the file system, changes nothing.
    Location locate() const;

    nlohmann::ordered_json toJson() const;
    static Expected<FinderFolder> fromJson(const nlohmann::ordered_json& object);
};

std::string_view rawValue(FinderFolder::View view);
std::string_view rawValue(FinderFolder::Sort sort);

// One dock tile that stands for several things: a group of apps or a Finder folder.
struct DockFolder {
    using Apps = std::vector<std::string>;
    using Content = std::variant<Apps, FinderFolder>;

    UUID id;
    std::string name;
    Content content;
    // The entry on which an app folder was first made.
    std::optional<std::string> anchor;
    // The launcher folder this one was kept in the dock from.
    std::optional<UUID> origin;

    bool operator==(const DockFolder&) const = default;

    const Apps* apps() const { return std::get_if<Apps>(&content); }
    const FinderFolder* finder() const { return std::get_if<FinderFolder>(&content); }

    // {"id":…,"name":…,"content":{"apps":{"_0":[…]}},"anchor":…,"origin":…}, optionals left out.
    nlohmann::ordered_json toJson() const;
    static Expected<DockFolder> fromJson(const nlohmann::ordered_json& object);
};

} // namespace harbex
