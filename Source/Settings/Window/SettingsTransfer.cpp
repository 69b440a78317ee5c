/*
 * Writes chosen categories of settings to a property list, reads such a file back and applies it.
 * An import goes through `read`, which checks the outer form, then `apply`, which leaves out
 * categories whose values don't fit; `applyAIUsage` handles the prices and the history separately,
 * since they live in a database. `undoPoint` has to be taken before `apply` for `restore` to bring
 * back the earlier state. Plain keys go through the standard defaults, profiles and their pinned
 * apps through the shared profile store.
 */
#include "Settings/Window/SettingsTransfer.h"

#include "Dock/Core/DockSettings.h"
#include "Dock/Launchpad/LauncherSettings.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Model/DockProfileStore.h"
#include "Dock/Widgets/WidgetSettings.h"
#include "Foundation/Calendar.h"
#include "Foundation/FileSystem.h"
#include "Foundation/LenientNumber.h"
#include "Foundation/UUID.h"
#include "Foundation/UserDefaults.h"
#include "Search/FileIndexSettings.h"
#include "Shell/ShellSettings.h"
#include "Usage/History/ClaudePrice.h"
#include "Usage/History/ClaudePricing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <string_view>
#include <unordered_map>

namespace harbex {

// Follows the order of `allCases` rather than that of the container, so callers list and apply the
// categories in one fixed order.
std::vector<SettingsCategory> SettingsFile::available() const {
    std::vector<SettingsCategory> list;
    for (const SettingsCategory category : SettingsCategories::allCases)
        if (categories.contains(category))
            list.push_back(category);
    return list;
}

namespace SettingsTransfer {

namespace {

std::shared_ptr<UserDefaults> defaults() { return UserDefaults::standard(); }

// A file of our own in the temporary folder, gone again when this goes.
class TemporaryDatabaseFile {
public:
    // Chooses a name without creating the file. The random UUID keeps two copies in the same
    // folder apart, and `writeWhole` relies on the path not existing yet.
    explicit TemporaryDatabaseFile(const std::string& folder) {
        const std::filesystem::path base =
            folder.empty() ? std::filesystem::temp_directory_path() : std::filesystem::path(folder);
        path = (base / ("Harbex AI Usage " + UUID::random().uuidString() + ".sqlite")).string();
    }
    // SQLite may leave `-wal`, `-shm` and `-journal` files beside a database, so they go along
    // with it. The `error_code` overloads report a missing file without throwing, which a
    // destructor must not do.
    ~TemporaryDatabaseFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        std::filesystem::remove(path + "-wal", ignored);
        std::filesystem::remove(path + "-shm", ignored);
        std::filesystem::remove(path + "-journal", ignored);
    }
    // A second object with the same path would delete the file while the first still uses it.
    TemporaryDatabaseFile(const TemporaryDatabaseFile&) = delete;
    TemporaryDatabaseFile& operator=(const TemporaryDatabaseFile&) = delete;

