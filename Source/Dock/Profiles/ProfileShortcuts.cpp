/*
 * Turns a hot-key press into a profile number, and a number or a URL's query into an existing
 * profile, with nothing as the answer when there is no match. The functions keep no state and only
 * pick; activating the profile is left to the caller.
 */
#include "Dock/Profiles/ProfileShortcuts.h"

#include "Dock/Profiles/ProfileRules.h"
#include "Foundation/UnicodeText.h"

namespace harbex::ProfileShortcuts {

std::optional<int> hotKeyNumber(std::uint32_t pressSignature, std::uint32_t id) {
    // Another application's hot key may reach the same handler: ignore it.
    if (pressSignature != signature || id < 1 || id > 9)
        return std::nullopt;
    return static_cast<int>(id);
}

std::optional<UUID> profileForNumber(int number, const std::vector<UUID>& profiles) {
    if (number < 1 || number > static_cast<int>(profiles.size()))
        return std::nullopt;
    return profiles[static_cast<std::size_t>(number - 1)];
}

std::optional<UUID> profileForURL(const std::vector<std::pair<std::string, std::optional<std::string>>>& queryItems,
                                  const std::vector<std::pair<UUID, std::string>>& profiles) {
    auto first = [&](const char* name) -> const std::optional<std::string>* {
        // The first item with the key wins and later duplicates are ignored. A null pointer means
        // the key is absent, an empty optional that it has no value.
        for (const auto& [key, value] : queryItems)
            if (key == name)
                return &value;
        return nullptr;
    };
    // An id that is absent, malformed or unknown does not end the search: the name gets its turn.
    if (const auto* id = first("id"); id && *id) {
        if (auto uuid = UUID::parse(**id)) {
            for (const auto& [profile, profileName] : profiles)
                if (profile == *uuid)
                    return profile;
        }
    }
    const auto* name = first("name");
    if (!name || !*name)
        return std::nullopt;
    const std::string wanted = UnicodeText::foldedCase(ProfileRules::trimmedSpaces(**name));
    for (const auto& [profile, profileName] : profiles)
        if (UnicodeText::foldedCase(profileName) == wanted)
            return profile;
    return std::nullopt;
}

} // namespace harbex::ProfileShortcuts
