/*
 * Splits an http or https URL into scheme, host and port, and refuses what it cannot read in one
 * way. The parser isolates the authority, drops user info, separates host from port and lowercases
 * the host, so the loopback test and the origin key can work on plain text. Each failed check ends
 * the parse with no address.
 */
#include "Foundation/Http/HttpAddress.h"

#include <algorithm>

namespace harbex {

namespace {

std::string lowercased(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return result;
}

bool isHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

bool isIPv6Character(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.';
}

std::optional<int> portNumber(std::string_view digits, int schemePort) {
    if (digits.empty())
        return schemePort;
    if (digits.size() > 5 || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int port = 0;
    for (const char c : digits)
        port = port * 10 + (c - '0');
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

std::optional<HttpAddress> HttpAddress::parse(std::string_view url) {
    const auto separator = url.find("://");
    if (separator == std::string_view::npos)
        return std::nullopt;
    HttpAddress address;
    address.scheme = lowercased(url.substr(0, separator));
    int schemePort = 0;
    if (address.scheme == "http")
        schemePort = 80;
    else if (address.scheme == "https")
        schemePort = 443;
    else
        return std::nullopt;

    std::string_view authority = url.substr(separator + 3);
    // Cutting here first keeps an "@" or ":" in the path or query from being taken for part of the
    // authority.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (std::any_of(authority.begin(), authority.end(), [](char c) {
            // Without the cast, bytes from 0x80 up would be negative where char is signed and be
            // refused as control characters.
            const auto byte = static_cast<unsigned char>(c);
            return byte <= 0x20 || byte == 0x7f || c == '\\';
        }))
        return std::nullopt;
    if (const auto at = authority.find('@'); at != std::string_view::npos) {
        if (authority.find('@', at + 1) != std::string_view::npos)
            return std::nullopt;
        address.hasUserInfo = true;
        authority.remove_prefix(at + 1);
    }

    std::string_view host;
    std::string_view rest;
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        // A closing bracket at index 1 means "[]", with no address inside.
        if (close == std::string_view::npos || close < 2)
            return std::nullopt;
        host = authority.substr(0, close + 1);
        if (!std::all_of(host.begin() + 1, host.end() - 1, isIPv6Character))
            return std::nullopt;
        rest = authority.substr(close + 1);
    } else {
        // An unbracketed "::1" has its first colon at 0, which leaves an empty host that is
        // refused below.
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (!std::all_of(host.begin(), host.end(), isHostCharacter))
            return std::nullopt;
        rest = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
    }
    if (host.empty())
        return std::nullopt;
    // Only the bracketed form can fail here, as in "[::1]x".
    if (!rest.empty() && !rest.starts_with(':'))
        return std::nullopt;
    const auto port = portNumber(rest.empty() ? rest : rest.substr(1), schemePort);
    if (!port)
        return std::nullopt;
    address.host = lowercased(host);
    address.port = *port;
    return address;
}

bool HttpAddress::isLoopback() const { return host == "127.0.0.1" || host == "[::1]" || host == "localhost"; }

std::string HttpAddress::origin() const { return scheme + "://" + host + ":" + std::to_string(port); }

} // namespace harbex
