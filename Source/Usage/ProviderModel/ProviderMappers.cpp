/*
 * Turns the raw JSON of usage answers and login files into credentials, windows, credits and
 * snapshots. Texts are parsed by object() and walked with at() and its typed variants, where a
 * null pointer stands for a missing step and passes through the whole chain. Amounts go through
 * number(), which also takes numeric text. A window, share or bucket without its main number is
 * skipped alone, while bytes that are not a JSON object give nullopt for the call. No state is
 * kept between calls, and the current time comes in as an argument.
 */
#include "Usage/ProviderModel/ProviderMappers.h"

#include "Foundation/Base64.h"
#include "Foundation/Json.h"
#include "Foundation/LenientNumber.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace harbex::ProviderMappers {

namespace {

constexpr double fiveHours = 18000;   // seconds
constexpr double sevenDays = 604800;  // seconds
constexpr double twelveHours = 43200; // seconds: the longest window that still counts as a session
// epoch() takes values above this as milliseconds. As seconds 1e11 lies beyond the year 5000, as
// milliseconds it falls in 1973, so present-day times in either unit land on the right side.
constexpr double millisecondThreshold = 1e11;

// Valid JSON with another root, such as [] or 3, is refused as well, so callers can look up keys
// without testing the root again.
std::optional<Json> object(std::string_view bytes) {
    auto parsed = parseJson(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

// A null or non-object parent gives null, which lets lookups be nested without checks between
// them. A member that is JSON null is returned as a value, and the typed helpers then refuse it.
const Json* at(const Json* object, std::string_view key) {
    if (!object || !object->is_object())
        return nullptr;
    const auto found = object->find(key);
    return found == object->end() ? nullptr : &*found;
}

const Json* objectAt(const Json* object, std::string_view key) {
    const Json* value = at(object, key);
    return value && value->is_object() ? value : nullptr;
}

const Json* arrayAt(const Json* object, std::string_view key) {
    const Json* value = at(object, key);
    return value && value->is_array() ? value : nullptr;
}

std::optional<std::string> stringAt(const Json* object, std::string_view key) {
    const Json* value = at(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return value->get<std::string>();
}

std::optional<bool> booleanAt(const Json* object, std::string_view key) {
    const Json* value = at(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::string trimmedSpacesAndTabs(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    // Text that is empty or blank has no first character to keep, and substr() would throw on
    // npos. Otherwise "  Opus " becomes "Opus"; line breaks are not trimmed.
    if (first == std::string::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string lowercased(std::string text) {
    // The parameter is unsigned char because std::tolower is undefined for negative char values,
    // which bytes outside ASCII can be.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// Zero, negative values and NaN count as no date. 1700000000 is kept as it is, and 1700000000000
// is divided down to the same moment.
std::optional<Date> epoch(const Json* value) {
    const auto seconds = number(value);
    if (!seconds || !(*seconds > 0))
        return std::nullopt;
    return Date(*seconds > millisecondThreshold ? *seconds / 1000 : *seconds);
}

// The whole part of a value that must fit a signed 64-bit integer; nullopt
// for anything not finite or out of range.
std::optional<std::int64_t> wholeNumber(double value) {
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value))
        return std::nullopt;
    const double whole = std::trunc(value);
    // The lower bound is inclusive and the upper one exclusive, since -2^63 fits the type and 2^63
    // does not. Truncation goes toward zero, so 12.9 gives 12 and -12.9 gives -12.
    if (!(whole >= -limit && whole < limit))
        return std::nullopt;
    return static_cast<std::int64_t>(whole);
}

// Name and length must both match, so a five-hour and a seven-day window of one model can stand
// side by side. Exact comparison of the doubles works because claudeWindows() takes both sides
// from the same constants.
bool hasModelWindow(const std::vector<ProviderWindow>& windows, const std::string& name, double seconds) {
    return std::any_of(windows.begin(), windows.end(), [&](const ProviderWindow& window) {
        return window.kind.isModel() && window.kind.name == name && window.seconds == seconds;
    });
}

// The flag is separate from the result: it turns true once spend.used.amount_minor is numeric,
// even if a later value makes the result nullopt. That lets claudeCredits() tell a missing spend
// block from an unusable one.
std::optional<ProviderCredits> spendCredits(const Json& root, bool& applies) {
    applies = false;
    const Json* spend = objectAt(&root, "spend");
    const Json* used = objectAt(spend, "used");
    const auto amount = number(at(used, "amount_minor"));
    if (!amount)
        return std::nullopt;
    applies = true;
    ProviderCredits credits;
    const auto usedMinor = wholeNumber(*amount);
    if (!usedMinor)
        return std::nullopt;
    credits.usedMinor = *usedMinor;
    // A missing limit just leaves limitMinor empty, but one outside the 64-bit range discards the
    // credits altogether.
    if (const auto limit = number(at(objectAt(spend, "limit"), "amount_minor"))) {
        const auto limitMinor = wholeNumber(*limit);
        if (!limitMinor)
            return std::nullopt;
        credits.limitMinor = limitMinor;
    }
    // Without an exponent the default of 2 from ProviderCredits stays in force.
    if (const auto exponent = number(at(used, "exponent"))) {
        const auto whole = wholeNumber(*exponent);
        if (!whole)
            return std::nullopt;
        credits.exponent = *whole;
    }
    credits.currency = stringAt(used, "currency").value_or("USD");
    credits.isEnabled = booleanAt(spend, "enabled").value_or(false);
    credits.disabledReason = stringAt(spend, "disabled_reason");
    return credits;
}

std::optional<ProviderCredits> extraUsageCredits(const Json& root) {
    const Json* extra = objectAt(&root, "extra_usage");
    const auto usedCredits = number(at(extra, "used_credits"));
    if (!usedCredits || !std::isfinite(*usedCredits))
        return std::nullopt;
    ProviderCredits credits;
    // The decimal places must be known before the amount is converted, because they scale it.
    if (const auto places = number(at(extra, "decimal_places"))) {
        const auto whole = wholeNumber(*places);
        if (!whole)
            return std::nullopt;
        credits.exponent = *whole;
    }
    // The amount used arrives in main units, so 12.5 with two places becomes 1250. Rounding comes
    // before wholeNumber() truncates: 0.29 * 100 is slightly below 29 in binary and would
    // otherwise end as 28.
    const auto usedMinor =
        wholeNumber(std::round(*usedCredits * std::pow(10.0, static_cast<double>(credits.exponent))));
    if (!usedMinor)
        return std::nullopt;
    credits.usedMinor = *usedMinor;
    // The limit arrives in minor units already, unlike the amount used.
    if (const auto limit = number(at(extra, "monthly_limit"))) {
        const auto limitMinor = wholeNumber(*limit);
        if (!limitMinor)
            return std::nullopt;
        credits.limitMinor = limitMinor;
    }
    credits.currency = stringAt(extra, "currency").value_or("USD");
    credits.isEnabled = booleanAt(extra, "is_enabled").value_or(false);
    credits.disabledReason = stringAt(extra, "disabled_reason");
    return credits;
}

// Appends at most one window. A null pointer, a non-object or a missing used_percent adds nothing,
// so callers can pass a lookup result unchecked.
void readCodexWindow(const Json* window, const std::optional<std::string>& label, Date now,
                     std::vector<ProviderWindow>& windows) {
    if (!window || !window->is_object())
        return;
    const auto used = number(at(window, "used_percent"));
    if (!used)
        return;
    const auto seconds = number(at(window, "limit_window_seconds"));
    std::optional<Date> resetsAt = epoch(at(window, "reset_at"));
    // An absolute reset time wins; the relative one is added to now only when epoch() gives
    // nothing, which includes a reset_at of 0.
    if (!resetsAt) {
        if (const auto after = number(at(window, "reset_after_seconds")))
            resetsAt = now + *after;
    }
    // A label always makes a model window, whatever its length. Without one, 18000 seconds gives a
    // session and 604800 a weekly window; exactly 43200 is still a session, and an unknown length
    // counts as weekly.
    ProviderWindow::Kind kind = label                                ? ProviderWindow::Kind::model(*label)
                                : seconds && *seconds <= twelveHours ? ProviderWindow::Kind::session()
                                                                     : ProviderWindow::Kind::weekly();
    windows.emplace_back(kind, *used, resetsAt, seconds);
}

bool containsAny(const std::string& text, std::initializer_list<const char*> needles) {
    return std::any_of(needles.begin(), needles.end(),
                       [&](const char* needle) { return text.find(needle) != std::string::npos; });
}

// Appends one window for a bucket that is enabled and has a finite remaining fraction. The kind is
// not a field of its own, so it is inferred from words in the bucket's texts.
void addBucket(const Json& bucket, const std::optional<std::string>& groupPool, std::vector<ProviderWindow>& windows) {
    if (booleanAt(&bucket, "disabled") == true)
        return;
    const auto remaining = number(at(&bucket, "remainingFraction"));
    if (!remaining || !std::isfinite(*remaining))
        return;
    std::optional<std::string> name = stringAt(&bucket, "displayName");
    // An empty display name is treated as absent, so that the fallbacks below apply to it.
    if (name && name->empty())
        name.reset();

    // The parts are joined with spaces so that the end of one and the start of the next do not
    // form a false match. Lower case then makes the search ignore case.
    std::string text;
    for (const char* key : {"window", "bucketId", "displayName", "description"}) {
        if (const auto part = stringAt(&bucket, key))
            text += (text.empty() ? "" : " ") + *part;
    }
    text = lowercased(text);

    ProviderWindow::Kind kind = ProviderWindow::Kind::model(name.value_or("Quota"));
    std::optional<double> seconds;
    // The weekly words are tested first, so a text with both "week" and "5h" becomes weekly. When
    // neither group matches, the window stays a model named after the bucket, or "Quota", with no
    // length.
    if (containsAny(text, {"week", "7d", "7 day", "7_day"})) {
        kind = ProviderWindow::Kind::weekly();
        seconds = sevenDays;
    } else if (containsAny(text, {"5h", "5 h", "5-h", "5_h", "five"})) {
        kind = ProviderWindow::Kind::session();
        seconds = fiveHours;
    }
    // Turns the fraction left into the percentage used: 0.25 left gives 75. Values above 1 give 0
    // and negative ones give 100, so the result stays within 0 to 100.
    const double used = *remaining <= 0 ? 100 : (1 - std::min(*remaining, 1.0)) * 100;
    // The group's name comes first, then the bucket's own, then "Quota", so the last argument is
    // never nullopt.
    windows.emplace_back(kind, used, date(at(&bucket, "resetTime")), seconds,
                         groupPool ? groupPool
                         : name    ? name
                                   : std::optional<std::string>("Quota"));
}

} // namespace

// A null pointer and types other than number and string give nullopt, so the result of at() can be
// passed straight in. Text may yield a non-finite value, which callers that calculate with it must
// filter out.
std::optional<double> number(const Json* value) {
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    if (!value->is_string())
        return std::nullopt;
    // The whole text is the number, in the C locale's notation and without white space.
    return LenientNumber::real(value->get_ref<const std::string&>(), {.nonFinite = true});
}

// Numeric timestamps are refused here; epoch() reads those.
std::optional<Date> date(const Json* value) {
    if (!value || !value->is_string())
        return std::nullopt;
    return parseISO8601(value->get_ref<const std::string&>());
}

std::optional<ProviderCredential> claudeCredential(std::string_view bytes) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    // The login is read from its own object when there is one, otherwise from the root. The
    // pointer leads into root, which therefore has to live until the last lookup.
    const Json* login = objectAt(&*root, "claudeAiOauth");
    if (!login)
        login = &*root;
    const auto token = stringAt(login, "accessToken");
    // An empty token counts as no login at all, while a missing expiry or plan does not prevent a
    // credential.
    if (!token || token->empty())
        return std::nullopt;
    ProviderCredential credential;
    credential.accessToken = *token;
    credential.expiresAt = epoch(at(login, "expiresAt"));
    credential.plan = stringAt(login, "subscriptionType");
    return credential;
}

// Reads the fixed keys first and the "limits" list second, so that a fixed window wins over a list
// entry for the same model and length. An object with neither gives an empty list, not nullopt.
std::optional<std::vector<ProviderWindow>> claudeWindows(std::string_view bytes) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    std::vector<ProviderWindow> windows;
    const std::pair<const char*, ProviderWindow::Kind> fixed[] = {
        {"five_hour", ProviderWindow::Kind::session()},
        {"seven_day", ProviderWindow::Kind::weekly()},
        {"seven_day_opus", ProviderWindow::Kind::model("Opus")},
        {"seven_day_sonnet", ProviderWindow::Kind::model("Sonnet")},
    };
    for (const auto& [key, kind] : fixed) {
        const Json* window = objectAt(&*root, key);
        const auto used = number(at(window, "utilization"));
        if (!used)
            continue;
        // Only the session entry lasts five hours; the weekly one and both models get seven days.
        windows.emplace_back(kind, *used, date(at(window, "resets_at")),
                             kind.kind == ProviderWindow::Kind::Case::session ? fiveHours : sevenDays);
    }

    if (const Json* limits = arrayAt(&*root, "limits")) {
        for (const Json& limit : *limits) {
            if (!limit.is_object())
                continue;
            const auto percent = number(at(&limit, "percent"));
            if (!percent)
                continue;
            const auto displayName = stringAt(objectAt(objectAt(&limit, "scope"), "model"), "display_name");
            const std::string name = displayName ? trimmedSpacesAndTabs(*displayName) : std::string();
            // Entries that name no model are skipped, so windows that are not tied to a model come
            // from the fixed keys alone.
            if (name.empty())
                continue;
            // "kind" is consulted only when "group" is not a string; with neither the text is
            // empty and the window counts as seven days.
            const std::string group =
                lowercased(stringAt(&limit, "group").value_or(stringAt(&limit, "kind").value_or("")));
            // rfind() at position 0 tests for a prefix, so "session" and "session_model" both give
            // five hours.
            const double seconds = group.rfind("session", 0) == 0 ? fiveHours : sevenDays;
            // The check also covers entries added earlier in this loop, so the first of two equal
            // ones is kept.
            if (hasModelWindow(windows, name, seconds))
                continue;
            windows.emplace_back(ProviderWindow::Kind::model(name), *percent, date(at(&limit, "resets_at")), seconds);
        }
    }
    return windows;
}

std::optional<ProviderCredits> claudeCredits(std::string_view bytes) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    bool spendApplies = false;
    auto spend = spendCredits(*root, spendApplies);
    // A spend block with an amount settles the answer even when it could not be converted;
    // extra_usage is consulted only when there was no such amount.
    if (spendApplies)
        return spend;
    return extraUsageCredits(*root);
}

std::optional<std::vector<ProviderUsageShare>> claudeWeeklyShares(std::string_view bytes) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    const Json* rows = arrayAt(objectAt(&*root, "seven_day_breakdown"), "rows");
    if (!rows)
        return std::nullopt;
    std::vector<ProviderUsageShare> shares;
    for (const Json& row : *rows) {
        if (!row.is_object())
            continue;
        const auto name = stringAt(&row, "display_name");
        const auto percent = number(at(&row, "percent"));
        // Rows at zero or below carry no share, and NaN fails the comparison too. If that leaves
        // nothing, the result is nullopt rather than an empty list.
        if (name && percent && *percent > 0)
            shares.push_back({*name, *percent});
    }
    if (shares.empty())
        return std::nullopt;
    return shares;
}

std::optional<ProviderCredential> codexCredential(std::string_view bytes) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    const Json* tokens = objectAt(&*root, "tokens");
    const auto token = stringAt(tokens, "access_token");
    if (!token || token->empty())
        return std::nullopt;
    ProviderCredential credential;
    credential.accessToken = *token;
    // The expiry is taken from the token itself. A token that cannot be read that way still gives
    // a credential, just without an expiry.
    credential.expiresAt = jwtExpiry(*token);
    credential.accountID = stringAt(tokens, "account_id");
    return credential;
}

// Splits the token at its dots, decodes the second non-empty piece as JSON and reads its expiry.
// Any step that fails gives nullopt.
std::optional<Date> jwtExpiry(std::string_view token) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The bound includes size() because a trailing dot leaves start exactly there; find() then
    // gives npos and the loop ends.
    while (start <= token.size()) {
        const std::size_t dot = token.find('.', start);
        const std::size_t end = dot == std::string_view::npos ? token.size() : dot;
        if (end > start)
            pieces.push_back(token.substr(start, end - start));
        if (dot == std::string_view::npos)
            break;
        start = dot + 1;
    }
    if (pieces.size() < 2)
        return std::nullopt;
    // JSON Web Tokens use the URL-safe Base64 alphabet without padding. Mapping the two differing
    // characters and filling up to a multiple of four gives the standard form; six characters get
    // two "=".
    std::string payload(pieces[1]);
    std::replace(payload.begin(), payload.end(), '-', '+');
    std::replace(payload.begin(), payload.end(), '_', '/');
    while (payload.size() % 4 != 0)
        payload += '=';
    const auto decoded = Base64::decode(payload);
    if (!decoded)
        return std::nullopt;
    const auto claims = object(std::string_view(reinterpret_cast<const char*>(decoded->data()), decoded->size()));
    if (!claims)
        return std::nullopt;
    return epoch(at(&*claims, "exp"));
}

