/*
 * Turns dock profiles into JSON text and back, and recognises the Finder's slot in an entry list.
 * Decoding is all or nothing: decodeList parses the text and passes each element to fromJson, and
 * the first bad one ends the call with its error, so a caller gets the complete list or none of
 * it. Colours are written and read through one name table, which keeps both directions in step.
 */
#include "Dock/Core/DockProfile.h"

#include "Foundation/Json.h"
#include "Platform/FileManager.h"
#include "Platform/SystemPaths.h"

namespace harbex {

namespace {

// Indexed by the enumerator's value, so the names must stand in the order of ProfileColor.
// Swapping two would change the meaning of colours already stored.
constexpr std::array<std::string_view, 12> colorNames{"blue",   "indigo", "purple", "pink", "red",   "orange",
                                                      "yellow", "green",  "mint",   "teal", "brown", "graphite"};

Error profilesUnreadable(const std::string& why) { return makeError("The dock profiles could not be read: " + why); }

// Null stands for both a missing member and one that is not text. The pointer leads into `object`,
// so it holds only while that lives unchanged.
const std::string* profileStringMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return nullptr;
    return &it->get_ref<const std::string&>();
}

} // namespace

std::string_view rawValue(ProfileColor color) { return colorNames[static_cast<std::size_t>(color)]; }

std::optional<ProfileColor> profileColorNamed(std::string_view raw) {
    // Searches the same table that rawValue reads. The match is exact: "blue" is found, "Blue" is
    // not.
    for (ProfileColor color : ProfileColors::allCases) {
        if (rawValue(color) == raw)
            return color;
    }
    return std::nullopt;
}

std::string_view systemColorName(ProfileColor color) {
    return color == ProfileColor::graphite ? "gray" : rawValue(color);
}

Json DockProfile::toJson() const {
    Json object = Json::object();
    object["id"] = id.uuidString();
    object["name"] = name;
    object["symbol"] = symbol;
    object["color"] = rawValue(color);
    object["pinnedPaths"] = pinnedPaths;
    return object;
}

Expected<DockProfile> DockProfile::fromJson(const Json& object) {
    if (!object.is_object())
        return profilesUnreadable("a profile is not an object.");
    const std::string* id = profileStringMember(object, "id");
    const std::string* name = profileStringMember(object, "name");
    const std::string* symbol = profileStringMember(object, "symbol");
    const std::string* color = profileStringMember(object, "color");
    if (!id || !name || !symbol || !color)
        return profilesUnreadable("a profile lacks a field.");
    DockProfile profile;
    auto uuid = UUID::parse(*id);
    if (!uuid)
        return profilesUnreadable("a profile's id is not a UUID.");
    auto knownColor = profileColorNamed(*color);
    if (!knownColor)
        return profilesUnreadable("a profile has the unknown colour “" + *color + "”.");
    auto paths = object.find("pinnedPaths");
    if (paths == object.end() || !paths->is_array())
        return profilesUnreadable("a profile has no entry list.");
    // An empty list is accepted, but a single entry that is not text fails the profile. Whether an
    // entry is known or repeated is not checked here.
    for (const auto& entry : *paths) {
        if (!entry.is_string())
            return profilesUnreadable("a profile's entry is not text.");
        profile.pinnedPaths.push_back(entry.get<std::string>());
    }
    profile.id = *uuid;
    profile.name = *name;
    profile.symbol = *symbol;
    profile.color = *knownColor;
    return profile;
}

std::string DockProfile::encodeList(const std::vector<DockProfile>& profiles) {
    Json array = Json::array();
    for (const auto& profile : profiles)
        array.push_back(profile.toJson());
    return compactText(array);
}

Expected<std::vector<DockProfile>> DockProfile::decodeList(std::string_view text) {
    auto document = parseJson(text);
    // A syntax error is passed on as the parser worded it, without the prefix of
    // profilesUnreadable.
    if (!document)
        return document.error();
    if (!document->is_array())
        return profilesUnreadable("the value is not an array.");
    std::vector<DockProfile> profiles;
    // An empty array yields an empty list, not an error.
    for (const auto& element : *document) {
        auto profile = fromJson(element);
        if (!profile)
            return profile.error();
        profiles.push_back(std::move(*profile));
    }
    return profiles;
}

std::string DockProfile::macFinderPath() { return SystemPaths::resolve("/System/Library/CoreServices/Finder.app"); }

std::string DockProfile::finderPath() {
    // Asked anew at each call, so the answer follows a change of the default app.
    if (auto manager = FileManager::defaultApp())
        return manager->entryPath;
    return macFinderPath();
}

bool DockProfile::isFinder(const std::string& entry) {
    // The literal path is compared too, because resolving may give a different spelling and an
    // entry can hold either.
    return entry == finderPath() || entry == macFinderPath() || entry == "/System/Library/CoreServices/Finder.app";
}

} // namespace harbex
