/*
 * Feeds sample answers and stored logins of three providers to the `ProviderMappers` functions and
 * checks the windows, credits, shares, plans and credentials that come out. The first test covers
 * the shared reading of numbers and dates, and the later ones show the same rules at work inside
 * whole documents. A recurring distinction is between an answer that can't be used, which gives no
 * result, and a usable one that merely lists nothing, which can give an empty result. Times are
 * seconds since 1970, and the snapshot tests pass in `now` so that relative resets are exact.
 */
#include "Foundation/Base64.h"
#include "Foundation/Json.h"
#include "Usage/ProviderModel/ProviderMappers.h"

#include <gtest/gtest.h>

using namespace harbex;
namespace PM = ProviderMappers;

namespace providermapperstests {

using Kind = ProviderWindow::Kind;

// A token "header.payload.signature" whose payload is base64url without padding.
std::string token(const std::string& claims) {
    std::string payload = Base64::encode(std::vector<std::uint8_t>(claims.begin(), claims.end()));
    while (!payload.empty() && payload.back() == '=')
        payload.pop_back();
    // Base64url differs from plain base64 in these two characters only, so swapping them after
    // encoding is enough.
    for (char& c : payload) {
        if (c == '+')
            c = '-';
        if (c == '/')
            c = '_';
    }
    return "eyJhbGciOiJub25lIn0." + payload + ".sig";
}

TEST(ProviderMappersReading, NumbersAndDates) {
    // A string counts as a number only when all of it is one: surrounding spaces, trailing letters
    // and a second sign are refused, while a single leading plus is accepted. Booleans are not
    // read as 1 or 0.
    const struct {
        const char* json;
        std::optional<double> number;
    } numbers[] = {
        {"12", 12},
        {"\"17.5\"", 17.5},
        {"\" 17.5\"", std::nullopt},
        {"\"17.5 \"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"\"1e3\"", 1000},
        {"\"12abc\"", std::nullopt},
        {"[1]", std::nullopt},
        {"\"+5\"", 5},
        {"\"-5\"", -5},
        {"\"+-5\"", std::nullopt},
        {"\"++5\"", std::nullopt},
    };
    for (const auto& c : numbers) {
        const Json value = Json::parse(c.json);
        EXPECT_EQ(PM::number(&value), c.number) << c.json;
    }
    const Json fractional = "2026-03-03T09:05:07.250Z";
    const Json whole = "2026-03-03T09:05:07Z";
    // The same moment as `whole`, but as a bare number: dates are read from text only.
    const Json numeric = 1772528707;
    ASSERT_TRUE(PM::date(&fractional));
    EXPECT_DOUBLE_EQ(PM::date(&fractional)->secondsSince1970, 1772528707.25);
    EXPECT_EQ(PM::date(&whole), Date(1772528707));
    EXPECT_FALSE(PM::date(&numeric));
}

// One sample gives the expiry in milliseconds and the other in seconds, and both must become the
// same date: 1800000000000 / 1000 = 1800000000. An empty access token means no credential.
TEST(ClaudeCredential, NestedAndTopLevelLoginsAgree) {
    const auto nested = PM::claudeCredential(
        R"({"claudeAiOauth":{"accessToken":"tok","expiresAt":1800000000000,"subscriptionType":"max"}})");
    const auto flat = PM::claudeCredential(R"({"accessToken":"tok","expiresAt":1800000000,"subscriptionType":"max"})");
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested, flat);
    EXPECT_EQ(nested->expiresAt, Date(1'800'000'000));
    EXPECT_EQ(nested->plan, "max");
    EXPECT_FALSE(nested->accountID);

    EXPECT_FALSE(PM::claudeCredential(R"({"claudeAiOauth":{"accessToken":""}})"));
    EXPECT_FALSE(PM::claudeCredential("[]"));
    // An unusable expiry doesn't cost the login: the credential is still there to be dereferenced,
    // only without a date.
    for (const char* expiry : {"0", "-5", "\"soon\""})
        EXPECT_FALSE(PM::claudeCredential(std::string(R"({"accessToken":"t","expiresAt":)") + expiry + "}")->expiresAt)
            << expiry;
    EXPECT_EQ(PM::claudeCredential(R"({"accessToken":"t","expiresAt":"1800000000"})")->expiresAt, Date(1'800'000'000));
}

TEST(ClaudeWindows, FixedWindows) {
    // An object without any known window is a valid answer with an empty list; text that isn't
    // JSON, or isn't an object, gives no result.
    EXPECT_EQ(PM::claudeWindows("{}"), std::vector<ProviderWindow>{});
    EXPECT_FALSE(PM::claudeWindows("not json"));
    EXPECT_FALSE(PM::claudeWindows("[1]"));

    const auto windows = PM::claudeWindows(R"({
        "five_hour": {"utilization": 42.5, "resets_at": "2026-03-03T10:00:00.500+00:00"},
        "seven_day": {"utilization": 130, "resets_at": "2026-03-07T10:00:00Z"},
        "seven_day_opus": {"utilization": null},
        "seven_day_sonnet": {"utilization": "3", "resets_at": 1772528707}
    })");
    ASSERT_TRUE(windows);
    // Four entries give three windows, because the null utilization drops Opus. The 130 is capped
    // at 100, and Sonnet's numeric reset time is ignored without losing its window. The lengths
    // are 5 hours (18000) and 7 days (604800).
    ASSERT_EQ(windows->size(), 3u);
    EXPECT_EQ((*windows)[0], ProviderWindow(Kind::session(), 42.5, Date(1772532000.5), 18000));
    EXPECT_EQ((*windows)[1], ProviderWindow(Kind::weekly(), 100, Date(1772877600), 604800));
    EXPECT_EQ((*windows)[2], ProviderWindow(Kind::model("Sonnet"), 3, std::nullopt, 604800));
}

TEST(ClaudeWindows, LimitsRepeatNeitherFixedWindowsNorEachOther) {
    const auto windows = PM::claudeWindows(R"({
        "seven_day_opus": {"utilization": 10},
        "limits": [
            {"percent": 20, "scope": {"model": {"display_name": "  Opus\t"}}, "group": "weekly"},
            {"percent": 30, "scope": {"model": {"display_name": "Opus"}}, "group": "Session-5h"},
            {"percent": 31, "scope": {"model": {"display_name": "Opus"}}, "kind": "session"},
            {"percent": true, "scope": {"model": {"display_name": "Haiku"}}},
            {"percent": "17.5", "scope": {"model": {"display_name": "Haiku"}}, "resets_at": "2026-03-03T10:00:00Z"},
            {"percent": " 17.5", "scope": {"model": {"display_name": "Fable"}}},
            {"percent": 5, "scope": {"model": {"display_name": "   "}}},
            {"percent": 5}
        ]
    })");
    ASSERT_TRUE(windows);
    // A row is a repeat when both model and length match. The first row, trimmed to "Opus" and
    // weekly, repeats the fixed window; the second is a session, so it stays and makes the third a
    // repeat. The Haiku row with `true` is dropped without blocking the valid one after it, which
    // counts as weekly for lack of a group or kind. Rows with an unreadable percentage, a blank
    // name or no model are left out.
    ASSERT_EQ(windows->size(), 3u);
    EXPECT_EQ((*windows)[0], ProviderWindow(Kind::model("Opus"), 10, std::nullopt, 604800));
    EXPECT_EQ((*windows)[1], ProviderWindow(Kind::model("Opus"), 30, std::nullopt, 18000));
    EXPECT_EQ((*windows)[2], ProviderWindow(Kind::model("Haiku"), 17.5, Date(1772532000), 604800));
}

TEST(ClaudeCredits, SpendAndExtraUsageShapes) {
    const auto spend = PM::claudeCredits(R"({"spend":{"used":{"amount_minor":1234}}})");
    ASSERT_TRUE(spend);
    // Only the amount is required: the exponent defaults to 2, the currency to USD and the enabled
    // flag to false.
    EXPECT_EQ(*spend, (ProviderCredits{1234, std::nullopt, 2, "USD", false, std::nullopt}));

    const auto full = PM::claudeCredits(R"({"spend":{"used":{"amount_minor":"99.9","exponent":3,"currency":"EUR"},
        "limit":{"amount_minor":5000},"enabled":true,"disabled_reason":"n/a"}})");
    // A fractional minor amount is cut, not rounded: 99.9 becomes 99.
    EXPECT_EQ(*full, (ProviderCredits{99, 5000, 3, "EUR", true, "n/a"}));

