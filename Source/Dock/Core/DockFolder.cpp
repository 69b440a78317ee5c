/*
 * Makes records of files and folders kept in the dock, finds the items again later, and turns
 * records and dock folders into JSON and back. Locating an item tries the bookmark first and the
 * stored path second, with the volume identifier turning down the same path on another disk.
 * Reading JSON stops with an error at the first required member that is missing or at any checked
 * member of the wrong type, while optional members may be absent or null. DockFolder leaves the
 * Finder part to FinderFolder and wraps either kind of content in an object with the one member
 * "_0".
 */
#include "Dock/Core/DockFolder.h"

#include "Dock/Core/FileBookmark.h"
#include "Foundation/Base64.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"

#include <array>
#include <set>

namespace harbex {

namespace {

// Both tables must keep the order of the View and Sort enumerators, since names and values are
// matched by position: "dateAdded" is at index 2, as is Sort::dateAdded. The texts are also what
// is stored in JSON, so changing one makes existing records unreadable.
constexpr std::array<std::string_view, 2> viewNames{"grid", "list"};
constexpr std::array<std::string_view, 6> sortNames{"name", "kind", "dateAdded", "dateModified", "dateCreated", "size"};

Error unreadable(const std::string& why) { return makeError("The dock folders could not be read: " + why); }

// Folders that the system shows as one item.
bool isPackage(const std::string& path) {
    static const std::set<std::string> extensions{"app", "bundle", "framework",    "plugin",
                                                  "pkg", "rtfd",   "photoslibrary"};
    return extensions.contains(FileSystem::pathExtension(path));
}

// Present and not null.
const Json* member(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Null when the member is absent, null or not text. The pointer leads into the object, so it lasts
// no longer than the object does.
const std::string* stringMember(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string&>() : nullptr;
}

// Compares whole path components, so "/Users/a/.Trash/Old" is in the Trash and
// "/Users/a/.Trashcan" is not. The leading slash yields an empty component, which matches neither
// name.
bool inTrash(const std::string& path) {
    std::string_view rest = path;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component == ".Trash" || component == ".Trashes")
            return true;
        // The last component has no slash after it. Without this stop npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return false;
}

// Fails only when both volumes are known and differ: the same path on another disk is not the folder.
bool sameVolume(const FinderFolder& record, const std::string& candidate) {
    if (!record.volumeID)
        return true;
    auto volume = FileBookmark::volumeUUID(candidate);
    return !volume || *volume == *record.volumeID;
}

} // namespace

std::string_view rawValue(FinderFolder::View view) { return viewNames[static_cast<std::size_t>(view)]; }
std::string_view rawValue(FinderFolder::Sort sort) { return sortNames[static_cast<std::size_t>(sort)]; }

FinderFolder FinderFolder::make(const std::string& path) {
    FinderFolder record;
    // The bookmark, the volume and the file test below all use this standardized path, so the
    // parts of the record describe the same item.
    record.path = FileSystem::standardizedPath(path);
    record.bookmark = FileBookmark::make(record.path);
    record.volumeID = FileBookmark::volumeUUID(record.path);
    auto info = FileSystem::fileInfo(record.path);
    // An item whose information cannot be read is marked as a single item too. A plain folder
    // leaves isFile absent instead of storing false.
    if (!info || !info->isDirectory || isPackage(record.path))
        record.isFile = true;
    if (FileSystem::lastPathComponent(record.path) == "Downloads") {
        // Newest first, folders mixed in: what a downloads folder is for.
        record.sort = Sort::dateAdded;
        record.ascending = false;
        record.foldersFirst = false;
    }
    return record;
}

FinderFolder::Location FinderFolder::locate() const {
    // The bookmark's answer counts only if the item exists, lies outside the Trash and is not
    // known to be on another volume. Otherwise the stored path gets its turn.
    if (bookmark) {
        if (auto resolved = FileBookmark::resolve(*bookmark);
            resolved && FileSystem::exists(*resolved) && !inTrash(*resolved) && sameVolume(*this, *resolved))
            return {Location::Kind::found, *resolved, std::nullopt};
    }
    if (FileSystem::exists(path)) {
        const bool directory = FileSystem::isDirectory(path);
        const bool matches = isFile.value_or(false) ? !directory : directory;
        if (matches && sameVolume(*this, path))
            return {Location::Kind::found, path, std::nullopt};
    }
    // Paths are stored resolved; the volume test speaks of the Mac's "/Volumes".
    const std::string macPath = SystemPaths::unresolve(path);
    // The name is the second piece: "/Volumes/Backup/Photos" splits into "Volumes", "Backup" and
    // "Photos" and gives "Backup". A bare "/Volumes/" has one piece, so the volume stays without a
    // name.
    if (macPath.starts_with("/Volumes/")) {
        std::vector<std::string> pieces;
        std::string_view rest = macPath;
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            // A slash at the very start, from the root or a doubled slash, would add an empty
            // piece and shift the volume's name away from index 1.
            if (slash != 0)
                pieces.emplace_back(rest.substr(0, slash));
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
        Location location{Location::Kind::diskMissing, {}, std::nullopt};
        if (pieces.size() >= 2)
            location.volume = pieces[1];
        return location;
    }
    return {Location::Kind::missing, {}, std::nullopt};
}

// Optional members are left out when absent; view, sort and the two flags are always written
// because fromJson() insists on them.
Json FinderFolder::toJson() const {
    Json object = Json::object();
    if (bookmark)
        object["bookmark"] = Base64::encode(*bookmark);
    setPathMember(object, "path", path);
    if (volumeID)
        object["volumeID"] = *volumeID;
    object["view"] = rawValue(view);
    object["sort"] = rawValue(sort);
    object["ascending"] = ascending;
    object["foldersFirst"] = foldersFirst;
    if (isFile)
        object["isFile"] = *isFile;
    return object;
}

Expected<FinderFolder> FinderFolder::fromJson(const Json& object) {
    if (!object.is_object())
        return unreadable("a Finder folder is not an object.");
    FinderFolder record;
    // An absent bookmark is fine, but one that does not decode fails the whole record instead of
    // being dropped.
    if (const Json* bookmark = member(object, "bookmark")) {
        auto bytes = bookmark->is_string() ? Base64::decode(bookmark->get_ref<const std::string&>()) : std::nullopt;
        if (!bytes)
            return unreadable("a bookmark is not Base64 text.");
        record.bookmark = std::move(*bytes);
    }
    auto path = pathMember(object, "path");
    if (!path)
        return unreadable("a Finder folder has no path.");
    record.path = std::move(*path);
    if (const Json* volume = member(object, "volumeID")) {
        if (!volume->is_string())
            return unreadable("a volume identifier is not text.");
        record.volumeID = volume->get<std::string>();
    }
    const std::string* view = stringMember(object, "view");
    const std::string* sort = stringMember(object, "sort");
    if (!view || !sort)
        return unreadable("a Finder folder has no view or sort.");
    auto viewIndex = std::find(viewNames.begin(), viewNames.end(), *view);
    auto sortIndex = std::find(sortNames.begin(), sortNames.end(), *sort);
    if (viewIndex == viewNames.end() || sortIndex == sortNames.end())
        return unreadable("a Finder folder has an unknown view or sort.");
    // The position in the name table is the enumerator's value: "list" at index 1 becomes
    // View::list.
    record.view = static_cast<View>(viewIndex - viewNames.begin());
    record.sort = static_cast<Sort>(sortIndex - sortNames.begin());
    const Json* ascending = member(object, "ascending");
    const Json* foldersFirst = member(object, "foldersFirst");
    if (!ascending || !ascending->is_boolean() || !foldersFirst || !foldersFirst->is_boolean())
        return unreadable("a Finder folder lacks its sort direction.");
    record.ascending = ascending->get<bool>();
    record.foldersFirst = foldersFirst->get<bool>();
    // When the member is absent isFile stays empty, which locate() takes to mean a folder.
    if (const Json* isFile = member(object, "isFile")) {
        if (!isFile->is_boolean())
            return unreadable("a Finder folder's isFile is not true or false.");
        record.isFile = isFile->get<bool>();
    }
    return record;
}

Json DockFolder::toJson() const {
    Json object = Json::object();
    object["id"] = id.uuidString();
    object["name"] = name;
    Json payload = Json::object();
    // The content holds one of two types, so finder() is not null once apps() is. The doubled
    // braces make an object with the member "_0"; a single pair would make an array of two
    // elements.
    if (const Apps* list = apps())
        payload["apps"] = Json{{"_0", *list}};
    else
        payload["finder"] = Json{{"_0", finder()->toJson()}};
    object["content"] = payload;
    if (anchor)
        object["anchor"] = *anchor;
    if (origin)
        object["origin"] = origin->uuidString();
    return object;
}

Expected<DockFolder> DockFolder::fromJson(const Json& object) {
    if (!object.is_object())
        return unreadable("a folder is not an object.");
    DockFolder folder;
    const std::string* id = stringMember(object, "id");
    auto uuid = id ? UUID::parse(*id) : std::nullopt;
    if (!uuid)
        return unreadable("a folder has no id.");
    folder.id = *uuid;
    const std::string* name = stringMember(object, "name");
    if (!name)
        return unreadable("a folder has no name.");
    folder.name = *name;

    const Json* content = member(object, "content");
    if (!content || !content->is_object())
        return unreadable("a folder has no content.");
    const bool hasApps = content->contains("apps");
    const bool hasFinder = content->contains("finder");
    // Equal flags mean that both keys are there or neither is, so the kind of content cannot be
    // told. A key with a null value counts as present here and is refused by the wrapper test
    // below.
    if (hasApps == hasFinder)
        return unreadable("a folder's content is neither apps nor a Finder folder.");
    const Json& wrapper = (*content)[hasApps ? "apps" : "finder"];
    if (!wrapper.is_object() || !wrapper.contains("_0"))
        return unreadable("a folder's content has no payload.");
    // The const operator[] needs the key to exist, so the contains() test has to come before it,
    // as it does for the content above.
    const Json& payload = wrapper["_0"];
    if (hasApps) {
        if (!payload.is_array())
            return unreadable("an app folder's list is not an array.");
        Apps list;
        // An empty list is accepted and repeated paths are kept. One element that is not text
        // fails the whole folder.
        for (const auto& path : payload) {
            if (!path.is_string())
                return unreadable("an app folder holds something that is not a path.");
            list.push_back(path.get<std::string>());
        }
        folder.content = std::move(list);
    } else {
        auto record = FinderFolder::fromJson(payload);
        if (!record)
            return record.error();
        folder.content = std::move(*record);
    }

    if (const Json* anchor = member(object, "anchor")) {
        if (!anchor->is_string())
            return unreadable("a folder's anchor is not text.");
        folder.anchor = anchor->get<std::string>();
    }
    // An origin that is present but unreadable is an error, so a folder does not quietly lose its
    // link to the launcher.
    if (const Json* origin = member(object, "origin")) {
        auto originID = origin->is_string() ? UUID::parse(origin->get_ref<const std::string&>()) : std::nullopt;
        if (!originID)
            return unreadable("a folder's origin is not a UUID.");
        folder.origin = *originID;
    }
    return folder;
}

} // namespace harbex
