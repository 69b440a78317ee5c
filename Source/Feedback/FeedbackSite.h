#pragma once

#include "Feedback/FeedbackSettings.h"
#include "Foundation/UserDefaults.h"

#include <optional>
#include <string>
#include <string_view>

namespace harbex {

// Where the feedback web service lives: beside the update feed (the feed's
// folder, over HTTPS only), or, for a developer running the service on their
// own machine, at "feedbackTestSite" when its host is exactly "localhost" or
// "127.0.0.1". Read afresh on every call.
namespace FeedbackSite {

std::optional<std::string> site(const UserDefaults& defaults, const std::optional<std::string>& feedAddress);
// The application's defaults and its Info.plist's update feed.
std::optional<std::string> current();

// "a/b" appended to the base as path components: one "/" between them.
std::string appending(std::string_view base, std::string_view path);
// The host of an http(s) URL (after any user part, before the port); none otherwise.
std::optional<std::string> host(std::string_view url);

} // namespace FeedbackSite

} // namespace harbex
