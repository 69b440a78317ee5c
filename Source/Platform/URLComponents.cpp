/*
 * Turns URL text into parts and back, and does the same for file paths. Parsing splits at the
 * delimiters first and decodes each piece afterwards, so an escaped delimiter stays data inside
 * its piece; writing encodes each piece before joining them. The percent helpers at the top carry
 * both directions and work on bytes, not characters. Nothing here keeps state, and malformed input
 * comes back as an empty optional, not as a partial result.
 */
#include "Platform/URLComponents.h"

#include "Foundation/Hex.h"

#include <cctype>

namespace harbex {

namespace {

// Takes an unsigned char because isalnum is undefined for the negative values a plain char can
// have from 0x80 up.
bool isUnreserved(unsigned char character) {
    return std::isalnum(character) || character == '-' || character == '.' || character == '_' || character == '~';
}

// A letter first, then letters, digits, "+", "-" or ".": "x-a+b" passes, "1a" and the empty string
// do not.
bool isValidScheme(std::string_view scheme) {
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front())))
        return false;
    for (unsigned char character : scheme) {
        if (!std::isalnum(character) && character != '+' && character != '-' && character != '.')
            return false;
    }
    return true;
}

} // namespace

// "%" is encoded like other bytes unless `allowed` names it, so text that is already encoded is
// encoded again: "%20" becomes "%2520".
std::string URLText::percentEncoded(std::string_view text, std::string_view allowed) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string result;
    for (unsigned char character : text) {
        if (isUnreserved(character) || allowed.find(static_cast<char>(character)) != std::string_view::npos) {
            result += static_cast<char>(character);
            continue;
        }
        // The high four bits give the first digit, the low four the second: a space (0x20) becomes
        // "%20", and the two UTF-8 bytes of "é" become "%C3%A9".
        result += '%';
        result += digits[character >> 4];
        result += digits[character & 0xF];
    }
    return result;
}

std::optional<std::string> URLText::percentDecoded(std::string_view text) {
    std::string result;
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '%') {
            result += text[index];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so 0 + 2 >= 2 refuses it, while
        // "%41" goes on and gives "A".
        if (index + 2 >= text.size())
            return std::nullopt;
        const int high = hexDigitValue(text[index + 1]);
        const int low = hexDigitValue(text[index + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        result += static_cast<char>(high * 16 + low);
        index += 2;
    }
    return result;
}

std::string URLText::fileURL(std::string_view path, bool isDirectory) {
    // "?", "#" and "%" are left out of the allowed bytes, since filePath cuts at the first two and
    // decodes the third: a file "a#b" is written "a%23b" and reads back whole.
    std::string url = "file://" + percentEncoded(path, "/!$&'()*+,;=:@");
    if (isDirectory && !url.ends_with("/"))
        url += '/';
    return url;
}

std::optional<std::string> URLText::filePath(std::string_view urlOrPath) {
    constexpr std::string_view scheme = "file://";
    if (!urlOrPath.starts_with(scheme))
        return urlOrPath.starts_with("/") ? std::optional<std::string>(std::string(urlOrPath)) : std::nullopt;
    std::string_view rest = urlOrPath.substr(scheme.size());
    if (rest.starts_with("localhost"))
        rest.remove_prefix(std::string_view("localhost").size());
    if (!rest.starts_with("/"))
        return std::nullopt;
    // Cut before decoding, so that "%3F" and "%23" remain part of the file name.
    if (auto end = rest.find_first_of("?#"); end != std::string_view::npos)
        rest = rest.substr(0, end);
    auto path = percentDecoded(rest);
    if (path && path->find('\0') != std::string::npos)
        return std::nullopt; // the system would read only up to the NUL
    return path;
}

namespace {

// A NUL inside a decoded part would cut a path short wherever it reaches the
// system ("/Users/me%00/anything" names "/Users/me"): such a URL is refused.
std::optional<std::string> decodedPart(std::string_view text) {
    auto decoded = URLText::percentDecoded(text);
    if (!decoded || decoded->find('\0') != std::string::npos)
        return std::nullopt;
    return decoded;
}

} // namespace

std::optional<URLComponents> URLComponents::parse(std::string_view text) {
    // Checks the raw text only; an escaped space or control character passes here and is decoded
    // later.
    for (unsigned char character : text) {
        if (character <= 0x20 || character == 0x7F)
            return std::nullopt;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || !isValidScheme(text.substr(0, colon)))
        return std::nullopt;

    URLComponents components;
    components.scheme = std::string(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    // The fragment goes first, because a "?" after the "#" belongs to it and must not start a
    // query.
    if (auto hash = rest.find('#'); hash != std::string_view::npos)
        rest = rest.substr(0, hash);
    std::string_view query;
    bool hasQuery = false;
    if (auto question = rest.find('?'); question != std::string_view::npos) {
        query = rest.substr(question + 1);
        rest = rest.substr(0, question);
        hasQuery = true;
    }
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        // The host ends at the first literal "/" or, when slash is npos, at the end of the text.
        auto host = decodedPart(rest.substr(0, slash));
        if (!host)
            return std::nullopt;
        components.host = std::move(*host);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    auto path = decodedPart(rest);
    if (!path)
        return std::nullopt;
    components.path = std::move(*path);

    // "path=a%26b&x" gives the items ("path", "a&b") and ("x", none). A bare "?" still gives one
    // item, with an empty name and no value, which string() writes back as "?".
    while (hasQuery) {
        const auto ampersand = query.find('&');
        std::string_view item = query.substr(0, ampersand);
        // The first "=" alone separates name and value: "a=b=c" gives the value "b=c".
        const auto equals = item.find('=');
        auto name = decodedPart(item.substr(0, equals));
        if (!name)
            return std::nullopt;
        URLQueryItem queryItem{std::move(*name), std::nullopt};
        if (equals != std::string_view::npos) {
            auto value = decodedPart(item.substr(equals + 1));
            if (!value)
                return std::nullopt;
            queryItem.value = std::move(*value);
        }
        components.queryItems.push_back(std::move(queryItem));
        if (ampersand == std::string_view::npos)
            break;
        query = query.substr(ampersand + 1);
    }
    return components;
}

std::string URLComponents::string() const {
    std::string text = scheme + ":";
    if (host)
        text += "//" + URLText::percentEncoded(*host, "");
    else if (path.starts_with("//"))
        text += "//"; // an empty authority, or the path's start would read as a host
    text += URLText::percentEncoded(path, "/");
    for (std::size_t index = 0; index < queryItems.size(); ++index) {
        text += index == 0 ? "?" : "&";
        text += URLText::percentEncoded(queryItems[index].name, "/");
        // An empty value keeps its "=", so "a=" and "a" stay different items after a round trip.
        if (queryItems[index].value)
            text += "=" + URLText::percentEncoded(*queryItems[index].value, "/");
    }
    return text;
}

std::vector<std::string> URLComponents::values(std::string_view name) const {
    std::vector<std::string> found;
    for (const auto& item : queryItems) {
        if (item.name == name && item.value)
            found.push_back(*item.value);
    }
    return found;
}

} // namespace harbex
