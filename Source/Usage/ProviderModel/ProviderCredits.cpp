/*
 * Converts stored minor-unit amounts into doubles in the main unit and carries the credits record
 * to JSON and back. used() and limit() divide by the same power of ten, and fraction() builds on
 * both. json() and decode() share their key names, so a key renamed in one must be renamed in the
 * other.
 */
#include "Usage/ProviderModel/ProviderCredits.h"

#include "Usage/ProviderModel/ProviderJsonCoding.h"

#include <algorithm>
#include <cmath>

namespace harbex {

namespace pj = providerjson;

double ProviderCredits::used() const {
    // usedMinor 1234 with exponent 2 gives 12.34; with exponent 0 it stays 1234.
    return static_cast<double>(usedMinor) / std::pow(10.0, static_cast<double>(exponent));
}

std::optional<double> ProviderCredits::limit() const {
    if (!limitMinor)
        return std::nullopt;
    return static_cast<double>(*limitMinor) / std::pow(10.0, static_cast<double>(exponent));
}

std::optional<double> ProviderCredits::fraction() const {
    const auto total = limit();
    // Besides a zero or negative limit, the negated comparison refuses NaN.
    if (!total || !(*total > 0))
        return std::nullopt;
    // 1500 used of a limit of 1000 gives 1.0, and negative use gives 0.0.
    return std::clamp(used() / *total, 0.0, 1.0);
}

Json ProviderCredits::json() const {
    Json object{{"usedMinor", usedMinor}};
    // The key is left out rather than written as null; decode() reads its absence back as nullopt.
    if (limitMinor)
        object["limitMinor"] = *limitMinor;
    object["exponent"] = exponent;
    object["currency"] = currency;
    object["isEnabled"] = isEnabled;
    if (disabledReason)
        object["disabledReason"] = *disabledReason;
    return object;
}

Expected<ProviderCredits> ProviderCredits::decode(const Json& json) {
    if (!json.is_object())
        return makeError("The credits of a provider are not an object.");
    auto used = pj::required(json, "usedMinor", pj::integer);
    auto limit = pj::optional(json, "limitMinor", pj::integer);
    auto exponent = pj::required(json, "exponent", pj::integer);
    auto currency = pj::required(json, "currency", pj::string);
    auto enabled = pj::required(json, "isEnabled", pj::boolean);
    auto reason = pj::optional(json, "disabledReason", pj::string);
    if (!used)
        return used.error();
    if (!limit)
        return limit.error();
    if (!exponent)
        return exponent.error();
    if (!currency)
        return currency.error();
    if (!enabled)
        return enabled.error();
    if (!reason)
        return reason.error();
    return ProviderCredits{*used, *limit, *exponent, *currency, *enabled, *reason};
}

} // namespace harbex
