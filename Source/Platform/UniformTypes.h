#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// The system's type database, as far as search needs it: a file name
// extension's type identifier followed by those of its supertypes.
namespace UniformTypes {

// Empty for an extension the table does not know. Case-insensitive.
std::vector<std::string> typeTree(std::string_view fileExtension);

} // namespace UniformTypes

} // namespace harbex