    const auto extra =
        PM::claudeCredits(R"({"extra_usage":{"used_credits":0.125,"monthly_limit":5000,"is_enabled":true}})");
    ASSERT_TRUE(extra);
    // In this shape the used credits are major units, so 0.125 * 100 = 12.5, rounded to 13. The
    // monthly limit is taken over as it stands, 5000.
    EXPECT_EQ(*extra, (ProviderCredits{13, 5000, 2, "USD", true, std::nullopt}));

    EXPECT_FALSE(PM::claudeCredits(R"({"five_hour":{}})"));
    // An amount too large for the integer result gives no credits at all instead of an overflowed
    // number.
    EXPECT_FALSE(PM::claudeCredits(R"({"spend":{"used":{"amount_minor":1e300}}})"));
    EXPECT_FALSE(PM::claudeCredits(R"({"extra_usage":{"used_credits":1e300}})"));
    // A spend object that doesn't apply falls through to the second shape.
    EXPECT_EQ(PM::claudeCredits(R"({"spend":{"used":{}},"extra_usage":{"used_credits":1}})")->usedMinor, 100);
}

TEST(ClaudeWeeklyShares, KeepsPositiveRowsInOrder) {
    const auto shares = PM::claudeWeeklyShares(R"({"seven_day_breakdown":{"rows":[
        {"display_name":" Opus 4.1","percent":60},{"display_name":"Sonnet","percent":0},
        {"display_name":"Haiku","percent":"12.5"},{"percent":5},{"display_name":"Neg","percent":-1}]}})");
    ASSERT_TRUE(shares);
    // Rows without a name or with a share of zero or less are dropped. Names keep their leading
    // space here, unlike the model names in limits.
    EXPECT_EQ(*shares, (std::vector<ProviderUsageShare>{{" Opus 4.1", 60}, {"Haiku", 12.5}}));
    // When no row is left the result is absent, not an empty list.
    EXPECT_FALSE(PM::claudeWeeklyShares(R"({"seven_day_breakdown":{"rows":[{"display_name":"x","percent":0}]}})"));
}

