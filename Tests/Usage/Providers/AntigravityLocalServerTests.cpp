#include "Foundation/MainQueue.h"
#include "ProvidersFixtures.h"
#include "Usage/Providers/AntigravityLocalServer.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const std::string quotaPath = std::string(AntigravityLocalServer::servicePath) + "RetrieveUserQuotaSummary";
const std::string statusPath = std::string(AntigravityLocalServer::servicePath) + "GetUserStatus";

const char* quotaAnswer = R"({"response": {
  "buckets": [{"displayName": "Weekly", "window": "week", "remainingFraction": 0.25}],
  "groups": [{"displayName": "Gemini Pro", "buckets": [{"displayName": "Gemini 3 Pro", "remainingFraction": 1}]}]
}})";

// The local language server as far as we talk to it: it answers only callers that bring its token.
class FakeLanguageServer : public LocalServer {
public:
    FakeLanguageServer(std::string quota, int statusCode, std::string status) {
        auto guarded = [this](std::string body, int code) {
            return [this, body, code](const httplib::Request& request, httplib::Response& response) {
                if (request.get_header_value("X-Codeium-Csrf-Token") != csrfToken) {
                    response.status = 403;
                    return;
                }
                response.status = code;
                response.set_content(body, "application/json");
            };
        };
        route(quotaPath, guarded(std::move(quota), 200));
        route(statusPath, guarded(std::move(status), statusCode));
        start();
    }
    std::string csrfToken = "csrf-123";
};

std::optional<ProviderSnapshot> ask(ManualClock& clock, const AntigravityLocalServer::Endpoint& endpoint,
                                    HttpClient& client) {
    std::optional<std::optional<ProviderSnapshot>> result;
    AntigravityLocalServer::ask(
        endpoint, clock.now(), [&](auto snapshot) { result.emplace(std::move(snapshot)); }, &client);
    EXPECT_TRUE(clock.runUntil([&] { return result.has_value(); }));
    return result ? *result : std::nullopt;
}

} // namespace

TEST(AntigravityLocalServer, QuotaAndPlanBecomeSnapshotWithoutAccount) {
    ManualClock clock;
    HttpClient client(2);
    FakeLanguageServer server(quotaAnswer, 200, R"({"userStatus":{"planInfo":{"planName":"  Pro  "}}})");

    const auto snapshot = ask(clock, {server.url(), server.csrfToken}, client);

    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->provider, AIProviderID::antigravity);
    EXPECT_EQ(snapshot->plan, "Pro");
    EXPECT_EQ(snapshot->fetchedAt, clock.now());
    EXPECT_FALSE(snapshot->account);
    EXPECT_FALSE(snapshot->credits);
    EXPECT_FALSE(snapshot->weeklyShares);
    ASSERT_EQ(snapshot->windows.size(), 2u);
    EXPECT_EQ(snapshot->windows[0].kind, ProviderWindow::Kind::weekly());
    EXPECT_EQ(snapshot->windows[0].usedPercent, 75);
    EXPECT_EQ(snapshot->windows[1].pool, "Gemini Pro");

    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 2u);
    for (const auto& request : seen) {
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.header("X-Codeium-Csrf-Token"), "csrf-123");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
    }
}

TEST(AntigravityLocalServer, MissingStatusLeavesThePlanOut) {
    ManualClock clock;
    HttpClient client(2);
    FakeLanguageServer server(quotaAnswer, 500, "{}");

    const auto snapshot = ask(clock, {server.url(), server.csrfToken}, client);

    ASSERT_TRUE(snapshot);
    EXPECT_FALSE(snapshot->plan);
    EXPECT_EQ(snapshot->windows.size(), 2u);
}

TEST(AntigravityLocalServer, NoQuotaGivesNoSnapshot) {
    ManualClock clock;
    HttpClient client(2);
    FakeLanguageServer empty(R"({"response":{"buckets":[]}})", 200, "{}");
    EXPECT_FALSE(ask(clock, {empty.url(), empty.csrfToken}, client));
    // Without a quota the status is not worth asking for.
    EXPECT_EQ(empty.requests().size(), 1u);

    FakeLanguageServer refusing(quotaAnswer, 200, "{}");
    EXPECT_FALSE(ask(clock, {refusing.url(), "wrong"}, client));

    const std::string stopped = refusing.url();
    refusing.stop();
    EXPECT_FALSE(ask(clock, {stopped, refusing.csrfToken}, client));
}

TEST(AntigravityLocalServer, OnlyThisMachineIsAsked) {
    ManualClock clock;
    HttpClient client(2);
    EXPECT_FALSE(ask(clock, {"http://192.0.2.1:4000", "csrf"}, client));
    EXPECT_FALSE(ask(clock, {"http://127.0.0.1.example.com", "csrf"}, client));
    EXPECT_TRUE(AntigravityLocalServer::isLocal("https://127.0.0.1:50123"));
    EXPECT_TRUE(AntigravityLocalServer::isLocal("http://localhost:50123/"));
    EXPECT_FALSE(AntigravityLocalServer::isLocal("http://localhost.example.com"));
    // The host is what the address names after any user part, not how its text starts.
    for (const char* elsewhere : {"http://127.0.0.1:1@evil.example/", "https://localhost:443@evil.example",
                                  "http://[::1]@evil.example:50123/", "http://127.0.0.1\\@evil.example/"}) {
        EXPECT_FALSE(AntigravityLocalServer::isLocal(elsewhere)) << elsewhere;
        EXPECT_FALSE(ask(clock, {elsewhere, "csrf"}, client)) << elsewhere;
    }
}

// The local server's token goes with every hop of a redirect, so none is followed.
TEST(AntigravityLocalServer, ARedirectIsNotFollowed) {
    ManualClock clock;
    HttpClient client(2);
    FakeLanguageServer elsewhere(quotaAnswer, 200, "{}");
    LocalServer redirecting;
    redirecting.route(quotaPath, [&](const httplib::Request&, httplib::Response& response) {
        response.set_redirect(elsewhere.url() + quotaPath, 307);
    });
    redirecting.start();

    EXPECT_FALSE(ask(clock, {redirecting.url(), elsewhere.csrfToken}, client));
    EXPECT_EQ(redirecting.requests().size(), 1u);
    EXPECT_TRUE(elsewhere.requests().empty());
}
