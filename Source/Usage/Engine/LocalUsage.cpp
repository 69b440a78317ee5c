/*
 * Turns usage rows per day and model into summaries of today, yesterday and the last 30 days.
 * claude and codex differ only in the measure they pass to build, which finds each row's day,
 * measures the row at noon and adds it to the periods that contain the day. A PeriodEntries
 * collects by raw model identifier; its period() then totals the entries, gives them display
 * names, merges those that now share a name and sorts the result. No state outlives a call.
 */
#include "Usage/Engine/LocalUsage.h"

#include "Usage/History/ClaudePricing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <string_view>

namespace harbex {

namespace {

constexpr double thirtyDays = 2'592'000; // seconds
constexpr double halfDay = 43'200;       // seconds: a day's start to its noon

// `priced` tells a cost of 0 from no price at all. One priced row sets it, so a model priced on
// some days only shows the sum of those days.
struct Entry {
    std::int64_t tokens = 0;
    double cost = 0;
    bool priced = false;
};

// Identifiers in the order they first appear, so that the breakdown is stable.
struct PeriodEntries {
    std::vector<std::string> order;
    std::map<std::string, Entry> entries;

    void add(const std::string& model, std::int64_t tokens, std::optional<double> cost) {
        auto [found, inserted] = entries.try_emplace(model);
        if (inserted)
            order.push_back(model);
        found->second.tokens += tokens;
        if (cost) {
            found->second.cost += *cost;
            found->second.priced = true;
        }
    }