    std::string path;
};

// An empty file gives an empty vector; none means that it couldn't be opened or that reading broke
// off.
std::optional<std::vector<std::uint8_t>> readWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return std::nullopt;
    return bytes;
}

// The "x" in the mode makes `fopen` fail when the path already exists, so an existing file is not
// overwritten.
bool writeWhole(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // Only this user may read the copy of the history while it lies there.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    if (!file)
        return false;
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // `fclose` stands first so that the file is closed even after a short write. Its result counts
    // too, because buffered bytes may reach the disk only then and fail there.
    return std::fclose(file) == 0 && written;
}

// Leaves out the pinned paths: they belong to a category of their own, which can be exported
// without this one.
PlistValue::Array profileEntries(const std::vector<DockProfile>& profiles) {
    PlistValue::Array list;
    for (const DockProfile& profile : profiles)
        list.push_back(PlistValue::Dictionary{{"id", profile.id.uuidString()},
                                              {"name", profile.name},
                                              {"symbol", profile.symbol},
                                              {"color", std::string(rawValue(profile.color))}});
    return list;
}

// Carries id and name beside the paths, because on import `pinFor` looks a profile up by either.
PlistValue::Array pinnedEntries(const std::vector<DockProfile>& profiles) {
    PlistValue::Array list;
    for (const DockProfile& profile : profiles) {
        PlistValue::Array paths(profile.pinnedPaths.begin(), profile.pinnedPaths.end());
        list.push_back(
            PlistValue::Dictionary{{"id", profile.id.uuidString()}, {"name", profile.name}, {"pinnedPaths", paths}});
    }
    return list;
}

// A missing key, a value that isn't text and text that is no UUID all give none, so callers can't
// tell them apart; `profileEntriesFit` checks the kind beforehand.
std::optional<UUID> uuidIn(const PlistValue::Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return std::nullopt;
    const auto* text = found->second.getIf<std::string>();
    return text ? UUID::parse(*text) : std::nullopt;
}

std::optional<std::string> stringIn(const PlistValue::Dictionary& dictionary, const std::string& key) {
    const auto found = dictionary.find(key);
    return found == dictionary.end() ? std::nullopt : found->second.asString();
}

// The entries of an array of dictionaries; anything else gives nothing.
std::optional<std::vector<PlistValue::Dictionary>> dictionariesIn(const PlistValue::Dictionary& dictionary,
                                                                  const std::string& key) {
    const auto found = dictionary.find(key);
    if (found == dictionary.end())
        return std::nullopt;
    const auto* array = found->second.getIf<PlistValue::Array>();
    if (!array)
        return std::nullopt;
    std::vector<PlistValue::Dictionary> list;
    for (const PlistValue& element : *array) {
        const auto* entry = element.getIf<PlistValue::Dictionary>();
        // One element of another kind rejects the whole list instead of being passed over, so a
        // caller doesn't mistake a part of the list for all of it.
        if (!entry)
            return std::nullopt;
        list.push_back(*entry);
    }
    return list;
}

// The pinned paths of one profile as the file gives them. The id is optional, as an entry without
// a readable one can still be matched by name.
struct Pin {
    std::optional<UUID> id;
    std::string name;
    std::vector<std::string> paths;
};

// Collects the usable pinned entries of the file. A missing category or list gives no pins, and an
// entry without an array of paths is passed over while the others are kept.
std::vector<Pin> pinsOf(const SettingsFile& file) {
    std::vector<Pin> pins;
    const auto category = file.categories.find(SettingsCategory::pinnedApps);
    if (category == file.categories.end())
        return pins;
    for (const auto& entry :
         dictionariesIn(category->second, "pinned").value_or(std::vector<PlistValue::Dictionary>{})) {
        const auto paths = entry.find("pinnedPaths");
        if (paths == entry.end() || !paths->second.isArray())
            continue;
        Pin pin{uuidIn(entry, "id"), stringIn(entry, "name").value_or(""), {}};
        // A single path that isn't text drops the entire entry; a shortened list would otherwise
        // replace the profile's full one.
        bool allText = true;
        for (const PlistValue& path : *paths->second.getIf<PlistValue::Array>()) {
            const auto* text = path.getIf<std::string>();
            if (!text) {
                allText = false;
                break;
            }
            pin.paths.push_back(*text);
        }
        if (allText)
            pins.push_back(std::move(pin));
    }
    return pins;
}

// Two passes, so that an id anywhere in the list beats a name. With the pins (A, "Work") and (B,
// "Home"), a lookup for B and "Work" finds the second, though the first has the name. The result
// points into `pins` and lasts as long as that vector is unchanged.
const Pin* pinFor(const std::vector<Pin>& pins, const UUID& id, const std::string& name) {
    for (const Pin& pin : pins)
        if (pin.id == id)
            return &pin;
    for (const Pin& pin : pins)
        if (pin.name == name)
            return &pin;
    return nullptr;
}

// The first current profile an entry of the file stands for: the same id,
// otherwise the same name.
const DockProfile* matchIn(const std::vector<DockProfile>& current, const UUID& id, const std::string& name) {
    for (const DockProfile& existing : current)
        if (existing.id == id)
            return &existing;
    for (const DockProfile& existing : current)
        if (existing.name == name)
            return &existing;
    return nullptr;
}

// Merges profiles and pins into one list and hands it to the store in a single call. With both
// flags the file gives both; with `profiles` alone the paths come from the matching current
// profile; with `pinned` alone the current profiles stay and just their paths change. `profiles`
// may be true only if the file has that category, as `at` throws otherwise.
void applyProfiles(const SettingsFile& file, bool profiles, bool pinned) {
    if (!profiles && !pinned)
        return;
    const std::vector<Pin> pins = pinned ? pinsOf(file) : std::vector<Pin>{};
    auto& store = DockProfileStore::shared();
    // A copy, because the matches found below point into it until the new list has been handed
    // over.
    const std::vector<DockProfile> current = store.profiles.get();

    if (profiles) {
        const auto& category = file.categories.at(SettingsCategory::profiles);
        if (const auto entries = dictionariesIn(category, "profiles")) {
            std::vector<DockProfile> list;
            for (const auto& entry : *entries) {
                const auto name = stringIn(entry, "name");
                // A name is the one field an entry can't do without; id, symbol and color have
                // fallbacks.
                if (!name)
                    continue;
                DockProfile profile;
                // An entry without an id gets a new one, which leaves the name as its way to a
                // match. The profile keeps this id even when it matched a current one by name.
                profile.id = uuidIn(entry, "id").value_or(UUID::random());
                profile.name = *name;
                const DockProfile* match = matchIn(current, profile.id, profile.name);
                // When the pins come from the file too, a profile without a pin there gets no
                // paths from its current match. The current paths are carried over just when the
                // pinned category isn't applied.
                if (pinned) {
                    if (const Pin* pin = pinFor(pins, profile.id, profile.name))
                        profile.pinnedPaths = pin->paths;
                } else if (match) {
                    profile.pinnedPaths = match->pinnedPaths;
                }
                profile.symbol = stringIn(entry, "symbol").value_or("house.fill");
                const auto color = stringIn(entry, "color");
                // Both a missing color and a name that `profileColorNamed` doesn't know end up as
                // blue.
                profile.color = (color ? profileColorNamed(*color) : std::nullopt).value_or(ProfileColor::blue);
                list.push_back(std::move(profile));
            }
            // An empty list changes nothing; the store ignores it.
            store.replaceAll(list,
                             uuidIn(category, DockSettings::activeProfileID.name)); // the file keeps the key's own name
            // The pins are already merged into the list here, so the pinned part below must not
            // run as well. It is reached with both flags set only when the file's category has no
            // usable list of profiles.
            return;
        }
    }
    // Profiles without a pin in the file keep their paths, and the active profile stays the one it
    // was.
    if (pinned) {
        std::vector<DockProfile> list = current;
        for (DockProfile& profile : list)
            if (const Pin* pin = pinFor(pins, profile.id, profile.name))
                profile.pinnedPaths = pin->paths;
        store.replaceAll(list, store.activeID.get());
    }
}

// What a settings key holds, as its readers take it. A file from elsewhere
// (hand-edited, another version, the old text form where every value is
// text) may hold anything; written unchecked, a wrong value is read as 0, as
// nothing or as the default, and the dock loses its icons or its widgets.
enum class ValueShape { flag, number, text, jsonData, array };

// Gives the expected shape of a key by its name. `categoryFits` lets a key that isn't in this
// table pass unchecked, so a new exported setting needs a row here to be checked at all.
const std::unordered_map<std::string_view, ValueShape>& shapes() {
    using enum ValueShape;
    // The declarations with their shapes, looked up by the key's name.
    static const std::unordered_map<std::string_view, ValueShape> table = [] {
        const std::pair<const SettingKey*, ValueShape> declared[] = {
            {&DockSettings::profileHotKeys, flag},
            {&DockSettings::profileRules, jsonData},
            {&DockSettings::dockFolders, jsonData},
            {&WidgetSettings::dockWidgets, jsonData},
            {&WidgetSettings::worldClockZones, text},
            {&WidgetSettings::pomodoroFocusMinutes, number},
            {&WidgetSettings::pomodoroShortBreakMinutes, number},
            {&WidgetSettings::pomodoroLongBreakMinutes, number},
            {&WidgetSettings::pomodoroSessions, number},
            {&WidgetSettings::pomodoroAutoStart, flag},
            {&WidgetSettings::weatherLocation, text},
            {&WidgetSettings::useMetricUnits, flag},
            {&WidgetSettings::showCodexUsage, flag},
            {&WidgetSettings::showClaudeUsage, flag},
            {&WidgetSettings::showAntigravityUsage, flag},
            {&WidgetSettings::claudeBlockBudget, number},
            {&WidgetSettings::claudeWeeklyBudget, number},
            {&WidgetSettings::aiUsageShowsRemaining, flag},
            {&WidgetSettings::showClaudeCodeDetails, flag},
            {&WidgetSettings::showCodexDetails, flag},
            {&WidgetSettings::aiCostsExpanded, flag},
            {&WidgetSettings::networkSpeedUnit, text},
            {&WidgetSettings::aiUsageWidgetView, text},
            {&WidgetSettings::aiUsageWidgetStyle, text},
            {&WidgetSettings::aiUsagePopupStyle, text},
            {&WidgetSettings::networkKeepSpeedResultVisible, flag},
            {&WidgetSettings::batteryShowCondition, flag},
            {&WidgetSettings::batteryShowMaximumCapacity, flag},
            {&WidgetSettings::batteryShowCycleCount, flag},
            {&WidgetSettings::menuBarItems, array},
            {&WidgetSettings::menuBarEnabled, array},
            {&WidgetSettings::menuBarItemOptions, jsonData},
            {&WidgetSettings::marketSymbols, text},
            {&WidgetSettings::searchApps, flag},
            {&WidgetSettings::searchFolders, flag},
            {&WidgetSettings::searchFiles, flag},
            {&WidgetSettings::searchWeb, flag},
            {&WidgetSettings::searchEngine, text},
            {&WidgetSettings::searchFileSizes, flag},
            {&WidgetSettings::searchFolderSizes, flag},
            {&WidgetSettings::searchAppSizes, flag},
            {&WidgetSettings::searchResultLimit, number},
            {&WidgetSettings::searchOrder, text},
            {&WidgetSettings::quickNote, text},
            {&WidgetSettings::clockEvents, jsonData},
            {&DockSettings::dockMaterial, text},
            {&DockSettings::glassMode, text},
            {&DockSettings::glassTint, number},
            {&DockSettings::frostTint, text},
            {&DockSettings::frostCustomColor, text},
            {&DockSettings::frostOpacity, number},
            {&DockSettings::solidColor, text},
            {&DockSettings::solidCustomColor, text},
            {&DockSettings::solidOpacity, number},
            {&DockSettings::liquidSpecular, flag},
            {&DockSettings::frostSpecular, flag},
            {&DockSettings::solidSpecular, flag},
            {&DockSettings::liquidSpecularAmount, number},
            {&DockSettings::frostSpecularAmount, number},
            {&DockSettings::solidSpecularAmount, number},
            {&DockSettings::separatorThickness, number},
            {&DockSettings::iconSize, number},
            {&DockSettings::hoverEffect, text},
            {&DockSettings::highlightScalePercent, number},
            {&DockSettings::magnifiedSize, number},
            {&DockSettings::magnificationSource, text},
            {&DockSettings::showRunningDots, flag},
            {&DockSettings::hiddenRunningIndicators, array},
            {&DockSettings::dimHiddenApps, flag},
            {&DockSettings::showBadges, flag},
            {&DockSettings::animateLaunch, flag},
            {&DockSettings::launchAnimation, text},
            {&DockSettings::trashShredding, flag},
            {&DockSettings::dockMode, text},
            {&DockSettings::dockPlacement, text},
            {&DockSettings::positionOffsets, text},
            {&DockSettings::freePosition, flag},
            {&DockSettings::freeAnchorX, number},
            {&DockSettings::freeAnchorY, number},
            {&DockSettings::freePlacement, text},
            {&DockSettings::moveBesideMacDock, flag},
            {&DockSettings::mirrorMacDock, flag},
            {&DockSettings::autoHide, flag},
            {&DockSettings::keepOnTop, flag},
            {&DockSettings::keepWindowsClear, flag},
            {&DockSettings::appCommands, flag},
            {&DockSettings::layoutLocked, flag},
            {&DockSettings::hideBackgroundApps, flag},
            {&DockSettings::keepItemsOnUngroup, flag},
            {&DockSettings::followFinderAddToDock, flag},
            {&DockSettings::showLauncher, flag},
            {&LauncherSettings::launcherColumns, number},
            {&LauncherSettings::launcherRows, number},
            {&LauncherSettings::launcherIconSize, number},
            {&LauncherSettings::launcherSpacing, number},
            {&LauncherSettings::launcherPaging, text},
            {&LauncherSettings::launcherHoverSize, number},
            {&FileIndexSettings::launcherSpotlight, flag},
            {&LauncherSettings::launcherProfileDot, flag},
            {&LauncherSettings::launcherProfileName, flag},
            {&LauncherSettings::launcherTileProfileMenu, flag},
            {&LauncherSettings::launcherDynamicSpacing, flag},
            {&LauncherSettings::launcherPopupProfileMenu, flag},
            {&LauncherSettings::launcherSuggestions, text},
            {&LauncherSettings::launcherRowSnap, flag},
            {&LauncherSettings::launcherStaysOpen, flag},
            {&LauncherSettings::launchpadMode, text},
            {&LauncherSettings::launchpadSort, text},
            {&LauncherSettings::appsFolderPinned, array},
            {&DockSettings::windowPreviews, flag},
            {&ShellSettings::settingsOnTop, flag},
            {&ShellSettings::betaUpdates, flag},
        };
        std::unordered_map<std::string_view, ValueShape> byName;
        // The map's keys are views of the declared names, not copies, so those names must live as
        // long as this static table.
        for (const auto& [setting, shape] : declared)
            byName.emplace(setting->name, shape);
        return byName;
    }();
    return table;
}

std::string lowercased(std::string text) {
    // The parameter is an `unsigned char` because `std::tolower` is undefined for negative values,
    // which a plain `char` of non-ASCII text can have.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return text;
}

// Text is accepted where it reads unambiguously as the value: the old text
// form of a property list writes every Boolean and number as text.
bool fits(const PlistValue& value, ValueShape shape) {
    switch (shape) {
    // Any number passes as a flag, but text has to be one of six words. The integer 2 fits, the
    // text "2" doesn't, and "YES" fits after lowercasing.
    case ValueShape::flag:
        if (value.isBool() || value.isInteger() || value.isReal())
            return true;
        if (const auto* text = value.getIf<std::string>()) {
            const std::string word = lowercased(*text);
            return word == "yes" || word == "no" || word == "true" || word == "false" || word == "1" || word == "0";
        }
        return false;
    case ValueShape::number:
        if (value.isInteger())
            return true;
        // A property list can hold infinities and NaN as reals, and these would spread through
        // later size calculations; the text form below is held to the same rule.
        if (const auto* real = value.getIf<double>())
            return std::isfinite(*real);
        if (const auto* text = value.getIf<std::string>()) {
            const auto number = LenientNumber::real(*text, {.spaces = LenientNumber::Spaces::surrounding});
            return number && std::isfinite(*number);
        }
        return false;
    // Numbers are not turned into text here: a number under a text key makes its whole category
    // unfit.
    case ValueShape::text: return value.isString();
    case ValueShape::jsonData: {
        const auto* data = value.getIf<PlistValue::Data>();
        if (!data)
            return false;
        // With exceptions turned off, broken JSON comes back as a discarded value, which is
        // neither array nor object. A bare `5` is valid JSON but is refused by the same test.
        const auto json = nlohmann::json::parse(data->begin(), data->end(), nullptr, false);
        return json.is_array() || json.is_object();
    }
    case ValueShape::array: return value.isArray();
    }
    return false;
}

// An absent field passes, since `applyProfiles` has a fallback or a rule for it; a field that is
// present in another kind doesn't.
bool holdsTextIfAny(const PlistValue::Dictionary& entry, const char* key) {
    const auto found = entry.find(key);
    return found == entry.end() || found->second.isString();
}

// The profile and pinned lists must be lists of entries, and every field an
// entry has must be of its kind: the list replaces the store's whole, so one
// entry passed over (a name written as a number) would delete that profile and
// its dock, and a rule would then point at no profile. (A pinned entry
// without a list of paths only goes without its dock, as before.)
bool profileEntriesFit(const PlistValue::Dictionary& category, SettingsCategory which) {
    const bool profiles = which == SettingsCategory::profiles;
    const char* key = profiles ? "profiles" : "pinned";
    // A category without its list passes. `applyProfiles` then has no entries to work from and
    // doesn't replace the store with an empty list.
    if (category.contains(key)) {
        const auto entries = dictionariesIn(category, key);
        if (!entries)
            return false;
        for (const auto& entry : *entries) {
            if (!holdsTextIfAny(entry, "id") || !holdsTextIfAny(entry, "name"))
                return false;
            // Symbol and color are looked at for profiles alone, because pinned entries are
            // written without them.
            if (profiles && (!holdsTextIfAny(entry, "symbol") || !holdsTextIfAny(entry, "color")))
                return false;
        }
    }
    // The active id is stored beside the list rather than in its entries, and just in the profiles
    // category, so it is checked here once.
    return !profiles || holdsTextIfAny(category, DockSettings::activeProfileID.name);
}

// Checks the plain keys of a category first and then, for the two categories that have one, the
// list of entries. A key missing from the file is no misfit: `apply` takes it as a setting to be
// removed.
bool categoryFits(SettingsCategory category, const PlistValue::Dictionary& values) {
    for (const std::string_view key : keys(category)) {
        const auto found = values.find(std::string(key));
        if (found == values.end())
            continue;
        const auto shape = shapes().find(key);
        if (shape != shapes().end() && !fits(found->second, shape->second))
            return false;
    }
    if (category == SettingsCategory::profiles || category == SettingsCategory::pinnedApps)
        return profileEntriesFit(values, category);
    return true;
}

} // namespace