// Collects the main windows and then the additional ones, and stamps the snapshot with the same
// now that relative reset times are counted from.
std::optional<ProviderSnapshot> codexSnapshot(std::string_view bytes, const std::optional<std::string>& account,
                                              Date now) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    std::vector<ProviderWindow> windows;
    if (const Json* rateLimit = objectAt(&*root, "rate_limit")) {
        // The main windows pass no label, so their length decides between session and weekly, not
        // their position.
        readCodexWindow(at(rateLimit, "primary_window"), std::nullopt, now, windows);
        readCodexWindow(at(rateLimit, "secondary_window"), std::nullopt, now, windows);
    }
    if (const Json* additional = arrayAt(&*root, "additional_rate_limits")) {
        for (const Json& item : *additional) {
            if (!item.is_object())
                continue;
            // The label falls back from limit_name to metered_feature to "Extra". Since it is
            // always set, additional limits become model windows; only their primary window is
            // read.
            const std::string label =
                stringAt(&item, "limit_name").value_or(stringAt(&item, "metered_feature").value_or("Extra"));
            if (const Json* rateLimit = objectAt(&item, "rate_limit"))
                readCodexWindow(at(rateLimit, "primary_window"), label, now, windows);
        }
    }
    // Without windows, the rate_limit key decides: if it is present, even as null, the snapshot is
    // returned with an empty list; if it is absent, the answer is refused.
    if (windows.empty() && !root->contains("rate_limit"))
        return std::nullopt;
    ProviderSnapshot snapshot;
    snapshot.provider = AIProviderID::codex;
    snapshot.plan = stringAt(&*root, "plan_type");
    snapshot.windows = std::move(windows);
    snapshot.fetchedAt = now;
    snapshot.account = account;
    return snapshot;
}

