/*
 * Turns launcher folders into JSON bytes and back. Reading checks each array element on its own
 * and counts the rejected ones, so a caller can tell damaged folders from data that was no array.
 * Writing produces the same members that reading demands.
 */
#include "Dock/Launchpad/LauncherFolder.h"
#include "Foundation/Json.h"

namespace harbex::LauncherFolderCoding {

namespace {

// Strict within one folder: a single app that is not a string rejects the whole folder. An empty
// app list is accepted.
std::optional<LauncherFolder> folderFrom(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    auto id = value.find("id");
    auto name = value.find("name");
    auto apps = value.find("apps");
    if (id == value.end() || !id->is_string() || name == value.end() || !name->is_string() || apps == value.end() ||
        !apps->is_array())
        return std::nullopt;
    auto uuid = UUID::parse(id->get<std::string>());
    if (!uuid)
        return std::nullopt;
    LauncherFolder folder;
    folder.id = *uuid;
    folder.name = name->get<std::string>();
    for (const Json& app : *apps) {
        if (!app.is_string())
            return std::nullopt;
        folder.apps.push_back(app.get<std::string>());
    }
    // A missing or null anchor means none, but an anchor of another type rejects the folder.
    if (auto anchor = value.find("anchor"); anchor != value.end() && !anchor->is_null()) {
        if (!anchor->is_string())
            return std::nullopt;
        folder.anchor = anchor->get<std::string>();
    }
    return folder;
}

} // namespace

Decoded decode(const PlistValue::Data& data) {
    Decoded decoded;
    auto parsed = parseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    // Unparsable text and a non-array both return here with isArray false and a count of zero.
    if (!parsed || !parsed->is_array())
        return decoded;
    decoded.isArray = true;
    for (const Json& element : *parsed) {
        if (auto folder = folderFrom(element))
            decoded.folders.push_back(std::move(*folder));
        else
            ++decoded.unreadable;
    }
    return decoded;
}

PlistValue::Data encode(const std::vector<LauncherFolder>& folders) {
    Json array = Json::array();
    for (const auto& folder : folders) {
        Json object = {{"id", folder.id.uuidString()}, {"name", folder.name}, {"apps", folder.apps}};
        // The member is left out rather than written as null when there is no anchor.
        if (folder.anchor)
            object["anchor"] = *folder.anchor;
        array.push_back(std::move(object));
    }
    const std::string text = compactText(array);
    return PlistValue::Data(text.begin(), text.end());
}

} // namespace harbex::LauncherFolderCoding
