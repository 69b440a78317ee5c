#include "Platform/Keychain.h"
#include "ProvidersFixtures.h"
#include "Usage/Providers/ProviderCredentials.h"

#include <gtest/gtest.h>
#include <map>

using namespace harbex;

namespace providercredentialstests {

using Case = ProviderCredentials::Outcome::Case;
using KeychainRead = ProviderCredentials::KeychainRead;

const Date now(1797811200.0);

std::string claudeLogin(const std::string& token, double expiresAtMilliseconds) {
    return R"({"claudeAiOauth":{"accessToken":")" + token + R"(","expiresAt":)" +
           std::to_string(static_cast<long long>(expiresAtMilliseconds)) + R"(,"subscriptionType":"max"}})";
}

// A Codex token whose payload expires at `exp` (base64url, padding left off as the tool writes it).
std::string codexLogin(const std::string& payloadBase64, const std::string& account) {
    return R"({"tokens":{"access_token":"eyJhbGciOiJub25lIn0.)" + payloadBase64 + R"(.sig","account_id":")" + account +
           R"("}})";
}
// {"exp":1797900000}
const std::string laterPayload = "eyJleHAiOjE3OTc5MDAwMDB9";
// {"exp":1797000000}
const std::string earlierPayload = "eyJleHAiOjE3OTcwMDAwMDB9";

// A Keychain that answers from a table and counts its reads.
struct FakeKeychain {
    std::map<std::string, KeychainRead> items;
    int reads = 0;
    std::optional<bool> lastPrompt;

    ProviderCredentials::KeychainReader reader() {
        return [this](const std::string& service, bool prompt) {
            ++reads;
            lastPrompt = prompt;
            const auto found = items.find(service);
            return found == items.end() ? KeychainRead{} : found->second;
        };
    }
};

KeychainRead found(std::string bytes) { return {KeychainRead::Case::found, std::move(bytes), {}}; }

TEST(ProviderCredentials, ClaudeFileFromHomeOrConfigFolder) {
    ProvidersHome home;
    FakeKeychain keychain;
    EXPECT_EQ(ProviderCredentials::claude(true, false, now, keychain.reader()).kind, Case::notFound);

    home.write(".claude/.credentials.json", claudeLogin("home-token", (now.secondsSince1970 + 3600) * 1000));
    auto outcome = ProviderCredentials::claude(true, false, now, keychain.reader());
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accessToken, "home-token");
    EXPECT_EQ(outcome.credential->plan, "max");
    EXPECT_EQ(outcome.source, "~/.claude/.credentials.json");
    EXPECT_EQ(keychain.reads, 1); // only for the first, file-less read

    home.write("config/.credentials.json", claudeLogin("config-token", 0));
    const harbex::testing::ScopedEnvironment config("CLAUDE_CONFIG_DIR", home.path + "/config");
    outcome = ProviderCredentials::claude(false, false, now, keychain.reader());
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accessToken, "config-token");
    EXPECT_EQ(outcome.source, "~/config/.credentials.json");
}

TEST(ProviderCredentials, KeychainOnlyWhenAllowedAndWithItsPromptSetting) {
    ProvidersHome home;
    FakeKeychain keychain;
    keychain.items[ProviderCredentials::claudeKeychainService] =
        found(claudeLogin("keychain-token", (now.secondsSince1970 + 60) * 1000));

    EXPECT_EQ(ProviderCredentials::claude(false, true, now, keychain.reader()).kind, Case::notFound);
    EXPECT_EQ(keychain.reads, 0);

    const auto outcome = ProviderCredentials::claude(true, true, now, keychain.reader());
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accessToken, "keychain-token");
    EXPECT_NE(outcome.source.find("Keychain"), std::string::npos);
    EXPECT_EQ(keychain.lastPrompt, true);

    keychain.items[ProviderCredentials::claudeKeychainService] = {KeychainRead::Case::needsPermission, {}, {}};
    EXPECT_EQ(ProviderCredentials::claude(true, false, now, keychain.reader()).kind, Case::needsPermission);
    keychain.items[ProviderCredentials::claudeKeychainService] = {KeychainRead::Case::denied, {}, "refused"};
    const auto denied = ProviderCredentials::claude(true, false, now, keychain.reader());
    EXPECT_EQ(denied.kind, Case::denied);
    EXPECT_EQ(denied.message, "refused");
}

