#pragma once

#include "Foundation/Date.h"
#include "Usage/ProviderModel/ProviderCredential.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

// Pure functions from the bytes the providers answer (and their login files)
// to the snapshot model. Bytes that are not the JSON expected give nullopt;
// nothing throws, logs or retries. Only the keys named here are read.
namespace ProviderMappers {

std::optional<ProviderCredential> claudeCredential(std::string_view bytes);
// Absent only when the bytes are not a JSON object.
std::optional<std::vector<ProviderWindow>> claudeWindows(std::string_view bytes);
std::optional<ProviderCredits> claudeCredits(std::string_view bytes);
// Never an empty list.
std::optional<std::vector<ProviderUsageShare>> claudeWeeklyShares(std::string_view bytes);

std::optional<ProviderCredential> codexCredential(std::string_view bytes);
// The "exp" claim of a JSON Web Token.
std::optional<Date> jwtExpiry(std::string_view token);
std::optional<ProviderSnapshot> codexSnapshot(std::string_view bytes, const std::optional<std::string>& account,
                                              Date now);

// Never an empty list.
std::optional<std::vector<ProviderWindow>> antigravityQuota(std::string_view bytes, Date now);
std::optional<std::string> antigravityPlan(std::string_view bytes);

// A JSON number, or a string that is wholly a decimal floating-point number
// (no surrounding white space). Booleans never count.
std::optional<double> number(const nlohmann::ordered_json* value);
// Only strings: ISO 8601 internet date-times with or without fractions.
std::optional<Date> date(const nlohmann::ordered_json* value);

} // namespace ProviderMappers

} // namespace harbex
