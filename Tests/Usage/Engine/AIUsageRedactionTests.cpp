#include "Foundation/FileSystem.h"
#include "Support/TemporaryFolder.h"
#include "Usage/Engine/AIUsageLog.h"
#include "Usage/Engine/AIUsageRedaction.h"

#include <gtest/gtest.h>

using namespace harbex;

namespace {

const char* const secrets[] = {"sk-ant-oat01-AbCdEfGhIjKlMnOpQrStUv", "eyJhbGciOi.eyJzdWIiOiIxMjM0.c2lnbmF0dXJl",
                               "csrf-9f8e7d6c5b4a", "ya29.a0AfB_byC0ffee0123456789"};

} // namespace

TEST(AIUsageRedaction, SecretsLeaveTheTextAndTheRestStays) {
    const std::pair<std::string, std::string> cases[] = {
        {"GET /usage Authorization: Bearer sk-ant-oat01-AbCdEfGhIjKlMnOpQrStUv",
         "GET /usage Authorization: Bearer [redacted]"},
        {R"({"access_token":"abc123def456","refresh_token": "r-987654321","expires_in":3600})",
         R"({"access_token":"[redacted]","refresh_token": "[redacted]","expires_in":3600})"},
        {"x-csrf-token: csrf-9f8e7d6c5b4a; path=/", "x-csrf-token: [redacted]; path=/"},
        {"csrfToken=csrf-9f8e7d6c5b4a&lang=en", "csrfToken=[redacted]&lang=en"},
        {"Cookie: sessionKey=sk-ant-sid01-XyZ0123456789abcdefghij", "Cookie: [redacted]"},
        {"token eyJhbGciOi.eyJzdWIiOiIxMjM0.c2lnbmF0dXJl expired", "token [redacted] expired"},
        {"key ya29.a0AfB_byC0ffee0123456789 refused", "key [redacted] refused"},
        // Usage texts are not secrets.
        {"scan: 12 requests, input_tokens 500, 3 tokens: 1.2K", "scan: 12 requests, input_tokens 500, 3 tokens: 1.2K"},
        {"helper installed (QZ.Harbex.ai-usage-helper.plist)", "helper installed (QZ.Harbex.ai-usage-helper.plist)"},
    };
    for (const auto& [text, redacted] : cases)
        EXPECT_EQ(AIUsageRedaction::redact(text), redacted) << text;
}

TEST(AIUsageRedaction, TheLogNeverHoldsASecret) {
    harbex::testing::TemporaryFolder folder;
    AIUsageLog log(folder.path + "/AI Usage.log", "app");
    log.write("claude ask failed: 401 for Authorization: Bearer sk-ant-oat01-AbCdEfGhIjKlMnOpQrStUv");
    log.write(std::string("answer {\"csrf_token\":\"csrf-9f8e7d6c5b4a\",\"id_token\":\"") + secrets[1] + "\"}");
    log.write("codex refresh with ya29.a0AfB_byC0ffee0123456789");
    const std::string text = FileSystem::readFile(log.url()).valueOr("");
    for (const char* secret : secrets)
        EXPECT_EQ(text.find(secret), std::string::npos) << secret;
    EXPECT_NE(text.find("claude ask failed: 401 for Authorization: Bearer [redacted]"), std::string::npos) << text;
}
