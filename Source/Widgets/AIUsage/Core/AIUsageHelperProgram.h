#pragma once

#include <optional>
#include <string>

namespace harbex {

// Where this copy of Harbex keeps the helper program it installs. On the Mac it
// is "Contents/Helpers/harbex" of the bundle; here the folder "Helpers" next to
// the application's executable plays the bundle's part (the build puts the
// helper there), and HARBEX_HELPER_PROGRAM names another copy outright.
namespace AIUsageHelperProgram {

inline constexpr const char* environmentVariable = "HARBEX_HELPER_PROGRAM";

// The shipped helper when it is an executable file; none otherwise.
std::optional<std::string> shipped();

} // namespace AIUsageHelperProgram

} // namespace harbex
