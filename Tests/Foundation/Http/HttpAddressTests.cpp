/*
 * Checks how an address is read into what decides where a request goes: its origin, whether that
 * is the loopback host, and whether user info precedes the host. Each table row pairs an input
 * with the expected reading, and a row without an origin must be refused by the parser.
 */
#include "Foundation/Http/HttpAddress.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace harbex;

namespace {

TEST(HttpAddress, ReadsWhereARequestGoes) {
    struct Case {
        std::string url;
        std::optional<std::string> origin; // none: not an address to send to
        bool loopback = false;
        bool userInfo = false;
    };
    // Scheme and host come out in lower case. The origin names its port even where the address
    // leaves it out or empty: 443 for https, 80 for http. An IPv6 host keeps its brackets.
    const std::vector<Case> cases = {
        {"https://api.example.com/v1?q=1", "https://api.example.com:443"},
        {"HTTP://LocalHost:8080", "http://localhost:8080", true},
        {"http://127.0.0.1/x", "http://127.0.0.1:80", true},
        {"http://[::1]:5/", "http://[::1]:5", true},
        {"http://127.0.0.1:/", "http://127.0.0.1:80", true},
        {"http://127.0.0.1#@evil.example/", "http://127.0.0.1:80", true},
        {"http://127.0.0.1?@evil.example/", "http://127.0.0.1:80", true},
        // What comes before "@" names a user, never the host.
        {"http://127.0.0.1:1@evil.example/", "http://evil.example:80", false, true},
        {"https://localhost@evil.example:444/", "https://evil.example:444", false, true},
        {"http://127.0.0.1%2f@evil.example/", "http://evil.example:80", false, true},
        {"http://user:pw@127.0.0.1:9/", "http://127.0.0.1:9", true, true},
        {"http://127.0.0.1.evil.example/", "http://127.0.0.1.evil.example:80"},
        {"http://localhost.example.com", "http://localhost.example.com:80"},
        // Read two ways, or not an address at all.
        {"http://a@b@127.0.0.1/", std::nullopt},
        {"http://127.0.0.1\\@evil.example/", std::nullopt},
        {"http://127.0.0.1 @evil.example/", std::nullopt},
        {"http://%31%32%37.0.0.1/", std::nullopt},
        {"http://127.0.0.1:99999/", std::nullopt},
        {"http://127.0.0.1:80x/", std::nullopt},
        {"http://[::1/", std::nullopt},
        {"http:///x", std::nullopt},
        {"ftp://127.0.0.1/", std::nullopt},
        {"127.0.0.1:80", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto address = HttpAddress::parse(c.url);
        // A mismatch ends the test, so below this line both sides have a value or neither has, and
        // the dereferences are valid.
        ASSERT_EQ(address.has_value(), c.origin.has_value());
        // A refused address has no parts to compare.
        if (!address)
            continue;
        EXPECT_EQ(address->origin(), *c.origin);
        EXPECT_EQ(address->isLoopback(), c.loopback);
        EXPECT_EQ(address->hasUserInfo, c.userInfo);
    }
}

} // namespace