    // Models without a price are counted by raw identifier, before merging: two identifiers that
    // end up under one name count as two. The cost stays absent, not 0, until a priced entry sets
    // it.
    LocalUsagePeriod period() const {
        LocalUsagePeriod result;
        if (order.empty())
            return result;
        std::vector<LocalUsagePeriod::Model> models;
        for (const std::string& model : order) {
            const Entry& entry = entries.at(model);
            result.tokens += entry.tokens;
            if (entry.priced)
                result.cost = result.cost.value_or(0) + entry.cost;
            else
                ++result.unpricedModels;
            models.push_back({ModelName::display(model), entry.tokens,
                              entry.priced ? std::optional<double>(entry.cost) : std::nullopt});
        }
        // Merging has to come before the sort, because joined token counts can change the order.
        // It also makes the names unique, so the name decides every tie in tokens.
        result.models = LocalUsageBuilder::merge(models);
        std::stable_sort(result.models.begin(), result.models.end(), [](const auto& a, const auto& b) {
            if (a.tokens != b.tokens)
                return a.tokens > b.tokens;
            return a.name > b.name;
        });
        return result;
    }
};

bool isNumeric(const std::string& part) {
    return !part.empty() && std::all_of(part.begin(), part.end(), [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// Empty parts are dropped: "a--b" gives "a" and "b", and an empty text gives no parts.
// ModelName::display relies on this when it reads the first character of a part.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = text.find(separator, start);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        if (stop > start)
            parts.push_back(text.substr(start, stop - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return parts;
}

// The start of the day that a "yyyy-MM-dd" text names, in the calendar's zone.
// Where daylight saving time starts at midnight the day has no 00:00 and a
// strict date parser rejects it, so the day is found through its noon instead.
std::optional<Date> startOfDay(std::string_view text, const Calendar& calendar) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    // Checked before `number` runs, which subtracts '0' from each character without looking at it.
    for (const std::size_t at : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[at] < '0' || text[at] > '9')
            return std::nullopt;
    const auto number = [&](std::size_t at, std::size_t length) {
        int value = 0;
        for (std::size_t i = at; i < at + length; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    DateComponents day;
    day.year = number(0, 4);
    day.month = number(5, 2);
    day.day = number(8, 2);
    day.hour = 12;
    const auto noon = calendar.date(day);
    if (!noon)
        return std::nullopt;
    // The calendar rolls February 30 over to March; such a text names no day.
    const DateComponents found = calendar.components(*noon);
    if (found.year != day.year || found.month != day.month || found.day != day.day)
        return std::nullopt;
    return calendar.startOfDay(*noon);
}

} // namespace

// A period without tokens gives 0 rather than a division by zero.
double LocalUsagePeriod::tokenShare(const Model& model) const {
    if (tokens == 0)
        return 0;
    return static_cast<double>(model.tokens) / static_cast<double>(tokens);
}

// No share, rather than 0, when either cost is unknown or the period's cost is not above 0.
std::optional<double> LocalUsagePeriod::costShare(const Model& model) const {
    if (!cost || !(*cost > 0) || !model.cost)
        return std::nullopt;
    return *model.cost / *cost;
}

namespace LocalUsageBuilder {

// Today is one of the 30 days, hence 29 back: on March 30 the first day is March 1.
Date firstDay(Date now, const Calendar& calendar) {
    const Date first = calendar.addingDays(-29, calendar.startOfDay(now));
    // A calendar that can't do the arithmetic falls back to plain seconds.
    if (!std::isfinite(first.secondsSince1970))
        return now - thirtyDays;
    // Adding days keeps the hour, and today may begin at 01:00 where that day began at 00:00.
    return calendar.startOfDay(first);
}

LocalUsage build(const std::vector<Row>& rows, Date now, const Calendar& calendar, const Measure& measure) {
    const Date today = calendar.startOfDay(now);
    // Taken to the start of its day once more, as in firstDay, because the loop compares days for
    // equality.
    const Date yesterday = calendar.startOfDay(calendar.addingDays(-1, today));
    const Date first = firstDay(now, calendar);

    PeriodEntries todayEntries, yesterdayEntries, monthEntries;
    for (const Row& row : rows) {
        const auto day = startOfDay(row.day, calendar);
        if (!day)
            continue;
        const auto [tokens, cost] = measure(row, *day + halfDay);
        // A row without tokens is left out altogether, so it neither lists its model nor counts as
        // unpriced.
        if (tokens < 1)
            continue;
        // Today's and yesterday's rows go into the month as well; a row dated after today goes
        // into no period.
        if (*day >= first && *day <= today)
            monthEntries.add(row.model, tokens, cost);
        if (*day == today)
            todayEntries.add(row.model, tokens, cost);
        if (*day == yesterday)
            yesterdayEntries.add(row.model, tokens, cost);
    }
    return LocalUsage{todayEntries.period(), yesterdayEntries.period(), monthEntries.period()};
}

LocalUsage claude(const std::vector<Row>& rows, const ClaudePricing& pricing, Date now, const Calendar& calendar) {
    return build(rows, now, calendar, [&](const Row& row, Date noon) {
        const std::int64_t tokens = row.input + row.output + row.cacheWrite + row.cacheRead;
        const ClaudePrice* price = pricing.price(row.model, noon);
        // Without a price the tokens still count; only the cost is absent.
        if (!price)
            return std::pair<std::int64_t, std::optional<double>>(tokens, std::nullopt);
        // cacheWrite is taken to include the one-hour writes, which have a rate of their own:
        // 1,000 written with 400 of them one-hour leaves 600 at the other rate. The lower bound of
        // 0 keeps an inconsistent row from lowering the cost.
        const double fiveMinuteWrites =
            static_cast<double>(std::max<std::int64_t>(row.cacheWrite - row.cacheWrite1h, 0));
        // Prices are per million tokens: 200,000 input tokens at a price of 5 add 1.
        const double cost =
            (static_cast<double>(row.input) * price->input + static_cast<double>(row.output) * price->output +
             (fiveMinuteWrites * price->cacheWrite + static_cast<double>(row.cacheWrite1h) * price->cacheWrite1h) +
             static_cast<double>(row.cacheRead) * price->cacheRead) /
            1'000'000;
        return std::pair<std::int64_t, std::optional<double>>(tokens, cost);
    });
}

// Gives no row a cost, so every listed model counts as unpriced and the period's cost stays
// absent.
LocalUsage codex(const std::vector<Row>& rows, Date now, const Calendar& calendar) {
    return build(rows, now, calendar, [](const Row& row, Date) {
        return std::pair<std::int64_t, std::optional<double>>(row.input + row.output, std::nullopt);
    });
}

// Joins models of the same name at the place of the first. An absent cost doesn't erase a known
// one: 100 tokens at 0.5 and 50 tokens without a cost become 150 tokens at 0.5.
std::vector<LocalUsagePeriod::Model> merge(const std::vector<LocalUsagePeriod::Model>& models) {
    std::vector<LocalUsagePeriod::Model> merged;
    for (const auto& model : models) {
        auto kept = std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.name == model.name; });
        if (kept == merged.end()) {
            merged.push_back(model);
            continue;
        }
        kept->tokens += model.tokens;
        if (model.cost)
            kept->cost = kept->cost.value_or(0) + *model.cost;
    }
    return merged;
}

} // namespace LocalUsageBuilder

// A last part of eight digits is dropped as a date. Words and numbers are then collected
// separately, so their order in the identifier doesn't matter: "claude-3-5-sonnet-20241022" reads
// "Sonnet 3.5". Numbers after the second are ignored.
std::string ModelName::display(const std::string& id) {
    std::vector<std::string> parts = split(id, '-');
    if (!parts.empty() && parts.back().size() == 8 && isNumeric(parts.back()))
        parts.pop_back();
    if (parts.size() >= 2 && parts.front() == "claude") {
        std::vector<std::string> numbers, words;
        for (std::size_t i = 1; i < parts.size(); ++i) {
            if (isNumeric(parts[i])) {
                numbers.push_back(parts[i]);
                continue;
            }
            std::string word = parts[i];
            word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
            words.push_back(word);
        }
        // With numbers alone, as in "claude-2", there is no word to show and the identifier stays
        // whole.
        if (words.empty())
            return id;
        std::string name;
        for (const std::string& word : words)
            name += (name.empty() ? "" : " ") + word;
        if (!numbers.empty())
            name += " " + numbers[0] + (numbers.size() > 1 ? "." + numbers[1] : "");
        return name;
    }
    // Splits the untouched `id`, so a date dropped above is still part of the name here.
    const auto pieces = split(id, '@');
    return pieces.empty() ? id : pieces.front();
}

} // namespace harbex
