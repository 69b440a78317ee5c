/*
 * Finds a stored login and reports it as an outcome that says where it was read or why it can't be
 * used. Both public lookups feed one shared routine with their file list, Keychain service and
 * mapper. That routine tries the files, then the Keychain if allowed, and picks the outcome that
 * tells the user more. Bytes from either place go through the same step, which maps, wipes and
 * checks expiry in that order.
 */
#include "Usage/Providers/ProviderCredentials.h"

#include "Foundation/FileSystem.h"
#include "Platform/Keychain.h"
#include "Platform/SystemPaths.h"
#include "Usage/ProviderModel/ProviderMappers.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace harbex {

namespace {

using Outcome = ProviderCredentials::Outcome;
using Mapper = std::optional<ProviderCredential> (*)(std::string_view);

// The login's bytes are no use once mapped; don't leave them lying in freed memory.
void wipe(std::string& bytes) {
    // Writing through volatile keeps the compiler from dropping stores to memory that is not read
    // again. The clear comes last because the loop needs the old size.
    volatile char* data = bytes.data();
    for (std::size_t index = 0; index < bytes.size(); ++index)
        data[index] = 0;
    bytes.clear();
}

std::optional<std::string> environment(const char* name) {
    const char* value = std::getenv(name);
    // A variable that is set but empty counts as unset, so CODEX_HOME="" still leads to the
    // default folders.
    if (!value || !*value)
        return std::nullopt;
    return std::string(value);
}

std::string loginName() {
    if (auto user = environment("USER"))
        return *user;
    // The password database is the fallback for processes started without USER; if it has no entry
    // either, the name is empty.
    if (const passwd* entry = ::getpwuid(::getuid()))
        return entry->pw_name;
    return {};
}

// "~/.claude/.credentials.json" rather than the full path: this text is shown.
std::string displayed(const std::string& path) {
    const std::string home = SystemPaths::home();
    // The added slash keeps a sibling folder from matching: with home "/home/u",
    // "/home/u/.codex/auth.json" becomes "~/.codex/auth.json", while "/home/u2/x" stays whole.
    if (!home.empty() && path.rfind(home + "/", 0) == 0)
        return "~" + path.substr(home.size());
    return path;
}

// found, expired, denied or notFound (also for a file that holds no usable login).
Outcome fromBytes(std::string& bytes, Mapper map, Date now, const std::string& source) {
    // The bytes are zeroed right after mapping, before any return, so a mapper must copy what it
    // keeps and not hold views into them.
    auto credential = map(bytes);
    wipe(bytes);
    if (!credential)
        return Outcome::notFound();
    if (credential->isExpired(now))
        return Outcome::expired(source);
    return Outcome::found(std::move(*credential), source);
}

Outcome fromFiles(const std::vector<std::string>& paths, const std::string& owner, Mapper map, Date now) {
    // The first regular file settles the outcome, even when it is unreadable or holds no usable
    // login; later paths count only if the earlier ones are absent.
    for (const std::string& path : paths) {
        if (!FileSystem::isRegularFile(path))
            continue;
        auto bytes = FileSystem::readFile(path);
        if (!bytes)
            return Outcome::denied(owner + "'s login file can't be read.");
        return fromBytes(*bytes, map, now, displayed(path));
    }
    return Outcome::notFound();
}

Outcome read(const std::vector<std::string>& files, const std::string& owner, const char* service, Mapper map,
             bool allowKeychain, bool prompt, Date now, const ProviderCredentials::KeychainReader& keychain) {
    using Case = Outcome::Case;
    Outcome fromFile = fromFiles(files, owner, map, now);
    // An expired, unreadable or missing file login still goes on to the Keychain, which may hold a
    // fresh one.
    if (fromFile.kind == Case::found || !allowKeychain || !keychain)
        return fromFile;

    auto item = keychain(service, prompt);
    Outcome fromKeychain;
    switch (item.kind) {
    case ProviderCredentials::KeychainRead::Case::found:
        fromKeychain = fromBytes(item.bytes, map, now, std::string("the Keychain item “") + service + "”");
        break;
    case ProviderCredentials::KeychainRead::Case::notFound: fromKeychain = Outcome::notFound(); break;
    case ProviderCredentials::KeychainRead::Case::needsPermission: fromKeychain = Outcome::needsPermission(); break;
    case ProviderCredentials::KeychainRead::Case::denied: fromKeychain = Outcome::denied(item.message); break;
    }
    // An expired or unreadable file says more than an empty Keychain.
    if (fromKeychain.kind == Case::notFound)
        return fromFile;
    // Anything else from the Keychain replaces the file's outcome: an expired file and a Keychain
    // that needs permission give needsPermission.
    return fromKeychain;
}

} // namespace

ProviderCredentials::KeychainReader ProviderCredentials::userKeychain() {
    return [](const std::string& service, bool) {
        KeychainRead read;
        auto secret = Keychain::user().genericPassword(service, loginName());
        // The result has two layers: an outer failure means the Keychain refused, while success
        // with nothing inside means no such item, which is the default kind of the read.
        if (!secret) {
            read.kind = KeychainRead::Case::denied;
            read.message = "the Keychain didn't hand over “" + service + "”";
            return read;
        }
        if (!*secret)
            return read;
        read.kind = KeychainRead::Case::found;
        read.bytes.assign((*secret)->begin(), (*secret)->end());
        // The secret now exists twice. This clears the Keychain layer's buffer; the copy in the
        // read is wiped once it has been mapped.
        std::fill((*secret)->begin(), (*secret)->end(), 0);
        return read;
    };
}

std::string ProviderCredentials::claudeCredentialsFile() {
    const std::string folder = environment("CLAUDE_CONFIG_DIR").value_or(SystemPaths::home() + "/.claude");
    return FileSystem::appendingPathComponent(folder, ".credentials.json");
}

std::vector<std::string> ProviderCredentials::codexAuthFiles() {
    // A set CODEX_HOME replaces the default folders instead of going before them.
    if (auto folder = environment("CODEX_HOME"))
        return {FileSystem::appendingPathComponent(*folder, "auth.json")};
    const std::string home = SystemPaths::home();
    return {home + "/.codex/auth.json", home + "/.config/codex/auth.json"};
}

ProviderCredentials::Outcome ProviderCredentials::claude(bool allowKeychain, bool prompt, Date now,
                                                         const KeychainReader& keychain) {
    // The owner's name appears in the message for an unreadable file, so it is wording for the
    // user, not a key.
    return read({claudeCredentialsFile()}, "Claude Code", claudeKeychainService, &ProviderMappers::claudeCredential,
                allowKeychain, prompt, now, keychain);
}

ProviderCredentials::Outcome ProviderCredentials::codex(bool allowKeychain, bool prompt, Date now,
                                                        const KeychainReader& keychain) {
    return read(codexAuthFiles(), "Codex", codexKeychainService, &ProviderMappers::codexCredential, allowKeychain,
                prompt, now, keychain);
}

} // namespace harbex
