#pragma once

#include <optional>
#include <string>

namespace harbex {

// Where this copy of Harbex keeps the helper program it installs. On the Mac it
// is "Contents/Helpers/harbex" of the bundle, and so it is here when the
// application runs from the Harbex.app the build lays out; an executable outside
// a bundle finds it in a "Helpers" folder next to itself, and
// HARBEX_HELPER_PROGRAM names another copy outright.
namespace AIUsageHelperProgram {

inline constexpr const char* environmentVariable = "HARBEX_HELPER_PROGRAM";

inline constexpr const char* bridgeEnvironmentVariable = "HARBEX_BRIDGE_PROGRAM";

// The shipped helper when it is an executable file; none otherwise.
std::optional<std::string> shipped();
// The status-line bridge beside it ("Contents/Helpers/harbex-statusline"), found
// the same way; HARBEX_BRIDGE_PROGRAM names another copy.
std::optional<std::string> shippedBridge();

} // namespace AIUsageHelperProgram

} // namespace harbex
