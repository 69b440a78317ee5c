/*
 * Selects windows from a snapshot by kind or pool, and writes and reads the stored record. json()
 * and decode() mirror each other key by key and hand nested parts to the window and credits types;
 * encodeList() and decodeList() wrap them in an array. Decoding stops at the first bad field and
 * passes its error up unchanged. The selectors read the current window list on each call, so
 * nothing has to be kept in step with it.
 */
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include "Usage/ProviderModel/ProviderJsonCoding.h"

#include <algorithm>
#include <cctype>

namespace harbex {

namespace pj = providerjson;

namespace {

int poolRank(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    // Tested first, so a name containing both "gemini" and "claude" gets rank 0.
    if (lower.find("gemini") != std::string::npos)
        return 0;
    if (lower.find("claude") != std::string::npos || lower.find("gpt") != std::string::npos)
        return 1;
    return 2;
}

Expected<ProviderUsageShare> decodeShare(const Json& json) {
    if (!json.is_object())
        return makeError("A usage share is not an object.");
    auto name = pj::required(json, "name", pj::string);
    auto percent = pj::required(json, "percent", pj::number);
    if (!name)
        return name.error();
    if (!percent)
        return percent.error();
    return ProviderUsageShare{*name, *percent};
}

} // namespace

// The first session window in list order wins. The pointer leads into windows, so it is valid only
// while the snapshot lives and that list is unchanged; nullptr means there is none.
const ProviderWindow* ProviderSnapshot::session() const {
    for (const ProviderWindow& window : windows) {
        if (window.kind.kind == ProviderWindow::Kind::Case::session)
            return &window;
    }
    return nullptr;
}

// The same rules as for session() apply: first match, pointer into the list, nullptr without one.
const ProviderWindow* ProviderSnapshot::weekly() const {
    for (const ProviderWindow& window : windows) {
        if (window.kind.kind == ProviderWindow::Kind::Case::weekly)
            return &window;
    }
    return nullptr;
}

std::vector<ProviderWindow> ProviderSnapshot::modelWindows() const {
    std::vector<ProviderWindow> result;
    for (const ProviderWindow& window : windows) {
        if (window.kind.isModel())
            result.push_back(window);
    }
    return result;
}

std::vector<std::string> ProviderSnapshot::pools() const {
    std::vector<std::string> names;
    for (const ProviderWindow& window : windows) {
        // Collecting names in order of first appearance gives the stable sort its tie order.
        // "Other", "Claude", "Gemini" comes out as "Gemini", "Claude", "Other".
        if (window.pool && std::find(names.begin(), names.end(), *window.pool) == names.end())
            names.push_back(*window.pool);
    }
    std::stable_sort(names.begin(), names.end(),
                     [](const std::string& a, const std::string& b) { return poolRank(a) < poolRank(b); });
    return names;
}

std::vector<ProviderWindow> ProviderSnapshot::windowsInPool(const std::string& pool) const {
    std::vector<ProviderWindow> result;
    for (const ProviderWindow& window : windows) {
        // The match is exact, including case, and a window without a pool never matches, not even
        // an empty name.
        if (window.pool == pool)
            result.push_back(window);
    }
    return result;
}

// A difference of 900 seconds is false and 901 is true. A time before fetchedAt gives a negative
// difference and counts as fresh.
bool ProviderSnapshot::isStale(Date at) const { return at - fetchedAt > staleAfter; }

Json ProviderSnapshot::json() const {
    Json object{{"provider", rawValue(provider)}};
    if (plan)
        object["plan"] = *plan;
    // Starting from an explicit array writes [] when there are no windows. A default value would
    // be null, which decode() treats as a missing key.
    Json list = Json::array();
    for (const ProviderWindow& window : windows)
        list.push_back(window.json());
    object["windows"] = std::move(list);
    object["fetchedAt"] = fetchedAt.secondsSinceReferenceDate();
    if (account)
        object["account"] = *account;
    if (credits)
        object["credits"] = credits->json();
    // A list that is present but empty is written as [], so it stays distinct from an absent one
    // after decoding.
    if (weeklyShares) {
        Json shares = Json::array();
        for (const ProviderUsageShare& share : *weeklyShares)
            shares.push_back(Json{{"name", share.name}, {"percent", share.percent}});
        object["weeklyShares"] = std::move(shares);
    }
    return object;
}

Expected<ProviderSnapshot> ProviderSnapshot::decode(const Json& json) {
    if (!json.is_object())
        return makeError("A provider snapshot is not an object.");
    auto providerText = pj::required(json, "provider", pj::string);
    if (!providerText)
        return providerText.error();
    // An unknown provider name fails the record, and through decodeList() the whole list with it.
    const auto provider = aiProviderID(*providerText);
    if (!provider)
        return makeError("Cannot initialize AIProviderID from invalid String value " + *providerText + ".");

    ProviderSnapshot snapshot;
    snapshot.provider = *provider;
    auto plan = pj::optional(json, "plan", pj::string);
    if (!plan)
        return plan.error();
    snapshot.plan = *plan;

    // The key must be present even when there are no windows, and one bad window fails the
    // snapshot.
    const Json* windows = pj::find(json, "windows");
    if (!windows || !windows->is_array())
        return pj::missing("windows");
    for (const Json& item : *windows) {
        auto window = ProviderWindow::decode(item);
        if (!window)
            return window.error();
        snapshot.windows.push_back(std::move(*window));
    }

    auto fetched = pj::required(json, "fetchedAt", pj::date);
    if (!fetched)
        return fetched.error();
    snapshot.fetchedAt = *fetched;
    auto account = pj::optional(json, "account", pj::string);
    if (!account)
        return account.error();
    snapshot.account = *account;

    // Absent or null credits are simply left out, but credits that are present and malformed fail
    // the snapshot. The weekly shares below follow the same rule.
    if (const Json* credits = pj::find(json, "credits")) {
        auto decoded = ProviderCredits::decode(*credits);
        if (!decoded)
            return decoded.error();
        snapshot.credits = *decoded;
    }
    if (const Json* shares = pj::find(json, "weeklyShares")) {
        if (!shares->is_array())
            return pj::missing("weeklyShares");
        std::vector<ProviderUsageShare> list;
        for (const Json& item : *shares) {
            auto share = decodeShare(item);
            if (!share)
                return share.error();
            list.push_back(*share);
        }
        snapshot.weeklyShares = std::move(list);
    }
    return snapshot;
}

std::string ProviderSnapshot::encodeList(const std::vector<ProviderSnapshot>& snapshots) {
    // An empty list has to encode as an array, because decodeList() refuses any other root.
    Json list = Json::array();
    for (const ProviderSnapshot& snapshot : snapshots)
        list.push_back(snapshot.json());
    return compactText(list);
}

Expected<std::vector<ProviderSnapshot>> ProviderSnapshot::decodeList(std::string_view text) {
    auto parsed = parseJson(text);
    if (!parsed)
        return parsed.error();
    if (!parsed->is_array())
        return makeError("The provider cache is not a JSON array.");
    std::vector<ProviderSnapshot> snapshots;
    for (const Json& item : *parsed) {
        auto snapshot = decode(item);
        // Records decoded before the failing one are dropped with it, so callers never receive a
        // partial list.
        if (!snapshot)
            return snapshot.error();
        snapshots.push_back(std::move(*snapshot));
    }
    return snapshots;
}

} // namespace harbex
