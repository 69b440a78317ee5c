#pragma once

#include <string>
#include <string_view>

namespace harbex {

// The installed-app library. For now only what the dock needs of it.
class AppLibrary {
public:
    // A display title for a raw "LSApplicationCategoryType" value.
    static std::string categoryTitle(std::string_view raw);
};

} // namespace harbex
