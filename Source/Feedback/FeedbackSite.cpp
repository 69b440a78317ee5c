/*
 * Works out the base address of the feedback service from a local test setting or, failing that,
 * from the update feed's folder. Every candidate goes through host before it is used, and
 * appending then joins paths to the result.
 */
#include "Feedback/FeedbackSite.h"

#include "Platform/MainBundle.h"
#include "Platform/SoftwareUpdater.h"

#include <algorithm>

namespace harbex::FeedbackSite {

namespace {

std::optional<std::string_view> scheme(std::string_view url) {
    auto colon = url.find("://");
    if (colon == std::string_view::npos)
        return std::nullopt;
    return url.substr(0, colon);
}

bool hasNoSpaceOrControl(std::string_view url) {
    return std::none_of(url.begin(), url.end(),
                        [](char c) { return static_cast<unsigned char>(c) <= 0x20 || c == 0x7f; });
}

} // namespace

std::optional<std::string> host(std::string_view url) {
    auto kind = scheme(url);
    // The comparison is exact, so a scheme in capitals gives none.
    if (!kind || (*kind != "http" && *kind != "https") || !hasNoSpaceOrControl(url))
        return std::nullopt;
    std::string_view rest = url.substr(kind->size() + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    // Cutting the user part first matters: in "name:80@server:443" the colon search below would
    // otherwise stop at "name".
    if (auto at = rest.rfind('@'); at != std::string_view::npos)
        rest.remove_prefix(at + 1);
    // A bracketed IPv6 host has colons of its own, so it is taken up to its bracket: "[::1]:8080"
    // gives "[::1]".
    if (rest.starts_with('['))
        return std::string(rest.substr(0, rest.find(']') + 1));
    rest = rest.substr(0, rest.find(':'));
    if (rest.empty())
        return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> site(const UserDefaults& defaults, const std::optional<std::string>& feedAddress) {
    if (auto test = FeedbackSettings::feedbackTestSite.string(defaults)) {
        // A test site with another host is passed over and the feed decides. An accepted one is
        // returned as written, not cut to its folder.
        auto testHost = host(*test);
        if (testHost && (*testHost == "localhost" || *testHost == "127.0.0.1"))
            return *test;
    }
    if (!feedAddress || scheme(*feedAddress) != std::optional<std::string_view>("https") || !host(*feedAddress))
        return std::nullopt;
    std::string_view feed = *feedAddress;
    // The query goes first, as it may hold slashes: "/updates/feed.xml?a/b" must give "/updates/".
    feed = feed.substr(0, feed.find_first_of("?#"));
    auto slash = feed.rfind('/');
    // Starts after the scheme's own slashes. A feed with no path has no slash there and gets one
    // added.
    const auto authorityEnd = feed.find('/', std::string_view("https://").size());
    if (slash == std::string_view::npos || authorityEnd == std::string_view::npos || slash < authorityEnd)
        return std::string(feed) + "/";
    return std::string(feed.substr(0, slash + 1));
}

std::optional<std::string> current() {
    return site(*UserDefaults::standard(), MainBundle::infoString(SoftwareUpdater::feedAddressKey));
}

std::string appending(std::string_view base, std::string_view path) {
    std::string result(base);
    while (path.starts_with('/'))
        path.remove_prefix(1);
    if (!result.ends_with('/'))
        result += '/';
    return result + std::string(path);
}

} // namespace harbex::FeedbackSite
