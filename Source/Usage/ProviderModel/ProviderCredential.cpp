/*
 * Hashes one value per credential; without an account identifier, a new token means a new
 * fingerprint.
 */
#include "Usage/ProviderModel/ProviderCredential.h"

#include "Usage/ProviderModel/AIAccountFingerprint.h"

namespace harbex {

std::string ProviderCredential::fingerprint() const {
    return AIAccountFingerprint::make(accountID ? *accountID : accessToken);
}

} // namespace harbex
