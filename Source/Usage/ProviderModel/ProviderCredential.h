#pragma once

#include "Foundation/Date.h"

#include <optional>
#include <ostream>
#include <string>

namespace harbex {

// A login read from another tool's files or Keychain item. Lives in memory
// only: never encoded, never stored, and its printed form shows nothing of it.
struct ProviderCredential {
    std::string accessToken;
    std::optional<Date> expiresAt;
    std::optional<std::string> plan;      // Claude only
    std::optional<std::string> accountID; // Codex only

    bool isExpired(Date at) const { return expiresAt && at >= *expiresAt; }
    // Of the account identifier when there is one, else of the token.
    std::string fingerprint() const;
    std::string description() const { return "ProviderCredential(<redacted>)"; }

    bool operator==(const ProviderCredential&) const = default;
};

inline std::ostream& operator<<(std::ostream& stream, const ProviderCredential& credential) {
    return stream << credential.description();
}

} // namespace harbex