TEST(JWTExpiry, DecodesPayloadsThatNeedPadding) {
    // Payloads of every length modulo 4 that base64 can have.
    for (const char* claims : {R"({"exp":1800000000})", R"({"exp":1800000000} )", R"({"exp":1800000000}  )"}) {
        // The claims are 18, 19 and 20 bytes long, so their unpadded payloads have 24, 26 and 27
        // characters: remainders 0, 2 and 3. A remainder of 1 can't occur.
        EXPECT_EQ(PM::jwtExpiry(token(claims)), Date(1'800'000'000)) << claims;
    }
    // Milliseconds are recognised here too and give the same date as seconds.
    EXPECT_EQ(PM::jwtExpiry(token(R"({"exp":1800000000000})")), Date(1'800'000'000));
    // `substr(20)` cuts off the fixed header and its dot, leaving the payload and signature behind
    // three leading dots. The claims are then no longer where they are looked for, so the expiry
    // in them isn't found.
    EXPECT_EQ(PM::jwtExpiry("..." + token(R"({"exp":5})").substr(20)),
              std::nullopt); // payload piece is then the signature
    EXPECT_FALSE(PM::jwtExpiry("nodots"));
    // Each of these fails at a later step than the one before: a payload that can't be decoded,
    // one that isn't an object, and an object without an expiry.
    EXPECT_FALSE(PM::jwtExpiry("a.!!!!.c"));
    EXPECT_FALSE(PM::jwtExpiry(token("[1,2]")));
    EXPECT_FALSE(PM::jwtExpiry(token(R"({"sub":"x"})")));
}

TEST(CodexCredential, ReadsTokensObject) {
    const std::string jwt = token(R"({"exp":1800000000})");
    const auto credential =
        PM::codexCredential(R"({"tokens":{"access_token":")" + jwt + R"(","account_id":"acct-1"}})");
    ASSERT_TRUE(credential);
    // The stored JSON has no expiry field; the date comes from the claims inside the access token.
    EXPECT_EQ(credential->expiresAt, Date(1'800'000'000));
    EXPECT_EQ(credential->accountID, "acct-1");
    EXPECT_FALSE(credential->plan);
    EXPECT_FALSE(PM::codexCredential(R"({"tokens":{"access_token":""}})"));
    // The token has to be inside `tokens`; unlike the Claude login, a top-level one isn't
    // accepted.
    EXPECT_FALSE(PM::codexCredential(R"({"access_token":"x"})"));
}

TEST(CodexSnapshot, WindowsByLength) {
    const Date now(1'800'000'000);
    const auto snapshot = PM::codexSnapshot(R"({"plan_type":"plus","rate_limit":{
        "primary_window":{"used_percent":12,"limit_window_seconds":18000,"reset_at":1800003600},
        "secondary_window":{"used_percent":"40","limit_window_seconds":604800,"reset_after_seconds":3600}},
        "additional_rate_limits":[{"rate_limit":{"primary_window":{"used_percent":5},"secondary_window":{"used_percent":6}}},
            {"limit_name":"GPT-5-Codex-Mini","rate_limit":{"primary_window":{"used_percent":7}}},
            {"metered_feature":"review","rate_limit":{"primary_window":{"used_percent":8}}}]})",
                                            "fp", now);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->provider, AIProviderID::codex);
    EXPECT_EQ(snapshot->plan, "plus");
    EXPECT_EQ(snapshot->account, "fp");
    EXPECT_EQ(snapshot->fetchedAt, now);
    // Two main windows and one for each of the three additional limits. The first of those holds
    // two windows but adds only one to the list.
    ASSERT_EQ(snapshot->windows.size(), 5u);
    EXPECT_EQ(snapshot->windows[0], ProviderWindow(Kind::session(), 12, Date(1800003600), 18000));
    // This reset is given relative to the fetch, so it is `now` plus 3600 seconds, while the
    // primary window's is absolute.
    EXPECT_EQ(snapshot->windows[1], ProviderWindow(Kind::weekly(), 40, now + 3600, 604800));
    // The name comes from `limit_name`, else from `metered_feature`, else it is "Extra".
    EXPECT_EQ(snapshot->windows[2].kind, Kind::model("Extra"));
    EXPECT_EQ(snapshot->windows[3].kind, Kind::model("GPT-5-Codex-Mini"));
    EXPECT_EQ(snapshot->windows[4].kind, Kind::model("review"));
}

TEST(CodexSnapshot, LengthBoundariesAndEmptyAnswers) {
    const Date now(100);
    const auto kindFor = [&](const char* window) {
        return PM::codexSnapshot(std::string(R"({"rate_limit":{"primary_window":)") + window + "}}", std::nullopt, now)
            ->windows.at(0)
            .kind;
    };
    // A window without a length counts as weekly. The border is 12 hours: 43200 seconds is still a
    // session, one second more is weekly.
    EXPECT_EQ(kindFor(R"({"used_percent":1})"), Kind::weekly());
    EXPECT_EQ(kindFor(R"({"used_percent":1,"limit_window_seconds":43200})"), Kind::session());
    EXPECT_EQ(kindFor(R"({"used_percent":1,"limit_window_seconds":43201})"), Kind::weekly());

    // A null `rate_limit` is an answer without windows, whereas a missing one gives no snapshot.
    const auto nullLimit = PM::codexSnapshot(R"({"rate_limit":null})", std::nullopt, now);
    ASSERT_TRUE(nullLimit);
    EXPECT_TRUE(nullLimit->windows.empty());
    EXPECT_FALSE(PM::codexSnapshot("{}", std::nullopt, now));
    // An unreadable percentage drops the window and keeps the snapshot.
    EXPECT_FALSE(PM::codexSnapshot(R"({"rate_limit":{"primary_window":{"used_percent":"x"}}})", std::nullopt, now)
                     ->windows.size());
}

TEST(AntigravityQuota, BucketsAndGroups) {
    const auto windows = PM::antigravityQuota(R"({"response":{
        "buckets":[
            {"remainingFraction":0.25,"window":"Weekly","displayName":"All models"},
            {"remainingFraction":1.5,"description":"5-hour limit","displayName":"Burst"},
            {"remainingFraction":0,"displayName":"Gemini Flash","resetTime":"2026-03-03T10:00:00Z"},
            {"remainingFraction":0.5},
            {"remainingFraction":0.5,"disabled":true,"displayName":"Off"},
            {"displayName":"No fraction"}],
        "groups":[
            {"displayName":"Gemini Pro","buckets":[{"remainingFraction":0.9,"displayName":"Gemini 3 Pro"}]},
            {"displayName":"","buckets":[{"remainingFraction":0.1,"displayName":"Claude Sonnet"}]}]}})",
                                              Date(0));
    ASSERT_TRUE(windows);
    // Four of the top-level buckets and one from each group; the disabled bucket and the one
    // without a fraction are skipped.
    ASSERT_EQ(windows->size(), 6u);
    // The answer states what remains, so the used share is (1 - 0.25) * 100 = 75. In the next
    // bucket 1.5 would give -50, which is raised to 0.
    EXPECT_EQ((*windows)[0], ProviderWindow(Kind::weekly(), 75, std::nullopt, 604800, "All models"));
    EXPECT_EQ((*windows)[1], ProviderWindow(Kind::session(), 0, std::nullopt, 18000, "Burst"));
    EXPECT_EQ((*windows)[2],
              ProviderWindow(Kind::model("Gemini Flash"), 100, Date(1772532000), std::nullopt, "Gemini Flash"));
    // With neither a name nor a hint of its length, the bucket becomes a model window called
    // "Quota" with no length.
    EXPECT_EQ((*windows)[3], ProviderWindow(Kind::model("Quota"), 50, std::nullopt, std::nullopt, "Quota"));
    EXPECT_EQ((*windows)[4].kind, Kind::model("Gemini 3 Pro"));
    // A group's name becomes the pool of its buckets; when it is empty, as in the second group,
    // the bucket's own name is used.
    EXPECT_EQ((*windows)[4].pool, "Gemini Pro");
    // 1 - 0.9 isn't exact in binary floating point, hence the tolerance.
    EXPECT_NEAR((*windows)[4].usedPercent, 10, 1e-9);
    EXPECT_EQ((*windows)[5].pool, "Claude Sonnet");
    EXPECT_FALSE(PM::antigravityQuota(R"({"buckets":[]})", Date(0)));
}

TEST(AntigravityPlan, TrimmedPlanName) {
    EXPECT_EQ(PM::antigravityPlan(R"({"userStatus":{"planInfo":{"planName":"  Pro Ultra\t"}}})"), "Pro Ultra");
    EXPECT_FALSE(PM::antigravityPlan(R"({"userStatus":{"planInfo":{"planName":"   "}}})"));
    // Plan details are also found at the top level when `userStatus` has none. A blank name, or a
    // `planInfo` that isn't an object, gives no plan.
    EXPECT_EQ(PM::antigravityPlan(R"({"userStatus":{},"planInfo":{"planName":"Free"}})"), "Free");
    EXPECT_FALSE(PM::antigravityPlan(R"({"planInfo":"Free"})"));
}

} // namespace providermapperstests