TEST(ProviderCredentials, ExpiredFileGivesWayToAFreshKeychainLogin) {
    ProvidersHome home;
    FakeKeychain keychain;
    home.write(".claude/.credentials.json", claudeLogin("old-token", (now.secondsSince1970 - 1) * 1000));

    auto outcome = ProviderCredentials::claude(true, false, now, keychain.reader());
    EXPECT_EQ(outcome.kind, Case::expired);
    EXPECT_EQ(outcome.source, "~/.claude/.credentials.json");
    EXPECT_FALSE(outcome.credential);

    keychain.items[ProviderCredentials::claudeKeychainService] =
        found(claudeLogin("fresh-token", (now.secondsSince1970 + 60) * 1000));
    outcome = ProviderCredentials::claude(true, false, now, keychain.reader());
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accessToken, "fresh-token");
}

TEST(ProviderCredentials, UnusableFileCountsAsNoLogin) {
    ProvidersHome home;
    FakeKeychain keychain;
    home.write(".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":""}})");
    EXPECT_EQ(ProviderCredentials::claude(true, false, now, keychain.reader()).kind, Case::notFound);

    home.write(".codex/auth.json", R"({"OPENAI_API_KEY":"sk-x","tokens":null})");
    EXPECT_EQ(ProviderCredentials::codex(true, false, now, keychain.reader()).kind, Case::notFound);
}

TEST(ProviderCredentials, UnreadableFileIsDeniedWithoutItsContents) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    ProvidersHome home;
    FakeKeychain keychain;
    home.write(".claude/.credentials.json", claudeLogin("hidden-token", 0), std::filesystem::perms::none);
    const auto outcome = ProviderCredentials::claude(true, false, now, keychain.reader());
    EXPECT_EQ(outcome.kind, Case::denied);
    EXPECT_EQ(outcome.message.find("hidden-token"), std::string::npos);
}

TEST(ProviderCredentials, CodexFoldersInOrderWithExpiryFromTheToken) {
    ProvidersHome home;
    FakeKeychain keychain;
    home.write(".config/codex/auth.json", codexLogin(laterPayload, "config-account"));
    auto outcome = ProviderCredentials::codex(false, false, now, keychain.reader());
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accountID, "config-account");
    EXPECT_EQ(outcome.credential->expiresAt, Date(1797900000));
    EXPECT_EQ(outcome.source, "~/.config/codex/auth.json");

    home.write(".codex/auth.json", codexLogin(earlierPayload, "home-account"));
    outcome = ProviderCredentials::codex(false, false, now, keychain.reader());
    EXPECT_EQ(outcome.kind, Case::expired);
    EXPECT_EQ(outcome.source, "~/.codex/auth.json");

    // CODEX_HOME alone counts once it is set.
    const harbex::testing::ScopedEnvironment codexHome("CODEX_HOME", home.path + "/elsewhere");
    EXPECT_EQ(ProviderCredentials::codex(false, false, now, keychain.reader()).kind, Case::notFound);
    home.write("elsewhere/auth.json", codexLogin(laterPayload, "moved-account"));
    outcome = ProviderCredentials::codex(false, false, now, keychain.reader());
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accountID, "moved-account");
}

TEST(ProviderCredentials, UserKeychainReadsTheSimulatedItemsUnderTheLoginName) {
    ProvidersHome home;
    const std::string login = codexLogin(laterPayload, "keychain-account");
    ASSERT_TRUE(Keychain::user().setGenericPassword(ProviderCredentials::codexKeychainService, "tester",
                                                    Keychain::Secret(login.begin(), login.end())));

    EXPECT_EQ(ProviderCredentials::codex(false, false, now).kind, Case::notFound);
    const auto outcome = ProviderCredentials::codex(true, false, now);
    ASSERT_EQ(outcome.kind, Case::found);
    EXPECT_EQ(outcome.credential->accountID, "keychain-account");
    EXPECT_EQ(outcome.source, "the Keychain item “Codex Auth”");
    EXPECT_EQ(ProviderCredentials::claude(true, false, now).kind, Case::notFound);
}

} // namespace providercredentialstests
