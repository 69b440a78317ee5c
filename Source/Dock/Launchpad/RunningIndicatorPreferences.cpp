#include "Dock/Launchpad/RunningIndicatorPreferences.h"

#include "Foundation/FileSystem.h"
#include "Foundation/MainQueue.h"

#include <filesystem>

namespace harbex {

namespace {

std::unique_ptr<RunningIndicatorPreferences>& sharedPreferences() {
    static std::unique_ptr<RunningIndicatorPreferences> preferences;
    return preferences;
}

} // namespace

RunningIndicatorPreferences& RunningIndicatorPreferences::shared() {
    if (!sharedPreferences())
        sharedPreferences() = std::make_unique<RunningIndicatorPreferences>(UserDefaults::standard());
    return *sharedPreferences();
}

void RunningIndicatorPreferences::resetSharedForTesting(std::unique_ptr<RunningIndicatorPreferences> preferences) {
    sharedPreferences() = std::move(preferences);
}

RunningIndicatorPreferences::RunningIndicatorPreferences(std::shared_ptr<UserDefaults> d) : defaults(std::move(d)) {
    hidden = stored();
    // An import of settings (or a reload of the file) replaces the stored value
    // behind our back. Like the library's pinned row, read it again on the main
    // queue after a write of its key.
    defaultsObserver =
        DockSettings::hiddenRunningIndicators.observe(*defaults, [this, alive = std::weak_ptr<int>(lifetime)] {
            MainQueue::shared().post([this, alive] {
                if (!alive.expired())
                    reload();
            });
        });
}

std::string RunningIndicatorPreferences::resolved(const std::string& path) {
    std::error_code error;
    const auto canonical = std::filesystem::weakly_canonical(path, error);
    return FileSystem::standardizedPath(error ? path : canonical.string());
}

bool RunningIndicatorPreferences::shows(const std::string& path) const {
    // Asked for every running app's tile at every build of the dock: nothing
    // hidden needs no look at the disk.
    if (hidden->empty())
        return true;
    return !hidden->contains(resolved(path));
}

void RunningIndicatorPreferences::setShows(bool shows, const std::string& path) {
    assertMainThread();
    const std::string key = resolved(path);
    if (hidden->contains(key) == shows) {
        hidden.modify([&](auto& set) {
            if (shows)
                set.erase(key);
            else
                set.insert(key);
        });
    }
    // Written even when nothing changed, so that a value we could not read is
    // replaced by one we can.
    save();
}

void RunningIndicatorPreferences::reload() {
    assertMainThread();
    auto fresh = stored();
    if (fresh != hidden.get())
        hidden = std::move(fresh);
}

std::set<std::string> RunningIndicatorPreferences::stored() const {
    // Anything but an array counts as nothing hidden; inside an array only the
    // texts count, so one stray value does not cost the user the others.
    std::set<std::string> result;
    const auto array = DockSettings::hiddenRunningIndicators.array(*defaults);
    if (!array)
        return result;
    for (const auto& value : *array) {
        if (const auto* text = value.getIf<std::string>())
            result.insert(resolved(*text));
    }
    return result;
}

void RunningIndicatorPreferences::save() const {
    PlistValue::Array array; // a std::set iterates in ascending order
    for (const auto& path : hidden.get())
        array.emplace_back(path);
    DockSettings::hiddenRunningIndicators.setValue(*defaults, std::move(array));
}

} // namespace harbex