// Copies the stored settings into one dictionary. A key for which `object` gives nothing is left
// out, so a key in the result has a value.
PlistValue::Dictionary stored() {
    PlistValue::Dictionary values;
    const auto domain = defaults();
    for (const std::string& key : domain->storedKeys())
        if (domain->contains(key))
            if (auto value = domain->object(key))
                values.emplace(key, std::move(*value));
    return values;
}

// Builds one dictionary per chosen category, wraps them with the format's name and version, and
// returns the bytes of an XML property list. An error in the usage history ends the export as a
// whole, so no partial file is returned.
Expected<std::vector<std::uint8_t>> exportSettings(const std::set<SettingsCategory>& categories,
                                                   const Context& context) {
    // Settings, profiles and active id are read once before the loop, so that the categories are
    // written from the same state.
    const PlistValue::Dictionary snapshot = stored();
    const std::vector<DockProfile> profiles = DockProfileStore::shared().profiles.get();
    const UUID activeID = DockProfileStore::shared().activeID.get();

    PlistValue::Dictionary written;
    for (const SettingsCategory category : SettingsCategories::allCases) {
        if (!categories.contains(category))
            continue;
        PlistValue::Dictionary entry;
        // A setting that isn't stored is left out rather than written with its default. On import
        // its absence makes `apply` remove the key, which brings back the unset state.
        for (const std::string_view key : keys(category))
            if (const auto found = snapshot.find(std::string(key)); found != snapshot.end())
                entry.emplace(found->first, found->second);

        if (category == SettingsCategory::profiles) {
            entry["profiles"] = profileEntries(profiles);
            // Assigned rather than emplaced, so the store's active id wins over a value that may
            // have come from the snapshot.
            entry[DockSettings::activeProfileID.name] = activeID.uuidString();
        } else if (category == SettingsCategory::pinnedApps) {
            entry["pinned"] = pinnedEntries(profiles);
        } else if (category == SettingsCategory::widgets) {
            // A history that cannot be opened still gives the built-in prices.
            std::vector<ClaudePrice> prices = ClaudePricing::defaults();
            // If opening the database or reading its prices fails at any of these steps, the
            // built-in prices set above stay in the list.
            if (context.openUsage)
                if (auto database = context.openUsage())
                    if (auto read = (*database)->prices())
                        prices = *read;
            nlohmann::json list = nlohmann::json::array();
            for (const ClaudePrice& price : prices)
                list.push_back(price.json());
            // The JSON text is stored as data, the kind that `applyAIUsage` looks for when it
            // reads the prices back.
            const std::string text = list.dump();
            entry["aiUsagePrices"] = PlistValue::Data(text.begin(), text.end());
        } else if (category == SettingsCategory::aiUsageHistory) {
            // Written empty, the category would pass for a backup of the
            // history, and a clean install would then lose it: fail instead.
            if (!context.openUsage)
                return makeError("The AI usage history couldn't be opened, so it can't be saved.");
            auto database = context.openUsage();
            if (!database)
                return makeError("The AI usage history couldn't be opened, so it can't be saved: " +
                                 database.error().message);
            // The database is backed up into a file of its own and that file is read, rather than
            // the live one. The copy is removed at the end of this branch, when its bytes are
            // already in memory, and also on the early returns.
            TemporaryDatabaseFile copy(context.temporaryFolder);
            if (auto backup = (*database)->backup(copy.path); !backup)
                return backup.error().error();
            auto bytes = readWhole(copy.path);
            if (!bytes)
                return makeError("The copy of the AI usage history couldn't be read.");
            entry["aiUsageHistory"] = std::move(*bytes);
        }
        written[std::string(rawValue(category))] = std::move(entry);
    }

    // A clock in the context is asked for the time at this point, after the backup is done;
    // without one, the fixed `now` is used.
    const PlistValue root = PlistValue::Dictionary{
        {"format", formatName},
        {"formatVersion", formatVersion},
        {"appVersion", context.appVersion},
        {"exportedAt", context.clock ? context.clock() : context.now},
        {"categories", std::move(written)},
    };
    const std::string text = writeXMLPropertyList(root);
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Accepts a file by its outer form: a dictionary with the right format name and at least one known
// category. Values inside the categories aren't looked at here; `unreadable` does that, so a file
// with one bad category can still be opened and the rest of it used.
Expected<SettingsFile> read(const std::vector<std::uint8_t>& bytes) {
    auto parsed = readPropertyList(bytes);
    if (!parsed)
        return parsed.error();
    const auto* root = parsed->getIf<PlistValue::Dictionary>();
    if (!root)
        return makeError(notSettingsFileMessage);
    const auto format = stringIn(*root, "format");
    // A missing format is an empty optional, which is unequal to any text, so this test refuses it
    // too.
    if (format != std::string(formatName))
        return makeError(notSettingsFileMessage);
    const auto categories = root->find("categories");
    if (categories == root->end() || !categories->second.isDictionary())
        return makeError(notSettingsFileMessage);

    SettingsFile file;
    for (const auto& [name, value] : *categories->second.getIf<PlistValue::Dictionary>()) {
        const auto category = settingsCategoryNamed(name);
        const auto* dictionary = value.getIf<PlistValue::Dictionary>();
        // Unknown names and entries that aren't dictionaries are passed over, so a file with
        // additional categories still opens with those known here.
        if (category && dictionary)
            file.categories.emplace(*category, *dictionary);
    }
    if (file.categories.empty())
        return makeError(notSettingsFileMessage);
    // The app version and the date are just information about the file; missing ones don't make it
    // unreadable.
    file.appVersion = stringIn(*root, "appVersion").value_or("");
    if (const auto at = root->find("exportedAt"); at != root->end())
        file.exportedAt = at->second.asDate();
    return file;
}

// Lists the categories the file has but whose values don't fit. `apply` calls this itself, so a
// caller may use it beforehand to show what would be left out.
std::vector<SettingsCategory> unreadable(const SettingsFile& file) {
    std::vector<SettingsCategory> list;
    for (const SettingsCategory category : file.available())
        if (!categoryFits(category, file.categories.at(category)))
            list.push_back(category);
    return list;
}

// Writes the chosen categories into the defaults and the stores, and returns those that were asked
// for but skipped. The prices and the history in the database are not touched here; they are the
// work of `applyAIUsage`.
std::vector<SettingsCategory> apply(const SettingsFile& file, const std::set<SettingsCategory>& requested) {
    const auto domain = defaults();
    // A category whose values don't fit is left as it is, whole: half of
    // one (the dock's widgets without their options) is worse than none.
    std::set<SettingsCategory> chosen = requested;
    std::vector<SettingsCategory> skipped;
    // `erase` returns 0 for a category that wasn't requested, so an unfit one is reported only if
    // the caller wanted it.
    for (const SettingsCategory category : unreadable(file))
        if (chosen.erase(category))
            skipped.push_back(category);
    for (const SettingsCategory category : file.available()) {
        if (!chosen.contains(category))
            continue;
        const auto& values = file.categories.at(category);
        // Goes through the keys of the category, not those of the file, so that extra keys in the
        // file are ignored. A key the file lacks is removed, which makes the result match the
        // exported state instead of mixing it with the current one.
        for (const std::string_view key : keys(category)) {
            const std::string name(key);
            if (const auto found = values.find(name); found != values.end())
                domain->set(name, found->second);
            else
                domain->remove(name);
        }
    }
    // A category may be chosen without being in the file. `applyProfiles` reads the profiles
    // category with `at`, so both conditions must hold before its flag is set.
    const auto carries = [&](SettingsCategory category) {
        return chosen.contains(category) && file.categories.contains(category);
    };
    applyProfiles(file, carries(SettingsCategory::profiles), carries(SettingsCategory::pinnedApps));
    // The folder store has to reload after the keys are written above; earlier, it would still
    // meet the old values.
    if (chosen.contains(SettingsCategory::pinnedApps)) {
        DockFolderStore::shared().reload();
        DockFolderStore::shared().checkAvailability();
    }
    return skipped;
}

// Foretells the names of the current profiles that `apply` would drop, so they can be shown before
// the import. It changes nothing and has to match entries to profiles as `applyProfiles` does; a
// change to one calls for the same change in the other.
std::vector<std::string> removedProfiles(const SettingsFile& file, const std::set<SettingsCategory>& chosen) {
    const auto category = file.categories.find(SettingsCategory::profiles);
    // A category that doesn't fit would be skipped by `apply` and so removes no profile.
    if (!chosen.contains(SettingsCategory::profiles) || category == file.categories.end() ||
        !categoryFits(SettingsCategory::profiles, category->second))
        return {};
    const auto entries = dictionariesIn(category->second, "profiles");
    if (!entries)
        return {};
    const std::vector<DockProfile> current = DockProfileStore::shared().profiles.get();
    std::set<UUID> kept;
    // Tells a list without usable entries from one whose entries match nothing. The first leaves
    // the profiles alone; the second replaces them all.
    bool any = false;
    for (const auto& entry : *entries) {
        const auto name = stringIn(entry, "name");
        if (!name)
            continue;
        any = true;
        // Without an id in the entry, a random one stands in: it matches no current profile, so
        // the name decides. A profile renamed in the file is still kept if its id is the same.
        if (const DockProfile* match = matchIn(current, uuidIn(entry, "id").value_or(UUID::random()), *name))
            kept.insert(match->id);
    }
    std::vector<std::string> removed;
    if (!any) // the store ignores an empty list
        return removed;
    for (const DockProfile& profile : current)
        if (!kept.contains(profile.id))
            removed.push_back(profile.name);
    return removed;
}

// Records what an import of these categories could change. It must run before `apply`, and it
// includes categories that `apply` may skip, for which a later `restore` puts back the recorded
// state as well.
ImportUndo undoPoint(const std::set<SettingsCategory>& chosen) {
    ImportUndo undo;
    undo.categories = chosen;
    const auto domain = defaults();
    for (const SettingsCategory category : chosen)
        for (const std::string_view key : keys(category)) {
            const std::string name(key);
            // An empty value records that the key wasn't stored, which `restore` turns into a
            // removal; leaving the key out would let an imported value stay.
            undo.values[name] = domain->contains(name) ? domain->object(name) : std::nullopt;
        }
    // Importing pinned apps alone also rewrites the profiles in the store, so either category
    // calls for the list and the active id.
    if (chosen.contains(SettingsCategory::profiles) || chosen.contains(SettingsCategory::pinnedApps)) {
        undo.profiles = DockProfileStore::shared().profiles.get();
        undo.activeID = DockProfileStore::shared().activeID.get();
    }
    return undo;
}

// Puts the recorded keys back first, then the profiles, then lets the folder store read again.
// Changes made to these settings between the import and this call are lost, as the recorded values
// replace them.
void restore(const ImportUndo& undo) {
    const auto domain = defaults();
    for (const auto& [key, value] : undo.values) {
        if (value)
            domain->set(key, *value);
        else
            domain->remove(key);
    }
    // Set only when profiles or pinned apps were chosen; otherwise the store was not part of the
    // import and stays as it is.
    if (undo.profiles)
        DockProfileStore::shared().replaceAll(*undo.profiles, undo.activeID);
    if (undo.categories.contains(SettingsCategory::pinnedApps)) {
        DockFolderStore::shared().reload();
        DockFolderStore::shared().checkAvailability();
    }
}

// Brings the prices and the history of a file into the usage database. The two parts are
// independent: a failure in one is noted in the report and the other is still tried. The report
// also tells which parts were found and chosen, so a failure can be told from nothing to do.
AIUsageImportReport applyAIUsage(const SettingsFile& file, const std::set<SettingsCategory>& chosen,
                                 const Context& context) {
    AIUsageImportReport report;
    // Gives none if the category isn't chosen, isn't in the file, lacks the key or holds something
    // other than data there. The pointer leads into `file` and is valid as long as that is.
    const auto dataIn = [&](SettingsCategory category, const char* key) -> const PlistValue::Data* {
        if (!chosen.contains(category))
            return nullptr;
        const auto found = file.categories.find(category);
        if (found == file.categories.end())
            return nullptr;
        const auto entry = found->second.find(key);
        return entry == found->second.end() ? nullptr : entry->second.getIf<PlistValue::Data>();
    };
    std::unique_ptr<ClaudeUsageDatabase> database;
    std::optional<std::string> openFailure;
    // Opens the database on first use and keeps it for the second part. A failure is remembered as
    // well, so opening isn't tried twice and both parts report the same message. An import with
    // neither part doesn't open it at all.
    const auto open = [&]() -> ClaudeUsageDatabase* {
        if (!database && !openFailure) {
            if (!context.openUsage) {
                openFailure = "The AI usage history couldn't be opened.";
            } else if (auto opened = context.openUsage()) {
                database = std::move(*opened);
            } else {
                openFailure = "The AI usage history couldn't be opened: " + opened.error().message;
            }
        }
        return database.get();
    };

    if (const auto* prices = dataIn(SettingsCategory::widgets, "aiUsagePrices")) {
        report.pricesChosen = true;
        std::vector<ClaudePrice> list;
        const auto json = nlohmann::json::parse(prices->begin(), prices->end(), nullptr, false);
        // All prices must decode, or none is used: `replacePrices` gets the complete list, and one
        // element dropped on the way would be missing from it unnoticed.
        bool decoded = json.is_array();
        if (decoded)
            for (const auto& element : json) {
                auto price = ClaudePrice::decode(element);
                if (!price) {
                    decoded = false;
                    break;
                }
                list.push_back(std::move(*price));
            }
        // An empty array decodes without a failure but leaves the database's prices as they are,
        // and the database isn't opened for it.
        if (!decoded) {
            report.pricesFailure = "The AI usage prices in the file couldn't be read.";
        } else if (!list.empty()) {
            if (ClaudeUsageDatabase* target = open()) {
                if (auto replaced = target->replacePrices(list); !replaced)
                    report.pricesFailure = replaced.error().message;
            } else {
                report.pricesFailure = openFailure;
            }
        }
    }

    // Runs whatever became of the prices. The history is merged into the database rather than put
    // in its place.
    if (const auto* history = dataIn(SettingsCategory::aiUsageHistory, "aiUsageHistory")) {
        report.historyChosen = true;
        if (ClaudeUsageDatabase* target = open()) {
            // `merge` takes a path, so the bytes from the file must lie on disk first. The copy
            // lives until the end of this block, past the merge, and is removed on failure too.
            TemporaryDatabaseFile copy(context.temporaryFolder);
            if (!writeWhole(copy.path, *history))
                report.historyFailure = "The AI usage history couldn't be written to a temporary file.";
            else if (auto merged = target->merge(copy.path); !merged)
                report.historyFailure = merged.error().message;
        } else {
            report.historyFailure = openFailure;
        }
    }
    return report;
}

// The year comes first and month and day are padded to two digits, so that files sorted by name
// are also sorted by day. Two exports on the same day get the same suggested name.
std::string defaultFileName(Date now) {
    return std::string(formatName) + " " + Calendar::current().format(now, "yyyy-MM-dd") + ".plist";
}

} // namespace SettingsTransfer

} // namespace harbex
