#include "Usage/History/ClaudePaths.h"

#include "Foundation/AppPlaces.h"

#include <utility>

namespace harbex {

namespace {

// One slash between the parts however the folder was written ("/", "/a/").
std::string joined(std::string folder, const char* component) {
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder != "/")
        folder += '/';
    return folder + component;
}

} // namespace

ClaudePaths::ClaudePaths(const std::string& home, std::optional<std::string> harbexData)
    : claudeHome_(joined(home, ".claude")),
      harbexData_(harbexData ? std::move(*harbexData) : AppPlaces::dataFolder(home)) {}

std::string ClaudePaths::database() const { return joined(harbexData_, "AI Usage.sqlite"); }

} // namespace harbex
