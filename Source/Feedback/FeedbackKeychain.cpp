/*
 * Keeps one reply identity in the keychain and makes it on first need. loadOrCreate() returns the
 * stored identity if load() accepts it; otherwise it draws random bytes, builds an identity,
 * replaces the item and reports it as created. Failures while loading or creating come back as an
 * empty optional.
 */
#include "Feedback/FeedbackKeychain.h"

#include <cerrno>
#include <sys/random.h>

namespace harbex::FeedbackKeychain {

namespace {

// A function-local static reached by reference, so the setter and randomBytes() share one
// override.
std::function<std::optional<std::vector<std::uint8_t>>(std::size_t)>& randomSourceOverride() {
    static std::function<std::optional<std::vector<std::uint8_t>>(std::size_t)> source;
    return source;
}

} // namespace

std::optional<std::vector<std::uint8_t>> randomBytes(std::size_t count) {
    if (const auto& source = randomSourceOverride())
        return source(count);
    std::vector<std::uint8_t> bytes(count);
    std::size_t filled = 0;
    while (filled < count) {
        // getrandom may return fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from filled; on another error no partial result is returned.
        ssize_t got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

void setRandomSourceForTesting(std::function<std::optional<std::vector<std::uint8_t>>(std::size_t)> source) {
    randomSourceOverride() = std::move(source);
}

std::optional<FeedbackIdentity> load(const Keychain& keychain) {
    auto stored = keychain.genericPassword(service, account);
    if (!stored || !stored.value())
        return std::nullopt;
    const auto& bytes = *stored.value();
    auto identity =
        FeedbackIdentity::fromJson(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!identity || !identity->isWellFormed())
        return std::nullopt;
    return identity;
}

std::optional<Loaded> loadOrCreate(Keychain keychain) {
    if (auto existing = load(keychain))
        return Loaded{*existing, false};
    // Both draws are checked before the old item is deleted, so a failing random source leaves the
    // keychain as it was.
    auto installation = randomBytes(16);
    auto secret = randomBytes(32);
    if (!installation || !secret)
        return std::nullopt;
    auto identity = FeedbackIdentity::fromBytes(*installation, *secret);
    if (!identity)
        return std::nullopt;
    const auto text = compactText(identity->json());
    // An unusable item (not JSON, not well formed) goes first, so at most one identity exists.
    (void)keychain.deleteGenericPassword(service, account);
    auto added = keychain.setGenericPassword(service, account, Keychain::Secret(text.begin(), text.end()),
                                             Keychain::Labels{label, description, comment});
    // An identity that couldn't be stored is not handed out, since later calls could not load it
    // again.
    if (!added)
        return std::nullopt;
    return Loaded{*identity, true};
}

void remove(Keychain keychain) { (void)keychain.deleteGenericPassword(service, account); }

} // namespace harbex::FeedbackKeychain
