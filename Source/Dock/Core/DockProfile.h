#pragma once

#include "Foundation/Expected.h"
#include "Foundation/UUID.h"

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// A profile's colour; stored by its case name.
enum class ProfileColor { blue, indigo, purple, pink, red, orange, yellow, green, mint, teal, brown, graphite };

namespace ProfileColors {
inline constexpr std::array<ProfileColor, 12> allCases{
    ProfileColor::blue, ProfileColor::indigo, ProfileColor::purple, ProfileColor::pink,
    ProfileColor::red,  ProfileColor::orange, ProfileColor::yellow, ProfileColor::green,
    ProfileColor::mint, ProfileColor::teal,   ProfileColor::brown,  ProfileColor::graphite};
// The order in which free colours are handed out.
inline constexpr std::array<ProfileColor, 12> contrasting{
    ProfileColor::blue,   ProfileColor::orange, ProfileColor::green, ProfileColor::pink,
    ProfileColor::purple, ProfileColor::teal,   ProfileColor::red,   ProfileColor::yellow,
    ProfileColor::indigo, ProfileColor::mint,   ProfileColor::brown, ProfileColor::graphite};
} // namespace ProfileColors

std::string_view rawValue(ProfileColor color);
std::optional<ProfileColor> profileColorNamed(std::string_view raw);
// The name of the system colour it is drawn in ("gray" for graphite).
std::string_view systemColorName(ProfileColor color);

// A named, coloured dock entry list.
struct DockProfile {
    UUID id;
    std::string name;
    std::string symbol; // a symbol name, e.g. "house.fill"
    ProfileColor color = ProfileColor::blue;
    std::vector<std::string> pinnedPaths; // the entry list

    bool operator==(const DockProfile&) const = default;

    // {"id":…,"name":…,"symbol":…,"color":…,"pinnedPaths":[…]}, in this order.
    nlohmann::ordered_json toJson() const;
    // All five keys are required, of their types, with a known colour.
    static Expected<DockProfile> fromJson(const nlohmann::ordered_json& object);

    static std::string encodeList(const std::vector<DockProfile>& profiles);
    static Expected<std::vector<DockProfile>> decodeList(std::string_view text);

    // The Finder's entry, present in every profile (resolved, as stored paths
    // are). On a Linux desktop that slot is the user's file manager: the
    // desktop entry of the default app for folders, when there is one.
    static std::string finderPath();
    // The Finder's own entry, which a profile saved before holds in that slot.
    static std::string macFinderPath();
    // Whether the entry is that slot's, either of the two.
    static bool isFinder(const std::string& entry);
};

// A suggested profile, offered by the pages that create profiles.
struct ProfilePreset {
    std::string name;
    std::string symbol;
    ProfileColor color = ProfileColor::blue;
};

} // namespace harbex
