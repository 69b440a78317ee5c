#pragma once

#include "Foundation/Calendar.h"
#include "Foundation/Date.h"
#include "Usage/History/ClaudeUsageDatabase.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

class ClaudePricing;

// Tokens and estimated cost of one period, with a per-model breakdown.
struct LocalUsagePeriod {
    struct Model {
        std::string name; // readable (ModelName::display), unique within the period
        std::int64_t tokens = 0;
        std::optional<double> cost; // absent when none of its rows had a price
        bool operator==(const Model&) const = default;
    };

    std::int64_t tokens = 0;
    std::optional<double> cost;
    std::int64_t unpricedModels = 0; // model identifiers without any price
    std::vector<Model> models;       // most tokens first

    bool isEmpty() const { return tokens == 0; }
    double tokenShare(const Model& model) const;
    std::optional<double> costShare(const Model& model) const;

    bool operator==(const LocalUsagePeriod&) const = default;
};

struct LocalUsage {
    LocalUsagePeriod today;
    LocalUsagePeriod yesterday;
    LocalUsagePeriod last30Days;

    bool isEmpty() const { return last30Days.tokens == 0; }
    bool operator==(const LocalUsage&) const = default;
};

// Turns the database's rows per local day and model into today, yesterday and
// the last 30 days. Pure: the caller passes the rows, now and the calendar.
namespace LocalUsageBuilder {

using Row = ClaudeUsageDatabase::ModelDayUsage;
// A row's tokens and optional cost, given the date of its day at noon.
using Measure = std::function<std::pair<std::int64_t, std::optional<double>>(const Row&, Date)>;

// The start of the day 29 days before today.
Date firstDay(Date now, const Calendar& calendar);
LocalUsage claude(const std::vector<Row>& rows, const ClaudePricing& pricing, Date now, const Calendar& calendar);
LocalUsage codex(const std::vector<Row>& rows, Date now, const Calendar& calendar);
LocalUsage build(const std::vector<Row>& rows, Date now, const Calendar& calendar, const Measure& measure);
std::vector<LocalUsagePeriod::Model> merge(const std::vector<LocalUsagePeriod::Model>& models);

} // namespace LocalUsageBuilder

namespace ModelName {
// "claude-opus-4-1-20250805" reads "Opus 4.1"; other vendors' identifiers stay,
// cut at an "@".
std::string display(const std::string& identifier);
} // namespace ModelName

} // namespace harbex
