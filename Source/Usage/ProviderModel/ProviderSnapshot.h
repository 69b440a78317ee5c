#pragma once

#include "Foundation/Date.h"
#include "Foundation/Expected.h"
#include "Usage/ProviderModel/AIProviderID.h"
#include "Usage/ProviderModel/ProviderCredits.h"
#include "Usage/ProviderModel/ProviderWindow.h"

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace harbex {

// One model's part of the weekly usage, as the service reports it.
struct ProviderUsageShare {
    std::string name;
    double percent = 0;

    bool operator==(const ProviderUsageShare&) const = default;
};

// One provider's live usage, normalised. `account` holds only a fingerprint
// (AIAccountFingerprint), never an identifier or a token.
struct ProviderSnapshot {
    static constexpr double staleAfter = 900; // seconds

    AIProviderID provider = AIProviderID::claude;
    std::optional<std::string> plan;
    std::vector<ProviderWindow> windows;
    Date fetchedAt;
    std::optional<std::string> account;
    std::optional<ProviderCredits> credits;
    std::optional<std::vector<ProviderUsageShare>> weeklyShares;

    const ProviderWindow* session() const;
    const ProviderWindow* weekly() const;
    std::vector<ProviderWindow> modelWindows() const;
    // Distinct pool names, Gemini first, then Claude and GPT, then the rest;
    // equal ranks keep their order of first appearance.
    std::vector<std::string> pools() const;
    std::vector<ProviderWindow> windowsInPool(const std::string& pool) const;
    // Exactly staleAfter seconds after the answer is still fresh.
    bool isStale(Date at) const;

    // The record of "provider-cache.json": dates as seconds since 2001, absent
    // optionals left out, unknown keys ignored.
    nlohmann::ordered_json json() const;
    static Expected<ProviderSnapshot> decode(const nlohmann::ordered_json& json);
    // A JSON array of records; one record that fails fails the whole array.
    static std::string encodeList(const std::vector<ProviderSnapshot>& snapshots);
    static Expected<std::vector<ProviderSnapshot>> decodeList(std::string_view text);

    bool operator==(const ProviderSnapshot&) const = default;
};

} // namespace harbex
