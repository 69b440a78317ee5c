// The lists the application keeps in its settings, which an imported settings
// file (or a damaged preferences file) hands over unchecked beyond the file's
// outer shape: dock profiles, profile rules, widget configurations, dock
// folders, clock events, app usage, the apps folder's marks and its folders.
// The first byte picks the list; the rest is the stored value.
// Invariants: a list that reads writes a value that reads back equal; the
// lenient readers keep exactly what the strict ones accept; what the views
// then work out from a list (rankings, the widget list) holds only its items.

#include "Dock/Core/DockProfile.h"
#include "Dock/Launchpad/AppUsage.h"
#include "Dock/Launchpad/AppUsageRules.h"
#include "Dock/Launchpad/AppsFolderMarks.h"
#include "Dock/Launchpad/LauncherFolder.h"
#include "Dock/Model/DockFolderStore.h"
#include "Dock/Profiles/ProfileRules.h"
#include "Dock/Widgets/WidgetConfiguration.h"
#include "Foundation/Calendar.h"
#include "FuzzSupport.h"
#include "Widgets/Clock/ClockEvent.h"

#include <algorithm>
#include <set>

using namespace harbex;

namespace {

void profiles(std::string_view text) {
    const auto list = DockProfile::decodeList(text);
    if (!list)
        return;
    const std::string written = DockProfile::encodeList(*list);
    const auto back = DockProfile::decodeList(written);
    FUZZ_CHECK_MSG(back && *back == *list, written);
}

void rules(std::string_view text) {
    const auto strict = ProfileRules::decodeList(text);
    const auto lenient = ProfileRules::decodeEach(text);
    if (!strict)
        return;
    FUZZ_CHECK(lenient.errors.empty() && lenient.rules == *strict);
    const std::string written = ProfileRules::encodeList(*strict);
    const auto back = ProfileRules::decodeList(written);
    FUZZ_CHECK_MSG(back && *back == *strict, written);
}

void widgets(std::string_view text) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    const auto shown = WidgetConfiguration::list(bytes);
    FUZZ_CHECK(shown == WidgetConfiguration::list(bytes));
    const auto list = WidgetConfiguration::decodeList(text);
    if (!list) {
        FUZZ_CHECK(shown == WidgetConfiguration::defaultList());
        return;
    }
    const std::string written = WidgetConfiguration::encodeList(*list);
    const auto back = WidgetConfiguration::decodeList(written);
    FUZZ_CHECK_MSG(back && *back == *list, written);
    FUZZ_CHECK(shown.size() <= list->size());
    for (const auto& entry : shown)
        FUZZ_CHECK(std::any_of(list->begin(), list->end(),
                               [&](const WidgetConfiguration& stored) { return stored.id == entry.id; }));
}

void folders(std::string_view text) {
    const auto map = DockFolderStore::decode(text);
    if (!map)
        return;
    for (const auto& [id, folder] : *map)
        FUZZ_CHECK(folder.id == id);
    const std::string written = DockFolderStore::encode(*map);
    const auto back = DockFolderStore::decode(written);
    FUZZ_CHECK_MSG(back && *back == *map, written);
}

void clockEvents(const PlistValue::Data& bytes) {
    const auto events = decodeClockEvents(bytes);
    if (!events)
        return;
    const auto written = encodeClockEvents(*events);
    const auto back = decodeClockEvents(written);
    FUZZ_CHECK(back && *back == *events);
}

void appUsage(const PlistValue::Data& bytes) {
    const auto records = AppUsage::decode(bytes);
    if (!records)
        return;
    const auto back = AppUsage::decode(AppUsage::encode(*records));
    FUZZ_CHECK(back && *back == *records);
    const Calendar calendar(TimeZone::utc());
    for (const auto mode : {LauncherSuggestions::recent, LauncherSuggestions::frequent}) {
        const auto ranking = AppUsageRules::ranked(*records, mode, Date(1797811200), calendar);
        for (const auto& path : ranking)
            FUZZ_CHECK(records->contains(path));
        FUZZ_CHECK(std::set<std::string>(ranking.begin(), ranking.end()).size() == ranking.size());
    }
}

void marks(const PlistValue::Data& bytes) {
    const auto map = AppsFolderMarks::decode(bytes);
    if (!map)
        return;
    const auto back = AppsFolderMarks::decode(AppsFolderMarks::encode(*map));
    FUZZ_CHECK(back && *back == *map);
}

void launcherFolders(const PlistValue::Data& bytes) {
    const auto decoded = LauncherFolderCoding::decode(bytes);
    FUZZ_CHECK(decoded.isArray || (decoded.folders.empty() && decoded.unreadable == 0));
    const auto back = LauncherFolderCoding::decode(LauncherFolderCoding::encode(decoded.folders));
    FUZZ_CHECK(back.isArray && back.unreadable == 0 && back.folders == decoded.folders);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const PlistValue::Data bytes(data + 1, data + size);
    switch (data[0] % 8) {
    case 0: profiles(text); break;
    case 1: rules(text); break;
    case 2: widgets(text); break;
    case 3: folders(text); break;
    case 4: clockEvents(bytes); break;
    case 5: appUsage(bytes); break;
    case 6: marks(bytes); break;
    case 7: launcherFolders(bytes); break;
    }
    return 0;
}
