#include "Usage/History/ClaudeDesktopUsage.h"

#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace harbex {

namespace {

// A JSON number (never a boolean), or a string that is wholly a number.
std::optional<double> number(const nlohmann::json& value) {
    if (value.is_number())
        return value.get<double>();
    if (!value.is_string())
        return std::nullopt;
    return LenientNumber::real(value.get_ref<const std::string&>(), {.nonFinite = true});
}

std::optional<double> percentage(const nlohmann::json& usage, const char* key) {
    const auto found = usage.find(key);
    if (found == usage.end())
        return std::nullopt;
    const auto value = number(*found);
    if (!value || !std::isfinite(*value) || *value < 0)
        return std::nullopt;
    return std::min(*value, 100.0);
}

struct Candidate {
    ClaudePlanSample sample;
    std::optional<std::string> organisation;
};

} // namespace

Expected<std::vector<ClaudePlanSample>, ClaudeDesktopUsage::Failure> ClaudeDesktopUsage::read(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return Failure::notFound();
    auto bytes = FileSystem::readFile(path);
    if (!bytes)
        return Failure::unreadable(bytes.error().message);
    auto samples = parse(*bytes);
    if (!samples)
        return Failure::unrecognized();
    return std::move(*samples);
}

std::optional<std::vector<ClaudePlanSample>> ClaudeDesktopUsage::parse(std::string_view bytes) {
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto samples = document.find("samples");
    if (samples == document.end() || !samples->is_array())
        return std::nullopt;

    std::vector<Candidate> kept;
    for (const auto& element : *samples) {
        if (!element.is_object())
            continue;
        const auto t = element.find("t");
        if (t == element.end())
            continue;
        const auto time = number(*t);
        // An infinite time would be no instant at all.
        if (!time || !(*time > 0) || !std::isfinite(*time))
            continue;
        const auto usage = element.find("u");
        if (usage == element.end() || !usage->is_object())
            continue;
        // Above 1e11 the number can only be milliseconds: as seconds it would lie past the year 5000.
        const Date timestamp(*time > 1e11 ? *time / 1000 : *time);
        const auto fiveHour = percentage(*usage, "fh");
        const auto weekly = percentage(*usage, "sd");
        if (!fiveHour && !weekly)
            continue;
        Candidate candidate{ClaudePlanSample(timestamp, fiveHour, weekly), std::nullopt};
        if (const auto org = element.find("org"); org != element.end() && org->is_string())
            candidate.organisation = org->get<std::string>();
        kept.push_back(std::move(candidate));
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const Candidate& a, const Candidate& b) { return a.sample.timestamp < b.sample.timestamp; });

    // The history may hold several accounts; only the one used last matters,
    // and samples that name no account can't be told apart, so they stay.
    std::vector<ClaudePlanSample> result;
    const std::optional<std::string> newest = kept.empty() ? std::nullopt : kept.back().organisation;
    for (auto& candidate : kept)
        if (!newest || !candidate.organisation || candidate.organisation == newest)
            result.push_back(std::move(candidate.sample));
    return result;
}

} // namespace harbex
