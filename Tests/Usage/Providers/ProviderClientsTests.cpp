#include "Foundation/MainQueue.h"
#include "ProvidersFixtures.h"
#include "Usage/ProviderModel/AIAccountFingerprint.h"
#include "Usage/Providers/ProviderClients.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

constexpr const char* token = "sk-ant-oat01-very-secret";

const char* claudeAnswer = R"({
  "five_hour": {"utilization": 42.5, "resets_at": "2026-12-21T05:00:00.000Z"},
  "seven_day": {"utilization": 130, "resets_at": "2026-12-25T00:00:00Z"},
  "extra_usage": {"used_credits": 0.125, "monthly_limit": 5000, "is_enabled": true},
  "seven_day_breakdown": {"rows": [{"display_name": "Opus", "percent": 30}, {"display_name": "Haiku", "percent": 0}]}
})";

const char* codexAnswer = R"({
  "plan_type": "plus",
  "rate_limit": {
    "primary_window": {"used_percent": 12, "limit_window_seconds": 18000, "reset_after_seconds": 3600},
    "secondary_window": {"used_percent": 40, "limit_window_seconds": 604800, "reset_at": 1798416000}
  }
})";

class ProviderClientsTest : public ::testing::Test {
protected:
    void SetUp() override {
        configuration.claudeBaseURL = server.url();
        configuration.codexBaseURL = server.url() + "/"; // a trailing slash is no second one
        configuration.client = &client;
    }

    ProviderClients::Result ask(AIProviderID provider, const ProviderCredential& credential) {
        std::optional<ProviderClients::Result> result;
        auto done = [&](ProviderClients::Result answer) { result.emplace(std::move(answer)); };
        if (provider == AIProviderID::claude)
            ProviderClients::claude(credential, clock.now(), done, configuration);
        else
            ProviderClients::codex(credential, clock.now(), done, configuration);
        EXPECT_TRUE(clock.runUntil([&] { return result.has_value(); }));
        if (!result)
            return ProviderClients::Failure::network("no answer");
        return std::move(*result);
    }

    ManualClock clock;
    LocalServer server;
    HttpClient client{2};
    ProviderClients::Configuration configuration;
};

ProviderCredential claudeLogin() { return ProviderCredential{token, std::nullopt, "max", std::nullopt}; }
ProviderCredential codexLogin() { return ProviderCredential{token, std::nullopt, std::nullopt, "account-7"}; }

} // namespace

TEST_F(ProviderClientsTest, ClaudeAnswerBecomesSnapshotWithCreditsSharesPlanAndFingerprint) {
    server.answer("/api/oauth/usage", 200, claudeAnswer);
    server.start();

    const auto result = ask(AIProviderID::claude, claudeLogin());

    ASSERT_TRUE(result.hasValue()) << result.error().description();
    EXPECT_EQ(result->provider, AIProviderID::claude);
    EXPECT_EQ(result->plan, "max");
    EXPECT_EQ(result->fetchedAt, clock.now());
    EXPECT_EQ(result->account, AIAccountFingerprint::make(token));
    ASSERT_EQ(result->windows.size(), 2u);
    EXPECT_EQ(result->windows[0].kind, ProviderWindow::Kind::session());
    EXPECT_EQ(result->windows[0].usedPercent, 42.5);
    EXPECT_EQ(result->windows[1].usedPercent, 100);
    ASSERT_TRUE(result->credits);
    EXPECT_EQ(result->credits->usedMinor, 13);
    EXPECT_EQ(result->credits->limitMinor, 5000);
    ASSERT_TRUE(result->weeklyShares);
    EXPECT_EQ(*result->weeklyShares, (std::vector<ProviderUsageShare>{{"Opus", 30}}));

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].header("Authorization"), std::string("Bearer ") + token);
    EXPECT_EQ(seen[0].header("anthropic-beta"), "oauth-2025-04-20");
}

TEST_F(ProviderClientsTest, CodexAnswerBecomesSnapshotForTheAccount) {
    server.answer("/backend-api/wham/usage", 200, codexAnswer);
    server.start();

    const auto result = ask(AIProviderID::codex, codexLogin());

    ASSERT_TRUE(result.hasValue()) << result.error().description();
    EXPECT_EQ(result->provider, AIProviderID::codex);
    EXPECT_EQ(result->plan, "plus");
    // The account's identifier, not the token, tells Codex accounts apart.
    EXPECT_EQ(result->account, AIAccountFingerprint::make("account-7"));
    ASSERT_EQ(result->windows.size(), 2u);
    EXPECT_EQ(result->windows[0].kind, ProviderWindow::Kind::session());
    EXPECT_EQ(result->windows[0].resetsAt, clock.now() + 3600);
    EXPECT_EQ(result->windows[1].kind, ProviderWindow::Kind::weekly());

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].path, "/backend-api/wham/usage");
    EXPECT_EQ(seen[0].header("Authorization"), std::string("Bearer ") + token);
    EXPECT_EQ(seen[0].header("ChatGPT-Account-Id"), "account-7");
}

