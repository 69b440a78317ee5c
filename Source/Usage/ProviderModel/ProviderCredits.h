#pragma once

#include "Foundation/Expected.h"

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace harbex {

// A provider's pay-as-you-go money beyond the plan, in minor units of its currency.
struct ProviderCredits {
    std::int64_t usedMinor = 0;
    std::optional<std::int64_t> limitMinor;
    std::int64_t exponent = 2; // decimal places of the minor unit
    std::string currency = "USD";
    bool isEnabled = false;
    std::optional<std::string> disabledReason;

    double used() const;
    std::optional<double> limit() const;
    // used / limit in 0…1; nullopt without a positive limit.
    std::optional<double> fraction() const;

    nlohmann::ordered_json json() const;
    static Expected<ProviderCredits> decode(const nlohmann::ordered_json& json);

    bool operator==(const ProviderCredits&) const = default;
};

} // namespace harbex
