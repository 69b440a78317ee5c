#pragma once

namespace harbex {

// The macOS Dock's preferences domain: the dock's defaults read from it at
// start-up, and the system-Dock controller reads and writes it.
namespace MacDockDomain {
inline constexpr const char* name = "com.apple.dock";
} // namespace MacDockDomain

} // namespace harbex
