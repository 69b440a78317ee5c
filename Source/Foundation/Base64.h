#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// Standard Base64 with padding, as stored records carry their bytes.
namespace Base64 {

std::string encode(const std::vector<std::uint8_t>& bytes);
// Strict: only the standard alphabet, padded to a multiple of four; nullopt otherwise.
std::optional<std::vector<std::uint8_t>> decode(std::string_view text);

} // namespace Base64

} // namespace harbex
