/*
 * Fingerprints a credential by its account ID, falling back on the access token.
 */
#include "Widgets/AIUsage/Providers/ProviderCredential.h"

#include "Widgets/AIUsage/Providers/AIAccountFingerprint.h"

namespace harbex {

std::string ProviderCredential::fingerprint() const { return AIAccountFingerprint::make(accountID ? *accountID : accessToken); }

} // namespace harbex
