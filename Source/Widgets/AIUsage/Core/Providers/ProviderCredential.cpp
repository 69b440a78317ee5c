/*
 * Makes a credential's fingerprint from its account ID, or from the access token without one.
 */
#include "Widgets/AIUsage/Core/Providers/ProviderCredential.h"

#include "Widgets/AIUsage/Core/Providers/AIAccountFingerprint.h"

namespace harbex {

std::string ProviderCredential::fingerprint() const { return AIAccountFingerprint::make(accountID ? *accountID : accessToken); }

} // namespace harbex