TEST_F(ProviderClientsTest, StatusesAndUnusableBodiesBecomeFailures) {
    using Failure = ProviderClients::Failure;
    struct Case {
        std::string name;
        AIProviderID provider;
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        Failure expected;
    };
    const std::vector<Case> cases = {
        {"claude-401", AIProviderID::claude, 401, "{}", {}, Failure::unauthorized()},
        {"codex-403", AIProviderID::codex, 403, "{}", {}, Failure::unauthorized()},
        {"claude-429", AIProviderID::claude, 429, "{}", {{"Retry-After", "120"}}, Failure::rateLimited(120)},
        {"codex-429-date",
         AIProviderID::codex,
         429,
         "{}",
         {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}},
         Failure::rateLimited(std::nullopt)},
        {"claude-500",
         AIProviderID::claude,
         500,
         "{}",
         {},
         Failure::network("The usage service answered with HTTP status 500.")},
        {"claude-array", AIProviderID::claude, 200, "[]", {}, Failure::badResponse()},
        {"claude-text", AIProviderID::claude, 200, "<html>", {}, Failure::badResponse()},
        {"codex-empty", AIProviderID::codex, 200, "{}", {}, Failure::badResponse()},
    };
    for (const Case& item : cases) {
        server.answer("/" + item.name + "/api/oauth/usage", item.status, item.body, item.headers);
        server.answer("/" + item.name + "/backend-api/wham/usage", item.status, item.body, item.headers);
    }
    server.start();

    for (const Case& item : cases) {
        configuration.claudeBaseURL = configuration.codexBaseURL = server.url() + "/" + item.name;
        const auto result = ask(item.provider, item.provider == AIProviderID::claude ? claudeLogin() : codexLogin());
        ASSERT_FALSE(result.hasValue()) << item.name;
        EXPECT_EQ(result.error(), item.expected) << item.name;
        EXPECT_EQ(result.error().description().find(token), std::string::npos) << item.name;
    }
}

TEST_F(ProviderClientsTest, UnreachableServiceIsANetworkFailure) {
    server.answer("/api/oauth/usage", 200, claudeAnswer);
    server.start();
    server.stop();

    const auto result = ask(AIProviderID::claude, claudeLogin());

    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().kind, ProviderClients::Failure::Kind::network);
    EXPECT_FALSE(result.error().message.empty());
    EXPECT_EQ(result.error().message.find(token), std::string::npos);
}

TEST_F(ProviderClientsTest, TokenNeverTravelsOverPlainHttpToAnotherMachine) {
    configuration.claudeBaseURL = "http://usage.example.com";
    const auto result = ask(AIProviderID::claude, claudeLogin());
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().kind, ProviderClients::Failure::Kind::network);

    const std::vector<std::pair<std::string, bool>> urls = {
        {"https://api.example.com", true},
        {"HTTPS://api.example.com", true},
        {"http://127.0.0.1:8080", true},
        {"http://localhost/x", true},
        {"http://[::1]:9", true},
        {"http://127.0.0.1.example.com", false},
        {"http://localhost@example.com", false},
        // The host is what the address names after any user part, not how its text starts.
        {"http://127.0.0.1:1@evil.example/", false},
        {"http://localhost:80@evil.example/api", false},
        {"http://[::1]:9@evil.example", false},
        {"http://127.0.0.1\\@evil.example/", false},
        {"http://evil.example@127.0.0.1:8080/", true},
        {"http://example.com", false},
        {"ftp://127.0.0.1", false},
        {"", false},
    };
    for (const auto& [url, allowed] : urls)
        EXPECT_EQ(ProviderClients::mayCarryToken(url), allowed) << url;
}

// The token goes on only over https: a usage service that sends the request on
// to plain http (here to another server on this machine) is not followed there.
TEST_F(ProviderClientsTest, ARedirectToPlainHttpIsNotFollowed) {
    LocalServer elsewhere;
    elsewhere.answer("/api/oauth/usage", 200, claudeAnswer);
    elsewhere.start();
    server.route("/api/oauth/usage", [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(elsewhere.url() + "/api/oauth/usage");
    });
    server.start();

    const auto result = ask(AIProviderID::claude, claudeLogin());
    ASSERT_FALSE(result.hasValue());
    EXPECT_EQ(result.error().kind, ProviderClients::Failure::Kind::network);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty());
}
