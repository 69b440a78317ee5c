#pragma once

#include "Foundation/UUID.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex::ProfileShortcuts {

// The four-character signature of the profile hot keys.
inline constexpr std::uint32_t signature = 'H' << 24 | 'X' << 16 | 'P' << 8 | 'R';

// The profile number of a hot-key press, only for presses carrying our signature.
std::optional<int> hotKeyNumber(std::uint32_t pressSignature, std::uint32_t id);

// The n-th profile (1-based); nothing when there is none, and the caller beeps.
std::optional<UUID> profileForNumber(int number, const std::vector<UUID>& profiles);

// The profile a "profile" URL names: "id" first, then "name" (trimmed, without
// regard to case, the earlier profile winning). Only existing profiles.
std::optional<UUID> profileForURL(const std::vector<std::pair<std::string, std::optional<std::string>>>& queryItems,
                                  const std::vector<std::pair<UUID, std::string>>& profiles);

} // namespace harbex::ProfileShortcuts
