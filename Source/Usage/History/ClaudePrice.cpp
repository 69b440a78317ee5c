/*
 * Gives a price row its text id, its exported JSON form and a hash over its fields. Reading is
 * strict: a missing or mistyped key rejects the whole row, so a rate never falls back to zero
 * unnoticed.
 */
#include "Usage/History/ClaudePrice.h"

#include <cmath>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

namespace harbex {

std::string ClaudePrice::id() const {
    char seconds[32];
    // Truncating first keeps "%.0f" from rounding up: 1704067200.9 gives 1704067200. Adding 0.0
    // turns the negative zero left by -0.5 into "0".
    std::snprintf(seconds, sizeof seconds, "%.0f", std::trunc(effectiveFrom.secondsSince1970) + 0.0);
    return model + "@" + seconds;
}

nlohmann::json ClaudePrice::json() const {
    return nlohmann::json{{"model", model},           {"effectiveFrom", effectiveFrom.secondsSinceReferenceDate()},
                          {"input", input},           {"output", output},
                          {"cacheWrite", cacheWrite}, {"cacheWrite1h", cacheWrite1h},
                          {"cacheRead", cacheRead}};
}

std::optional<ClaudePrice> ClaudePrice::decode(const nlohmann::json& json) {
    if (!json.is_object())
        return std::nullopt;
    // Integers and fractions both pass, but a number written as a string doesn't.
    const auto number = [&](const char* key, double& out) {
        const auto found = json.find(key);
        if (found == json.end() || !found->is_number())
            return false;
        out = found->get<double>();
        return true;
    };
    const auto model = json.find("model");
    if (model == json.end() || !model->is_string())
        return std::nullopt;
    ClaudePrice price;
    price.model = model->get<std::string>();
    double since2001 = 0;
    if (!number("effectiveFrom", since2001) || !number("input", price.input) || !number("output", price.output) ||
        !number("cacheWrite", price.cacheWrite) || !number("cacheWrite1h", price.cacheWrite1h) ||
        !number("cacheRead", price.cacheRead))
        return std::nullopt;
    price.effectiveFrom = Date::fromReferenceDate(since2001);
    return price;
}

std::size_t ClaudePriceHash::operator()(const ClaudePrice& price) const {
    std::size_t seed = std::hash<std::string>()(price.model);
    // The seed's own shifted bits enter each step, so the order of the fields matters and
    // exchanging two rates normally changes the hash.
    for (const double value : {price.effectiveFrom.secondsSince1970, price.input, price.output, price.cacheWrite,
                               price.cacheWrite1h, price.cacheRead})
        seed ^= std::hash<double>()(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    return seed;
}

} // namespace harbex
