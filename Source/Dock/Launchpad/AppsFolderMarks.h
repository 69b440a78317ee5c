#pragma once

#include "Foundation/Date.h"
#include "Foundation/PropertyList.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace harbex {

enum class AppStatus { normal, newlyInstalled, recentlyUpdated };

// A new or updated mark and the time of the scan that made it.
struct AppsFolderMark {
    AppStatus status = AppStatus::normal;
    Date since;

    bool operator==(const AppsFolderMark&) const = default;
};

using AppsFolderMarkMap = std::map<std::string, AppsFolderMark>;
using SeenVersions = std::map<std::string, std::string>; // app id (or bundle id) to version key

// The pure rules of new and updated marks.
namespace AppsFolderMarks {

inline constexpr double markLifetime = 604'800; // seconds: seven days
inline constexpr double acknowledgeGrace = 3;   // seconds after the launcher opened

// "version|build", each empty when missing.
std::string versionKey(const std::optional<std::string>& version, const std::optional<std::string>& build);

struct Update {
    AppsFolderMarkMap marks;
    SeenVersions seen;
};
// `apps` are (id, version key) pairs in scan order; `seen` is none before the first scan ever.
Update update(const std::vector<std::pair<std::string, std::string>>& apps, const std::optional<SeenVersions>& seen,
              const AppsFolderMarkMap& marks, Date now);

// The marks left once the user has seen a launcher opened at `viewOpenedAt`.
AppsFolderMarkMap acknowledging(const AppsFolderMarkMap& marks, Date viewOpenedAt);

// The stored form: one JSON object of app id to {"status", "since"}, dates in
// seconds since 2001. Decoding reads mark by mark and skips a record it cannot
// read; none only when the value is no JSON object at all.
PlistValue::Data encode(const AppsFolderMarkMap& marks);
std::optional<AppsFolderMarkMap> decode(const PlistValue::Data& data);

// A text-to-text dictionary, or none for another form.
std::optional<SeenVersions> seenFrom(const std::optional<PlistValue>& value);
PlistValue::Dictionary plist(const SeenVersions& seen);

} // namespace AppsFolderMarks

} // namespace harbex
