#pragma once

#include "Foundation/Expected.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Generic-password items (service, account, secret bytes) of the user.
// Simulated: kept in one property list that only the user can read (0600 in a
// 0700 folder, AppPlaces::keychainFolder). Secrets never reach a log or an error
// text; messages name the service and account only.
class Keychain {
public:
    using Secret = std::vector<std::uint8_t>;
    // What the user sees of an item in a keychain viewer.
    struct Labels {
        std::string label;
        std::string description;
        std::string comment;
        bool operator==(const Labels&) const = default;
    };

    // The user's keychain as HOME is now.
    static Keychain user();
    explicit Keychain(std::string folder);

    // nullopt when there is no such item.
    Expected<std::optional<Secret>> genericPassword(const std::string& service, const std::string& account) const;
    // Adds the item or replaces its secret.
    Status setGenericPassword(const std::string& service, const std::string& account, const Secret& secret);
    Status setGenericPassword(const std::string& service, const std::string& account, const Secret& secret,
                              const Labels& labels);
    // The labels of an item; nullopt when there is no such item.
    Expected<std::optional<Labels>> labels(const std::string& service, const std::string& account) const;
    // Deleting an item that is not there succeeds.
    Status deleteGenericPassword(const std::string& service, const std::string& account);

    const std::string& folderPath() const { return folder; }
    std::string filePath() const;

private:
    std::string folder;
};

} // namespace harbex
