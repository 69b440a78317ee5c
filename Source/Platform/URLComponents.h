#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace harbex {

struct URLQueryItem {
    std::string name;
    std::optional<std::string> value; // none for an item without "="

    bool operator==(const URLQueryItem&) const = default;
};

// A URL taken apart the way the product reads its own scheme
// ("harbex://add?path=%2FApplications%2FMail.app"): scheme as written (case
// kept, so callers compare it exactly), host, path and the query items with
// their names and values percent-decoded. "+" stays a plus sign.
struct URLComponents {
    std::string scheme;
    std::optional<std::string> host;
    std::string path;
    std::vector<URLQueryItem> queryItems;

    // None for text that is no URL: no valid scheme, white space or control
    // characters, or a broken percent escape.
    static std::optional<URLComponents> parse(std::string_view text);

    // The URL as text, query names and values percent-encoded (every byte but
    // letters, digits and "-._~/").
    std::string string() const;

    // The values of every query item with this name that has one, in order.
    std::vector<std::string> values(std::string_view name) const;
};

namespace URLText {

// Every byte outside `allowed` (and outside letters, digits and "-._~") as %XX.
std::string percentEncoded(std::string_view text, std::string_view allowed);
// %XX escapes decoded; none when an escape is broken.
std::optional<std::string> percentDecoded(std::string_view text);

// "file://" and the path percent-encoded, with a trailing "/" for a folder.
std::string fileURL(std::string_view path, bool isDirectory);
// The path of a "file://" URL (with or without "localhost") or a plain
// absolute path as it is; none for anything else.
std::optional<std::string> filePath(std::string_view urlOrPath);

} // namespace URLText

} // namespace harbex
