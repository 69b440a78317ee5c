#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

namespace harbex {

// One usage window of a provider: how much of its allowance is used, how long
// it is and when it resets.
struct ProviderWindow {
    // What the window measures: the short rolling window, the weekly one, or a
    // window of one model, tier or quota with its display name.
    struct Kind {
        enum class Case { session, weekly, model };
        Case kind = Case::session;
        std::string name; // only for model

        static Kind session() { return {Case::session, {}}; }
        static Kind weekly() { return {Case::weekly, {}}; }
        static Kind model(std::string name) { return {Case::model, std::move(name)}; }

        bool isModel() const { return kind == Case::model; }

        nlohmann::ordered_json json() const;
        static Expected<Kind> decode(const nlohmann::ordered_json& json);

        bool operator==(const Kind&) const = default;
    };

    Kind kind;
    double usedPercent = 0; // 0 to 100
    std::optional<Date> resetsAt;
    std::optional<double> seconds;   // the window's length
    std::optional<std::string> pool; // Antigravity's quota pool

    ProviderWindow() = default;
    // Not-finite percentages become 0, others are clamped to 0…100.
    ProviderWindow(Kind kind, double usedPercent, std::optional<Date> resetsAt = std::nullopt,
                   std::optional<double> seconds = std::nullopt, std::optional<std::string> pool = std::nullopt);

    static double normalizedPercent(double percent);

    // The window reads 0 from its reset on, until a new answer arrives.
    double usedPercentAt(Date at) const;

    // Dates as seconds since 2001; decoding keeps the stored percentage as it is.
    nlohmann::ordered_json json() const;
    static Expected<ProviderWindow> decode(const nlohmann::ordered_json& json);

    bool operator==(const ProviderWindow&) const = default;
};

} // namespace harbex
