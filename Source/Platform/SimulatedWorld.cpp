/*
 * Keeps the made-up state of a Mac in memory: running apps, displays, permissions, preferences,
 * tool outputs and the like. load() parses a world file into local values with the helpers here,
 * then moves them in under the mutex; the getters return copies taken under that same mutex. Some
 * setters also emit a signal, after the lock has been released, so that listeners can read the new
 * state back. load() and reset() emit none, so they belong before anything listens or need a
 * refresh by the caller.
 */
#include "Platform/SimulatedWorld.h"

#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Platform/SystemPaths.h"

#include <array>
#include <utility>

namespace harbex {

namespace {

// Read in both directions, by permissionName() and permissionNamed(). A permission without a row
// here has no name and can't be set from a world file.
constexpr std::array<std::pair<Permission, std::string_view>, 8> permissionNames{{
    {Permission::accessibility, "accessibility"},
    {Permission::screenRecording, "screenRecording"},
    {Permission::automation, "automation"},
    {Permission::fullDiskAccess, "fullDiskAccess"},
    {Permission::location, "location"},
    {Permission::bluetooth, "bluetooth"},
    {Permission::reminders, "reminders"},
    {Permission::notifications, "notifications"},
}};

constexpr std::array<std::pair<PermissionStatus, std::string_view>, 4> statusNames{{
    {PermissionStatus::notDetermined, "notDetermined"},
    {PermissionStatus::denied, "denied"},
    {PermissionStatus::restricted, "restricted"},
    {PermissionStatus::allowed, "allowed"},
}};

// World-file JSON values as property-list values: numbers with a fraction or a
// decimal point in the file stay reals, so "tilesize": 48.0 is a real as the Dock stores it.
std::optional<PlistValue> plistFromJson(const Json& json) {
    // The order of the tests matters: is_number() is also true for integers, so they must be
    // caught first. 48 becomes an integer and 48.0 a real.
    if (json.is_boolean())
        return PlistValue(json.get<bool>());
    if (json.is_number_integer())
        return PlistValue(json.get<std::int64_t>());
    if (json.is_number())
        return PlistValue(json.get<double>());
    if (json.is_string())
        return PlistValue(json.get<std::string>());
    if (json.is_array()) {
        PlistValue::Array array;
        for (const auto& element : json) {
            // An element without a property-list form, such as null, is dropped and the later ones
            // move up: [1, null, 2] becomes a list of two.
            if (auto value = plistFromJson(element))
                array.push_back(std::move(*value));
        }
        return PlistValue(std::move(array));
    }
    if (json.is_object()) {
        PlistValue::Dictionary dictionary;
        for (const auto& [key, element] : json.items()) {
            // A key whose value is null is left out altogether, so it reads as not set.
            if (auto value = plistFromJson(element))
                dictionary[key] = std::move(*value);
        }
        return PlistValue(std::move(dictionary));
    }
    // Reached by null, which property lists can't express.
    return std::nullopt;
}

// Four numbers in the order x, y, width, height. Any other length, or one element that is not a
// number, gives none instead of a partly filled rectangle.
std::optional<Rect> rectFromJson(const Json& json) {
    if (!json.is_array() || json.size() != 4)
        return std::nullopt;
    for (const auto& number : json) {
        if (!number.is_number())
            return std::nullopt;
    }
    return Rect(json[0].get<double>(), json[1].get<double>(), json[2].get<double>(), json[3].get<double>());
}

// A value of another type is treated like a missing key.
std::optional<std::string> optionalString(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// "dockElements": [{"role": "AXList", "frame": [x, y, w, h], "tiles": [{"url": "/Applications/Mail.app", "statusLabel": "3"}]}]
std::vector<DockListElement> dockElementsFromJson(const Json& json) {
    std::vector<DockListElement> lists;
    // Anything but an array gives no lists, and entries that are not objects are skipped, so one
    // bad entry does not cost the others.
    if (!json.is_array())
        return lists;
    for (const auto& entry : json) {
        if (!entry.is_object())
            continue;
        DockListElement list;
        list.role = optionalString(entry, "role").value_or("AXList");
        // A malformed frame ends up the same as a missing one: the list has none.
        if (auto frame = entry.find("frame"); frame != entry.end())
            list.frame = rectFromJson(*frame);
        if (auto tiles = entry.find("tiles"); tiles != entry.end() && tiles->is_array()) {
            for (const auto& tile : *tiles) {
                if (!tile.is_object())
                    continue;
                DockTileElement element{optionalString(tile, "url"), optionalString(tile, "statusLabel")};
                if (element.url && element.url->starts_with("/"))
                    element.url = SystemPaths::resolve(*element.url);
                list.tiles.push_back(std::move(element));
            }
        }
        lists.push_back(std::move(list));
    }
    return lists;
}

} // namespace

// Gives an empty view for a value that the table lacks.
std::string_view permissionName(Permission permission) {
    for (auto [value, name] : permissionNames) {
        if (value == permission)
            return name;
    }
    return {};
}

// The match is exact, including upper and lower case: "screenRecording" is found,
// "screenrecording" is not.
std::optional<Permission> permissionNamed(std::string_view name) {
    for (auto [value, text] : permissionNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

std::string_view permissionStatusName(PermissionStatus status) {
    for (auto [value, name] : statusNames) {
        if (value == status)
            return name;
    }
    return {};
}

// None for an unknown word lets worldPermissions() skip the entry instead of taking it for some
// status.
std::optional<PermissionStatus> permissionStatusNamed(std::string_view name) {
    for (auto [value, text] : statusNames) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

// Reads no file by itself; loadDefault() or load() has to be called to fill the world.
SimulatedWorld& SimulatedWorld::shared() {
    static SimulatedWorld world;
    return world;
}

// Puts the fields back to their starting values under one lock and tells no listener. Two of them
// start out permissive: requests are answered with allowed, and location services are on.
void SimulatedWorld::reset() {
    std::lock_guard lock(mutex);
    running.clear();
    frontmost.reset();
    displayList.clear();
    permissions.clear();
    automationTargets.clear();
    answer = PermissionStatus::allowed;
    locationServices = true;
    seeds.clear();
    toolOutputs.clear();
    // An empty JSON array and not an empty string, so that accessories() still gives text that
    // parses.
    accessoryList = "[]";
    dockLists.clear();
    updateFeeds.clear();
    osVersion = defaultSystemVersion;
    dockRestarts = 0;
    wifi.reset();
}

namespace {

// Keeps the file's order and any duplicates; entries that are not strings are dropped.
std::vector<std::string> worldRunningApps(const Json& world) {
    std::vector<std::string> runningPaths;
    if (auto it = world.find("running"); it != world.end() && it->is_array()) {
        for (const auto& path : *it) {
            if (path.is_string())
                runningPaths.push_back(SystemPaths::resolve(path.get<std::string>()));
        }
    }
    return runningPaths;
}

// Absent fields fall back to the defaults given here, among them a scale of 1 and not being the
// main display.
Display worldDisplay(const Json& entry) {
    Display display;
    display.id = entry.value("id", 0);
    display.name = entry.value("name", std::string());
    display.scale = entry.value("scale", 1.0);
    display.isMain = entry.value("main", false);
    display.isBuiltIn = entry.value("builtIn", false);
    // Without a four-element array the display keeps its default frame.
    if (auto frame = entry.find("frame"); frame != entry.end() && frame->is_array() && frame->size() == 4)
        display.frame = Rect((*frame)[0].get<double>(), (*frame)[1].get<double>(), (*frame)[2].get<double>(),
                             (*frame)[3].get<double>());
    return display;
}

std::vector<Display> worldDisplays(const Json& world) {
    std::vector<Display> displays;
    if (auto it = world.find("displays"); it != world.end() && it->is_array()) {
        for (const auto& entry : *it) {
            if (entry.is_object())
                displays.push_back(worldDisplay(entry));
        }
    }
    return displays;
}

// "permissions": each permission's status by its name, and in "automation" each target app's.
void worldPermissions(const Json& world, std::map<Permission, PermissionStatus>& statuses,
                      std::map<std::string, PermissionStatus>& automation) {
    // Both maps are only added to, so a missing section leaves them as the caller passed them in,
    // which in load() is empty.
    auto it = world.find("permissions");
    if (it == world.end() || !it->is_object())
        return;
    for (const auto& [key, value] : it->items()) {
        // The key has two meanings: an object such as {"com.apple.Music": "allowed"} holds a
        // status for each target app, while a plain string such as "denied" falls through and sets
        // the automation permission itself.
        if (key == "automation" && value.is_object()) {
            for (const auto& [target, status] : value.items()) {
                if (auto parsed = status.is_string() ? permissionStatusNamed(status.get<std::string>()) : std::nullopt)
                    automation[target] = *parsed;
            }
            continue;
        }
        auto permission = permissionNamed(key);
        auto status = value.is_string() ? permissionStatusNamed(value.get<std::string>()) : std::nullopt;
        // An unknown permission or status is skipped, and permission() then reports it as not
        // determined.
        if (permission && status)
            statuses[*permission] = *status;
    }
}

std::map<std::string, PlistValue::Dictionary> worldPreferences(const Json& world) {
    std::map<std::string, PlistValue::Dictionary> preferenceValues;
    if (auto it = world.find("preferences"); it != world.end() && it->is_object()) {
        for (const auto& [domain, values] : it->items()) {
            auto plist = plistFromJson(values);
            // A domain is a set of keys and values, so one given as a number, a string or a list
            // is ignored.
            if (plist && plist->isDictionary())
                preferenceValues[domain] = *plist->asDictionary();
        }
    }
    return preferenceValues;
}

std::map<std::string, std::string> worldToolOutputs(const Json& world) {
    std::map<std::string, std::string> outputs;
    if (auto it = world.find("toolOutputs"); it != world.end() && it->is_object()) {
        for (const auto& [command, output] : it->items()) {
            // The key is the complete command line, which toolOutput() later looks up exactly as
            // written here.
            if (output.is_string())
                outputs[command] = output.get<std::string>();
        }
    }
    return outputs;
}

// "updateFeeds": {"<address>": [builds…]}: each feed is kept as the text a fetch would give.
std::map<std::string, std::string> worldUpdateFeeds(const Json& world) {
    std::map<std::string, std::string> feeds;
    if (auto it = world.find("updateFeeds"); it != world.end() && it->is_object()) {
        // The feed is written out again from the parsed value, so its spacing may differ from the
        // file's. Unlike the tool outputs, the value may be of any JSON type; a string keeps its
        // quotes.
        for (const auto& [address, feed] : it->items())
            feeds[address] = feed.dump();
    }
    return feeds;
}

} // namespace

// Reading and parsing come first, so a file that is missing or is not a JSON object returns an
// error with the world unchanged.
Status SimulatedWorld::load(const std::string& worldFile) {
    auto text = FileSystem::readFile(worldFile);
    if (!text)
        return makeError("The world file “" + worldFile + "” can’t be read: " + text.error().message);
    auto json = parseJsonObject(*text);
    if (!json)
        return makeError("The world file “" + worldFile + "” is not a JSON object.");

    std::vector<std::string> runningPaths = worldRunningApps(*json);
    std::optional<std::string> front;
    // Resolved in the same way as the running paths, so that the two can be compared.
    if (auto it = json->find("frontmost"); it != json->end() && it->is_string())
        front = SystemPaths::resolve(it->get<std::string>());
    std::vector<Display> displays = worldDisplays(*json);
    std::map<Permission, PermissionStatus> statuses;
    std::map<std::string, PermissionStatus> automation;
    worldPermissions(*json, statuses, automation);
    std::map<std::string, PlistValue::Dictionary> preferenceValues = worldPreferences(*json);
    std::map<std::string, std::string> outputs = worldToolOutputs(*json);
    std::vector<DockListElement> dockListElements;
    if (auto it = json->find("dockElements"); it != json->end())
        dockListElements = dockElementsFromJson(*it);
    std::map<std::string, std::string> feeds = worldUpdateFeeds(*json);
    // Kept as JSON text and not parsed any further here; anything but an array counts as no
    // accessories.
    std::string accessoryText = "[]";
    if (auto it = json->find("accessories"); it != json->end() && it->is_array())
        accessoryText = it->dump();
    std::optional<std::string> system;
    if (auto it = json->find("systemVersion"); it != json->end() && it->is_string())
        system = it->get<std::string>();

    {
        // The parsed values are moved in under a single lock, so another thread can't see the new
        // apps beside the old displays within one call. The files were read and the paths resolved
        // before this point, which keeps the lock short.
        std::lock_guard lock(mutex);
        running = std::move(runningPaths);
        dockLists = std::move(dockListElements);
        frontmost = std::move(front);
        displayList = std::move(displays);
        permissions = std::move(statuses);
        automationTargets = std::move(automation);
        seeds = std::move(preferenceValues);
        toolOutputs = std::move(outputs);
        updateFeeds = std::move(feeds);
        accessoryList = std::move(accessoryText);
        // A file that names no version goes back to the default one, even if another was set
        // before.
        osVersion = system.value_or(defaultSystemVersion);
        if (auto it = json->find("locationServices"); it != json->end() && it->is_boolean())
            locationServices = it->get<bool>();
        if (auto it = json->find("wifiNetwork"); it != json->end() && it->is_string())
            wifi = it->get<std::string>();
    }
    return {};
}

// Having no world file is not an error: the call succeeds and the state stays as it is.
Status SimulatedWorld::loadDefault() {
    auto file = SystemPaths::worldFile();
    if (!file)
        return {};
    return load(*file);
}

std::vector<std::string> SimulatedWorld::runningAtStart() const {
    std::lock_guard lock(mutex);
    return running;
}

std::optional<std::string> SimulatedWorld::frontmostAtStart() const {
    std::lock_guard lock(mutex);
    return frontmost;
}

// Both change under one lock, so they stay in step. The front path is not checked against the
// list.
void SimulatedWorld::setRunningAtStart(std::vector<std::string> bundlePaths, std::optional<std::string> front) {
    std::lock_guard lock(mutex);
    running = std::move(bundlePaths);
    frontmost = std::move(front);
}

std::vector<Display> SimulatedWorld::displays() const {
    std::lock_guard lock(mutex);
    return displayList;
}

// Listeners are told once the lock is released, so one that calls displays() from its handler does
// not do so while this call still holds the mutex. The signal goes out even if the list is the
// same as before.
void SimulatedWorld::setDisplays(std::vector<Display> displays) {
    {
        std::lock_guard lock(mutex);
        displayList = std::move(displays);
    }
    displaysChanged.emit();
}

std::optional<std::string> SimulatedWorld::wifiNetwork() const {
    std::lock_guard lock(mutex);
    return wifi;
}

// Emits no signal; a reader sees the change the next time it asks.
void SimulatedWorld::setWifiNetwork(std::optional<std::string> name) {
    std::lock_guard lock(mutex);
    wifi = std::move(name);
}

PermissionStatus SimulatedWorld::permission(Permission permission) const {
    std::lock_guard lock(mutex);
    auto it = permissions.find(permission);
    // A permission that was never set counts as not determined, as on a system that has not asked
    // yet.
    return it == permissions.end() ? PermissionStatus::notDetermined : it->second;
}

// Looks only at the target's own entry; the status stored for Permission::automation is not
// consulted.
PermissionStatus SimulatedWorld::automation(const std::string& bundleIdentifier) const {
    std::lock_guard lock(mutex);
    auto it = automationTargets.find(bundleIdentifier);
    return it == automationTargets.end() ? PermissionStatus::notDetermined : it->second;
}

// Emits on each call, even when the status is what it was, so listeners should not take the signal
// as proof of a change.
void SimulatedWorld::setPermission(Permission permission, PermissionStatus status) {
    {
        std::lock_guard lock(mutex);
        permissions[permission] = status;
    }
    permissionChanged.emit(permission);
}

void SimulatedWorld::setAutomation(const std::string& bundleIdentifier, PermissionStatus status) {
    {
        std::lock_guard lock(mutex);
        automationTargets[bundleIdentifier] = status;
    }
    // The signal carries the permission but not the target app, so a listener has to ask
    // automation() again for the apps it cares about.
    permissionChanged.emit(Permission::automation);
}

PermissionStatus SimulatedWorld::requestAnswer() const {
    std::lock_guard lock(mutex);
    return answer;
}

// Stores only what a later request is to be answered with; no permission's present status changes.
void SimulatedWorld::setRequestAnswer(PermissionStatus status) {
    std::lock_guard lock(mutex);
    answer = status;
}

bool SimulatedWorld::locationServicesEnabled() const {
    std::lock_guard lock(mutex);
    return locationServices;
}

void SimulatedWorld::setLocationServicesEnabled(bool enabled) {
    {
        std::lock_guard lock(mutex);
        locationServices = enabled;
    }
    // The switch has no signal of its own and is announced as a change of the location permission,
    // though the status stored for that permission stays the same.
    permissionChanged.emit(Permission::location);
}

std::map<std::string, PlistValue::Dictionary> SimulatedWorld::preferenceSeeds() const {
    std::lock_guard lock(mutex);
    return seeds;
}

// Replaces the whole domain: keys seeded for it earlier and absent from the new values are gone.
// Other domains are untouched.
void SimulatedWorld::setPreferenceSeeds(std::string domain, PlistValue::Dictionary values) {
    std::lock_guard lock(mutex);
    seeds[std::move(domain)] = std::move(values);
}

std::string SimulatedWorld::accessories() const {
    std::lock_guard lock(mutex);
    return accessoryList;
}

void SimulatedWorld::setAccessories(std::string json) {
    {
        std::lock_guard lock(mutex);
        // Setting the same text again ends here without a signal. The comparison is by characters,
        // so the same JSON with other spacing counts as a change.
        if (accessoryList == json)
            return;
        accessoryList = std::move(json);
    }
    accessoriesChanged.emit();
}

// None means that no output is known for this exact command line, which differs from a command
// known to print nothing.
std::optional<std::string> SimulatedWorld::toolOutput(const std::string& commandLine) const {
    std::lock_guard lock(mutex);
    auto it = toolOutputs.find(commandLine);
    if (it == toolOutputs.end())
        return std::nullopt;
    return it->second;
}

void SimulatedWorld::setToolOutput(std::string commandLine, std::string output) {
    std::lock_guard lock(mutex);
    toolOutputs[std::move(commandLine)] = std::move(output);
}

std::vector<DockListElement> SimulatedWorld::dockElements() const {
    std::lock_guard lock(mutex);
    return dockLists;
}

// Replaces all the lists at once and emits nothing.
void SimulatedWorld::setDockElements(std::vector<DockListElement> elements) {
    std::lock_guard lock(mutex);
    dockLists = std::move(elements);
}

std::optional<std::string> SimulatedWorld::updateFeed(const std::string& address) const {
    std::lock_guard lock(mutex);
    auto it = updateFeeds.find(address);
    if (it == updateFeeds.end())
        return std::nullopt;
    return it->second;
}

// Passing no text removes the feed, after which updateFeed() gives none for that address; removing
// an unknown address does nothing. Empty text is stored as a feed of its own.
void SimulatedWorld::setUpdateFeed(std::string address, std::optional<std::string> text) {
    std::lock_guard lock(mutex);
    if (text)
        updateFeeds[std::move(address)] = std::move(*text);
    else
        updateFeeds.erase(address);
}

std::string SimulatedWorld::systemVersion() const {
    std::lock_guard lock(mutex);
    return osVersion;
}

void SimulatedWorld::setSystemVersion(std::string version) {
    std::lock_guard lock(mutex);
    osVersion = std::move(version);
}

int SimulatedWorld::dockRestartCount() const {
    std::lock_guard lock(mutex);
    return dockRestarts;
}

// The count goes up before the signal, so a listener that reads dockRestartCount() already finds
// this restart included.
void SimulatedWorld::recordDockRestart() {
    {
        std::lock_guard lock(mutex);
        ++dockRestarts;
    }
    dockRestarted.emit();
}

} // namespace harbex
