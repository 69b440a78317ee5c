#pragma once

#include "Foundation/ObservationTracking.h"
#include "Foundation/Setting.h"
#include "Foundation/Signal.h"
#include "Foundation/UserDefaults.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

namespace harbex {

// A view that draws a store announcing its changes through a signal (rather
// than through published values) calls this while it is built: the scene that
// builds it is then built again whenever the store changes, as it is for a
// published value it read.
template <class... Args>
void observeSignal(const Signal<Args...>& signal) {
    ObservationTracking::noteRead(&signal, [&signal](std::function<void()> changed) {
        return signal.connect([changed = std::move(changed)](const Args&...) { changed(); });
    });
}

// The same for one setting that a view reads: the scene is built again when
// that key changes (or the whole domain is read again), and no other write
// reaches it. The domain lives as long as the application, as the standard one
// does.
inline void observeSetting(UserDefaults& defaults, const SettingKey& setting) {
    UserDefaults* domain = &defaults;
    const SettingKey key = setting;
    // One source per domain and key: reading the key twice in a build subscribes once.
    static thread_local std::unordered_map<std::string, int> sources;
    const void* source = &sources.try_emplace(defaults.domainName() + "\n" + key.name, 0).first->second;
    ObservationTracking::noteRead(
        source, [domain, key](std::function<void()> changed) { return key.observe(*domain, std::move(changed)); });
}
inline void observeSetting(const std::shared_ptr<UserDefaults>& defaults, const SettingKey& setting) {
    observeSetting(*defaults, setting);
}

} // namespace harbex
