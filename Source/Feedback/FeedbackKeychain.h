#pragma once

#include "Feedback/FeedbackRecords.h"
#include "Platform/Keychain.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace harbex {

// The one keychain item that holds the installation's reply identity. It is
// the only copy: it outlives reinstalls but not its own removal. Every failure
// reads as "no identity" and is silent: callers decide what the user sees.
namespace FeedbackKeychain {

inline constexpr const char* service = "QZ.Harbex.feedback-replies";
inline constexpr const char* account = "anonymous-installation";
inline constexpr const char* label = "Harbex Feedback Replies";
inline constexpr const char* description = "Harbex feedback reply channel";
inline constexpr const char* comment =
    "A random, anonymous id and key Harbex made for itself, so the developer's replies to your feedback reach "
    "this Harbex. Not linked to you, your accounts or this computer.";

// The stored identity, when it is there, readable and well formed. Never writes.
std::optional<FeedbackIdentity> load(const Keychain& keychain = Keychain::user());

struct Loaded {
    FeedbackIdentity identity;
    bool created = false; // made by this call, so nothing else has used it yet
};
// The stored identity, or a new one made from fresh random bytes and stored
// in place of any unusable item; none when that fails.
std::optional<Loaded> loadOrCreate(Keychain keychain = Keychain::user());

// Removes the item; a missing item is fine.
void remove(Keychain keychain = Keychain::user());

// `count` bytes from the system's cryptographic random source; none on failure.
std::optional<std::vector<std::uint8_t>> randomBytes(std::size_t count);
// Tests replace the source to see how a failing one is handled; an empty
// function restores the system's.
void setRandomSourceForTesting(std::function<std::optional<std::vector<std::uint8_t>>(std::size_t)> source);

} // namespace FeedbackKeychain

} // namespace harbex
