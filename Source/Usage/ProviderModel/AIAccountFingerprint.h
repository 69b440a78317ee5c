#pragma once

#include <string>
#include <string_view>

namespace harbex {

// Tells accounts apart without storing their identifier or token: 64-bit
// FNV-1a of the UTF-8 bytes, in lower-case hex without leading zeros.
namespace AIAccountFingerprint {
std::string make(std::string_view identifierOrToken);
} // namespace AIAccountFingerprint

} // namespace harbex
