#pragma once

#include "Foundation/Date.h"
#include "Usage/ProviderModel/ProviderCredential.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// Reads the logins that Claude Code and Codex keep: their files first, then,
// when the user allowed it, their Keychain items. A login stays in memory; the
// raw bytes are wiped once mapped, and no text here ever holds a secret.
class ProviderCredentials {
public:
    struct Outcome {
        enum class Case { found, denied, expired, notFound, needsPermission };
        Case kind = Case::notFound;
        std::optional<ProviderCredential> credential; // found
        std::string source;                           // found and expired: where the login was read
        std::string message;                          // denied

        static Outcome found(ProviderCredential credential, std::string source) {
            return {Case::found, std::move(credential), std::move(source), {}};
        }
        static Outcome denied(std::string message) { return {Case::denied, std::nullopt, {}, std::move(message)}; }
        static Outcome expired(std::string source) { return {Case::expired, std::nullopt, std::move(source), {}}; }
        static Outcome notFound() { return {}; }
        static Outcome needsPermission() { return {Case::needsPermission, std::nullopt, {}, {}}; }
    };

    // One read of a Keychain item by its service name.
    struct KeychainRead {
        enum class Case { found, notFound, needsPermission, denied };
        Case kind = Case::notFound;
        std::string bytes;   // found
        std::string message; // denied; names the item, never its contents
    };
    // `prompt` says whether the system may ask the user to allow the read.
    using KeychainReader = std::function<KeychainRead(const std::string& service, bool prompt)>;

    static constexpr const char* claudeKeychainService = "Claude Code-credentials";
    static constexpr const char* codexKeychainService = "Codex Auth";

    // The user's Keychain through the Platform layer, items under the login name.
    // The simulated Keychain has no access control, so it never needs permission.
    static KeychainReader userKeychain();

    static Outcome claude(bool allowKeychain, bool prompt, Date now, const KeychainReader& keychain = userKeychain());
    static Outcome codex(bool allowKeychain, bool prompt, Date now, const KeychainReader& keychain = userKeychain());

    // ".credentials.json" in CLAUDE_CONFIG_DIR, else in ~/.claude.
    static std::string claudeCredentialsFile();
    // "auth.json" in CODEX_HOME when set; else in ~/.codex, then ~/.config/codex.
    static std::vector<std::string> codexAuthFiles();
};

} // namespace harbex
