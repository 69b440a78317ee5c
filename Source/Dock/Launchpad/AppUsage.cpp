/*
 * Turns app activations into a per-path usage history, keeps it in the user defaults as JSON, and
 * raises a revision number when suggestions must be rebuilt. The constructor loads the saved
 * history before it subscribes, so no activation is recorded into a map that loading would then
 * replace. An activation that passes the filters goes to used(), which changes records_ at once
 * but delays the write. Blocks posted to the main queue carry a weak reference to lifetime and do
 * nothing once the object is gone.
 */
#include "Dock/Launchpad/AppUsage.h"

#include "Dock/Launchpad/LauncherSettings.h"
#include "Foundation/FileSystem.h"
#include "Foundation/Json.h"
#include "Foundation/NotificationCenter.h"
#include "Platform/Workspace.h"

#include <unistd.h>

namespace harbex {

namespace {

// One slot reached by both shared() and resetSharedForTesting(), empty until first use.
std::unique_ptr<AppUsage>& sharedUsage() {
    static std::unique_ptr<AppUsage> usage;
    return usage;
}

} // namespace

AppUsage::Services AppUsage::Services::standard() {
    return {UserDefaults::standard(), &Workspace::shared(), Calendar::current(), ::getpid()};
}

AppUsage& AppUsage::shared() {
    if (!sharedUsage())
        sharedUsage() = std::make_unique<AppUsage>(Services::standard());
    return *sharedUsage();
}

// Destroys the current instance, so references taken from shared() earlier must not be used
// afterwards. With null, the next shared() builds a standard one.
void AppUsage::resetSharedForTesting(std::unique_ptr<AppUsage> usage) { sharedUsage() = std::move(usage); }

AppUsage::AppUsage(Services s) : services(std::move(s)) {
    lastMode = LauncherSettings::launcherSuggestions.string(*services.defaults);
    // Missing or undecodable data simply leaves the history empty.
    if (auto data = LauncherSettings::launcherAppUsage.data(*services.defaults)) {
        if (auto decoded = decode(*data))
            records_ = std::move(*decoded);
    }
    if (services.workspace) {
        observers.push_back(services.workspace->notificationCenter.observe(
            WorkspaceNotification::didActivateApplication, [this](const Notification& note) {
                const auto* app = note.info<RunningApplicationRef>(WorkspaceNotification::applicationKey);
                if (!app || !*app)
                    return;
                // Bringing this app itself to the front is not a use.
                if ((*app)->processIdentifier() == services.ownProcess)
                    return;
                // Only regular apps that have a bundle count; agents and bare processes would
                // otherwise turn up as suggestions.
                if ((*app)->activationPolicy() != ActivationPolicy::regular || !(*app)->bundlePath())
                    return;
                used(FileSystem::standardizedPath(*(*app)->bundlePath()), MainQueue::shared().now());
            }));
    }
    observers.push_back(NotificationCenter::shared().observe(
        launcherWillShowNotification, [this](const Notification&) { revision = revision.get() + 1; }));
    observers.push_back(LauncherSettings::launcherSuggestions.observe(*services.defaults, [this] {
        // The mode is read when the block runs, not when the change is reported. If it goes from
        // off to recent and back to off before then, it equals lastMode and the revision stays
        // put.
        MainQueue::shared().post([this, alive = std::weak_ptr<int>(lifetime)] {
            if (alive.expired())
                return;
            auto mode = LauncherSettings::launcherSuggestions.string(*services.defaults);
            if (mode == lastMode)
                return;
            lastMode = mode;
            revision = revision.get() + 1;
        });
    }));
}

// Each use cancels the waiting save and starts a new one. Uses at 0 and 1.5 seconds therefore give
// one write, at 3.5 seconds, holding both.
void AppUsage::used(const std::string& path, Date at) {
    auto existing = records_.find(path);
    records_[path] = AppUsageRules::recording(
        existing == records_.end() ? std::nullopt : std::optional<AppUsageRecord>(existing->second), at,
        services.calendar);
    // Every use also prunes the whole map. The record just written survives, because its last use
    // is never earlier than the given time.
    const Date cutoff = services.calendar.addingDays(-AppUsageRules::keepRecordDays, at);
    std::erase_if(records_, [&](const auto& item) { return item.second.last < cutoff; });
    pendingSave.cancel();
    pendingSave = MainQueue::shared().postAfter(saveDelay, [this, alive = std::weak_ptr<int>(lifetime)] {
        if (!alive.expired())
            save();
    });
}

void AppUsage::clear() {
    // Must come before the removal takes effect for good: a save still waiting would write the key
    // back with an empty history.
    pendingSave.cancel();
    records_.clear();
    LauncherSettings::launcherAppUsage.remove(*services.defaults);
    revision = revision.get() + 1;
}

void AppUsage::save() { LauncherSettings::launcherAppUsage.set(*services.defaults, encode(records_)); }

// No value means the data as a whole isn't a JSON object; an empty map means it was readable but
// held no usable record.
std::optional<std::map<std::string, AppUsageRecord>> AppUsage::decode(const PlistValue::Data& data) {
    auto parsed = parseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    std::map<std::string, AppUsageRecord> records;
    // Record by record: one unreadable app costs only its own history.
    for (const auto& [path, value] : parsed->items()) {
        if (!value.is_object() || !value.contains("last") || !value.contains("days"))
            continue;
        const Json& last = value["last"];
        const Json& days = value["days"];
        if (!last.is_number() || !days.is_array())
            continue;
        AppUsageRecord record;
        record.last = Date::fromReferenceDate(last.get<double>());
        // A single day that isn't text rejects that app's whole record, not just the day. An empty
        // list of days is accepted.
        bool readable = true;
        for (const Json& d : days) {
            if (!d.is_string()) {
                readable = false;
                break;
            }
            record.days.push_back(d.get<std::string>());
        }
        if (readable)
            records[path] = std::move(record);
    }
    return records;
}

PlistValue::Data AppUsage::encode(const std::map<std::string, AppUsageRecord>& records) {
    Json object = Json::object();
    // Times are stored as plain seconds since the reference date, the form decode() reads back.
    for (const auto& [path, record] : records)
        object[path] = Json{{"last", record.last.secondsSinceReferenceDate()}, {"days", record.days}};
    const std::string text = compactText(object);
    return PlistValue::Data(text.begin(), text.end());
}

} // namespace harbex
