#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Where an http or https address sends a request: its scheme, host and port,
// read the strict way. An address whose authority could be read two ways (a
// backslash, a space or control character, a percent sign in the host, more
// than one "@") gives none, so that what is checked here is where the
// request goes: "http://127.0.0.1:1@evil.example/" is a request to evil.example.
struct HttpAddress {
    std::string scheme; // "http" or "https", in lower case
    std::string host;   // in lower case; an IPv6 address keeps its brackets ("[::1]")
    int port = 0;       // the scheme's own (80, 443) when none is written
    bool hasUserInfo = false;

    static std::optional<HttpAddress> parse(std::string_view url);

    // 127.0.0.1, [::1] or localhost: this machine, whatever the port.
    bool isLoopback() const;
    // The scheme, host and port, the one key of a service: "https://api.example:443".
    std::string origin() const;
};

} // namespace harbex
