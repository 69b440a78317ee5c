#include "Foundation/Json.h"
#include "Usage/ProviderModel/AIAccountFingerprint.h"
#include "Usage/ProviderModel/AIProviderState.h"
#include "Usage/ProviderModel/ProviderCredential.h"
#include "Usage/ProviderModel/ProviderSnapshot.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

using namespace harbex;

namespace providersnapshottests {

using Kind = ProviderWindow::Kind;

TEST(ProviderWindow, PercentageIsClampedAndNotFiniteIsZero) {
    const struct {
        double given;
        double held;
    } cases[] = {
        {150, 100},
        {-5, 0},
        {42.5, 42.5},
        {std::nan(""), 0},
        {std::numeric_limits<double>::infinity(), 0},
        {-std::numeric_limits<double>::infinity(), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProviderWindow(Kind::session(), c.given).usedPercent, c.held) << c.given;
}

TEST(ProviderWindow, ReadsZeroFromItsResetOn) {
    const ProviderWindow window(Kind::weekly(), 40, Date(1000));
    EXPECT_EQ(window.usedPercentAt(Date(999)), 40);
    EXPECT_EQ(window.usedPercentAt(Date(1000)), 0);
    EXPECT_EQ(ProviderWindow(Kind::weekly(), 40).usedPercentAt(Date(1e12)), 40);
}

TEST(ProviderSnapshot, StaleOnlyAfterNineHundredSeconds) {
    ProviderSnapshot snapshot;
    snapshot.fetchedAt = Date(5000);
    EXPECT_FALSE(snapshot.isStale(Date(5900)));
    EXPECT_TRUE(snapshot.isStale(Date(5900.001)));
}

TEST(ProviderCredits, DerivedAmounts) {
    ProviderCredits credits{1234, std::nullopt, 2, "USD", true, std::nullopt};
    EXPECT_DOUBLE_EQ(credits.used(), 12.34);
    EXPECT_FALSE(credits.fraction());
    credits.limitMinor = 0;
    EXPECT_FALSE(credits.fraction());
    credits.limitMinor = 1000;
    EXPECT_EQ(credits.fraction(), 1.0);
    credits.limitMinor = 2468;
    EXPECT_DOUBLE_EQ(*credits.fraction(), 0.5);
    EXPECT_DOUBLE_EQ(*credits.limit(), 24.68);
}

TEST(ProviderSnapshot, PoolsRankGeminiFirstThenClaudeAndGPT) {
    ProviderSnapshot snapshot;
    for (const char* pool : {"Claude Sonnet", "Gemini Pro", "", "Other", "GPT-OSS", "Gemini Pro"}) {
        ProviderWindow window(Kind::model("x"), 10);
        if (*pool)
            window.pool = pool;
        snapshot.windows.push_back(window);
    }
    EXPECT_EQ(snapshot.pools(), (std::vector<std::string>{"Gemini Pro", "Claude Sonnet", "GPT-OSS", "Other"}));
    EXPECT_EQ(snapshot.windowsInPool("Gemini Pro").size(), 2u);
    EXPECT_TRUE(snapshot.windowsInPool("gemini pro").empty());
}

TEST(ProviderSnapshot, SessionAndWeeklyAreTheFirstOfTheirKind) {
    ProviderSnapshot snapshot;
    snapshot.windows = {ProviderWindow(Kind::model("Opus"), 1), ProviderWindow(Kind::session(), 2),
                        ProviderWindow(Kind::weekly(), 3), ProviderWindow(Kind::session(), 4),
                        ProviderWindow(Kind::weekly(), 5)};
    EXPECT_EQ(snapshot.session()->usedPercent, 2);
    EXPECT_EQ(snapshot.weekly()->usedPercent, 3);
    EXPECT_EQ(snapshot.modelWindows().size(), 1u);

    ProviderSnapshot modelsOnly;
    modelsOnly.windows = {ProviderWindow(Kind::model("Opus"), 1)};
    EXPECT_EQ(modelsOnly.session(), nullptr);
    EXPECT_EQ(modelsOnly.weekly(), nullptr);
}

TEST(ProviderSnapshotJSON, FullRecordRoundTripsWithDatesSince2001) {
    ProviderSnapshot snapshot;
    snapshot.provider = AIProviderID::antigravity;
    snapshot.plan = "Pro";
    snapshot.windows = {ProviderWindow(Kind::session(), 42.5, Date(1'800'000'000.25), 18000),
                        ProviderWindow(Kind::model("Opus"), 7, std::nullopt, std::nullopt, "Claude")};
    snapshot.fetchedAt = Date(1'800'000'100.5);
    snapshot.account = "abc";
    snapshot.credits = ProviderCredits{1234, 5000, 2, "EUR", false, "off"};
    snapshot.weeklyShares = std::vector<ProviderUsageShare>{{"Opus 4.1", 60.5}};

    const Json json = snapshot.json();
    EXPECT_DOUBLE_EQ(json["fetchedAt"].get<double>(), 1'800'000'100.5 - 978'307'200);
    EXPECT_EQ(json["windows"][0]["kind"], Json::parse(R"({"session":{}})"));
    EXPECT_EQ(json["windows"][1]["kind"], Json::parse(R"({"model":{"_0":"Opus"}})"));

    const auto list = ProviderSnapshot::decodeList(ProviderSnapshot::encodeList({snapshot}));
    ASSERT_TRUE(list) << list.error().message;
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->front(), snapshot);
}

TEST(ProviderSnapshotJSON, AbsentOptionalsAreLeftOutAndDecodeBack) {
    ProviderSnapshot snapshot;
    snapshot.provider = AIProviderID::codex;
    snapshot.fetchedAt = Date::fromReferenceDate(10);
    const Json json = snapshot.json();
    EXPECT_EQ(compactText(json), R"({"provider":"codex","windows":[],"fetchedAt":10})");
    const auto decoded = ProviderSnapshot::decode(json);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, snapshot);
}

TEST(ProviderSnapshotJSON, DecodingKeepsStoredPercentagesAndIgnoresUnknownKeys) {
    const auto decoded = ProviderSnapshot::decode(Json::parse(
        R"({"provider":"claude","windows":[{"kind":{"weekly":{}},"usedPercent":150,"extra":1}],"fetchedAt":0,"other":true})"));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->windows[0].usedPercent, 150);
}

TEST(ProviderSnapshotJSON, KindObjects) {
    const auto both = Kind::decode(Json::parse(R"({"session":{},"weekly":{}})"));
    ASSERT_FALSE(both);
    EXPECT_EQ(both.error().message, "Invalid number of keys found, expected one.");
    EXPECT_FALSE(Kind::decode(Json::parse(R"({})")));
    EXPECT_FALSE(Kind::decode(Json::parse(R"({"model":{}})")));
    EXPECT_FALSE(Kind::decode(Json::parse(R"({"model":{"_0":3}})")));

    const auto opus = Kind::decode(Json::parse(R"({"model":{"_0":"Opus"}})"));
    ASSERT_TRUE(opus);
    EXPECT_EQ(*opus, Kind::model("Opus"));
    const auto withOther = Kind::decode(Json::parse(R"({"weekly":{},"unknown":1})"));
    ASSERT_TRUE(withOther);
    EXPECT_EQ(*withOther, Kind::weekly());
}

TEST(ProviderSnapshotJSON, OneBadRecordFailsTheWholeList) {
    const char* good = R"({"provider":"claude","windows":[],"fetchedAt":1})";
    const char* bad[] = {
        R"({"provider":"Claude","windows":[],"fetchedAt":1})",
        R"({"provider":"claude","fetchedAt":1})",
        R"({"provider":"claude","windows":[],"fetchedAt":"1"})",
        R"({"provider":"claude","windows":[{"kind":{"session":{}}}],"fetchedAt":1})",
        R"({"provider":"claude","windows":[],"fetchedAt":1,"credits":{"usedMinor":1,"exponent":2,"currency":"USD"}})",
        R"({"provider":"claude","windows":[],"fetchedAt":1,"plan":5})",
    };
    ASSERT_TRUE(ProviderSnapshot::decodeList(std::string("[") + good + "]"));
    for (const char* record : bad)
        EXPECT_FALSE(ProviderSnapshot::decodeList(std::string("[") + good + "," + record + "]")) << record;
    EXPECT_FALSE(ProviderSnapshot::decodeList("not json"));
}

TEST(AIProviderID, RawValuesAndTitles) {
    EXPECT_EQ(aiProviderID("antigravity"), AIProviderID::antigravity);
    EXPECT_FALSE(aiProviderID("Codex"));
    EXPECT_EQ(title(AIProviderID::codex), "Codex");
    EXPECT_EQ(rawValue(allAIProviders.front()), "claude");
}

TEST(AIProviderState, Problems) {
    EXPECT_TRUE(AIProviderState::accessDenied("x").isProblem());
    EXPECT_TRUE(AIProviderState::loginExpired().isProblem());
    EXPECT_FALSE(AIProviderState::unavailable("x").isProblem());
    EXPECT_FALSE(AIProviderState::notSignedIn().isProblem());
    EXPECT_NE(AIProviderState::failed("a"), AIProviderState::failed("b"));
}

TEST(AIAccountFingerprint, IsFNV1aInHexWithoutLeadingZeros) {
    EXPECT_EQ(AIAccountFingerprint::make(""), "cbf29ce484222325");
    EXPECT_EQ(AIAccountFingerprint::make("a"), "af63dc4c8601ec8c");
    EXPECT_EQ(AIAccountFingerprint::make("foobar"), "85944171f73967e8");
}

TEST(ProviderCredential, FingerprintPrefersTheAccountAndPrintsRedacted) {
    ProviderCredential credential{"secret-token", Date(100), std::nullopt, std::nullopt};
    EXPECT_EQ(credential.fingerprint(), AIAccountFingerprint::make("secret-token"));
    credential.accountID = "acct";
    EXPECT_EQ(credential.fingerprint(), AIAccountFingerprint::make("acct"));
    std::ostringstream printed;
    printed << credential;
    EXPECT_EQ(printed.str(), "ProviderCredential(<redacted>)");
    EXPECT_FALSE(credential.isExpired(Date(99)));
    EXPECT_TRUE(credential.isExpired(Date(100)));
}

} // namespace providersnapshottests
