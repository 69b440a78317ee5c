/*
 * Works out which apps are marked as newly installed or updated by comparing their versions with
 * those seen last time, and converts marks and seen versions to and from their stored forms.
 * update() returns the new marks together with the versions to pass in as seen on the next call;
 * acknowledging() takes away marks once a view has been opened. No state is kept here. The two
 * readers differ on bad input: decode() skips a single mark, while seenFrom() gives up the whole
 * map.
 */
#include "Dock/Launchpad/AppsFolderMarks.h"

#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"

namespace harbex::AppsFolderMarks {

namespace {

// These texts are stored, and statusNamed() must accept exactly the same ones; changing one loses
// the marks saved under it.
const char* statusText(AppStatus status) {
    switch (status) {
    case AppStatus::normal: return "normal";
    case AppStatus::newlyInstalled: return "newlyInstalled";
    case AppStatus::recentlyUpdated: return "recentlyUpdated";
    }
    return "normal";
}

std::optional<AppStatus> statusNamed(const std::string& text) {
    if (text == "normal")
        return AppStatus::normal;
    if (text == "newlyInstalled")
        return AppStatus::newlyInstalled;
    if (text == "recentlyUpdated")
        return AppStatus::recentlyUpdated;
    return std::nullopt;
}

} // namespace

// Version "2.1" with build "40" gives "2.1|40". With both missing the key is just "|", which
// update() takes as an unknown version.
std::string versionKey(const std::optional<std::string>& version, const std::optional<std::string>& build) {
    return version.value_or("") + "|" + build.value_or("");
}

Update update(const std::vector<std::pair<std::string, std::string>>& apps, const std::optional<SeenVersions>& seen,
              const AppsFolderMarkMap& marks, Date now) {
    // Holds only the apps present now. One that is removed and later returns, with an update in
    // between, is therefore new again.
    SeenVersions current;
    for (const auto& [id, key] : apps)
        current[id] = key;
    // Without earlier versions this call only sets the baseline; otherwise every app would be
    // marked as newly installed at once.
    if (!seen)
        return {{}, current};

    AppsFolderMarkMap kept;
    for (const auto& [id, mark] : marks) {
        // Marks of apps that are gone are dropped, and so is a mark exactly markLifetime old.
        if (current.contains(id) && now - mark.since < markLifetime)
            kept[id] = mark;
    }
    for (const auto& [id, key] : apps) {
        auto previous = seen->find(id);
        if (previous == seen->end()) {
            // An existing mark keeps its original time, so its lifetime isn't restarted.
            if (!kept.contains(id))
                kept[id] = {AppStatus::newlyInstalled, now};
            continue;
        }
        if (previous->second == key)
            continue;
        // Nothing was known of the version before (an entry read by an
        // earlier build that took no version from it): nothing to compare.
        if (previous->second == versionKey(std::nullopt, std::nullopt))
            continue;
        // The system updates its own apps with the OS; those are not news.
        if (SystemPaths::unresolve(id).starts_with("/System/"))
            continue;
        // Newly installed outranks updated: an app updated while still marked new keeps that mark
        // and its time. A further update of an app already marked updated does restart the time.
        auto mark = kept.find(id);
        if (mark != kept.end() && mark->second.status == AppStatus::newlyInstalled)
            continue;
        kept[id] = {AppStatus::recentlyUpdated, now};
    }
    return {kept, current};
}

AppsFolderMarkMap acknowledging(const AppsFolderMarkMap& marks, Date viewOpenedAt) {
    AppsFolderMarkMap kept;
    for (const auto& [id, mark] : marks) {
        // A mark set up to acknowledgeGrace after the view opened still counts as seen and goes;
        // only later ones stay.
        if (mark.since > viewOpenedAt + acknowledgeGrace)
            kept[id] = mark;
    }
    return kept;
}

PlistValue::Data encode(const AppsFolderMarkMap& marks) {
    Json object = Json::object();
    for (const auto& [id, mark] : marks)
        object[id] = Json{{"status", statusText(mark.status)}, {"since", mark.since.secondsSinceReferenceDate()}};
    const std::string text = compactText(object);
    return PlistValue::Data(text.begin(), text.end());
}

std::optional<AppsFolderMarkMap> decode(const PlistValue::Data& data) {
    auto parsed = parseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    AppsFolderMarkMap marks;
    // Mark by mark: one unreadable record costs only its own dot, not every other.
    for (const auto& [id, value] : parsed->items()) {
        if (!value.is_object() || !value.contains("status") || !value.contains("since"))
            continue;
        const Json& status = value["status"];
        const Json& since = value["since"];
        if (!status.is_string() || !since.is_number())
            continue;
        // A status text that isn't known drops the mark instead of falling back to normal.
        auto parsedStatus = statusNamed(status.get<std::string>());
        if (!parsedStatus)
            continue;
        marks[id] = {*parsedStatus, Date::fromReferenceDate(since.get<double>())};
    }
    return marks;
}

// No value makes update() start a fresh baseline without marking anything.
std::optional<SeenVersions> seenFrom(const std::optional<PlistValue>& value) {
    if (!value)
        return std::nullopt;
    const auto* dictionary = value->getIf<PlistValue::Dictionary>();
    if (!dictionary)
        return std::nullopt;
    SeenVersions seen;
    for (const auto& [key, entry] : *dictionary) {
        const auto* text = entry.getIf<std::string>();
        // Skipping just this entry would leave its app out of the map, and update() would then
        // mark it as newly installed.
        if (!text)
            return std::nullopt;
        seen[key] = *text;
    }
    return seen;
}

// An empty map becomes an empty dictionary, which seenFrom() reads back as known but empty. That
// differs from no value: update() would then mark every app as new.
PlistValue::Dictionary plist(const SeenVersions& seen) {
    PlistValue::Dictionary dictionary;
    for (const auto& [key, value] : seen)
        dictionary[key] = value;
    return dictionary;
}

} // namespace harbex::AppsFolderMarks