std::optional<std::vector<ProviderWindow>> antigravityQuota(std::string_view bytes, Date) {
    const auto top = object(bytes);
    if (!top)
        return std::nullopt;
    // The content may sit inside a "response" object or directly at the root.
    const Json* root = objectAt(&*top, "response");
    if (!root)
        root = &*top;
    std::vector<ProviderWindow> windows;
    if (const Json* buckets = arrayAt(root, "buckets")) {
        for (const Json& bucket : *buckets) {
            // Buckets outside a group have no pool name to inherit, so addBucket() uses their own.
            if (bucket.is_object())
                addBucket(bucket, std::nullopt, windows);
        }
    }
    if (const Json* groups = arrayAt(root, "groups")) {
        for (const Json& group : *groups) {
            if (!group.is_object())
                continue;
            std::optional<std::string> pool = stringAt(&group, "displayName");
            // An empty group name would otherwise win over the bucket's own name in addBucket().
            if (pool && pool->empty())
                pool.reset();
            if (const Json* buckets = arrayAt(&group, "buckets")) {
                for (const Json& bucket : *buckets) {
                    if (bucket.is_object())
                        addBucket(bucket, pool, windows);
                }
            }
        }
    }
    if (windows.empty())
        return std::nullopt;
    return windows;
}

std::optional<std::string> antigravityPlan(std::string_view bytes) {
    const auto root = object(bytes);
    if (!root)
        return std::nullopt;
    // planInfo is looked for under userStatus first and at the root second. If both are missing,
    // the null pointer passes through stringAt() and ends as nullopt.
    const Json* plan = objectAt(objectAt(&*root, "userStatus"), "planInfo");
    if (!plan)
        plan = objectAt(&*root, "planInfo");
    const auto name = stringAt(plan, "planName");
    if (!name)
        return std::nullopt;
    std::string trimmed = trimmedSpacesAndTabs(*name);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

} // namespace harbex::ProviderMappers
