#pragma once

#include "Foundation/Date.h"

#include <cstdint>
#include <optional>
#include <string>

namespace harbex {

// One entry of a listed folder, with the attributes the browser shows and sorts by.
struct FolderEntry {
    std::string path; // also the entry's identity
    std::string name;
    bool isFolder = false;  // a directory that is not a package
    bool isPackage = false; // a bundle shown as one file
    std::string kind;
    std::optional<Date> added; // birth time where the file system keeps it, else the change time
    std::optional<Date> modified;
    std::optional<Date> created;
    std::optional<std::int64_t> size;

    const std::string& id() const { return path; }
    bool operator==(const FolderEntry&) const = default;
};

} // namespace harbex
